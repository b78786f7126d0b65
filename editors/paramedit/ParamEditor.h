#pragma once
// The in-game editor of a typed parameter tree: a layer of the world whose
// screen "data/ui/paramedit/paramedit.mesh" shows the edited value as a tree
// (one item per shown node), the panel of the selected node's type, its help
// text, copy and paste of a node's text, and saving of the whole file or of
// the selected node. Everything type-specific is asked of the node's type.
// The parameter manager creates, fills and closes it; the navigator opens it.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/Orientation.h"
#include "core/params/ParamHooks.h"
#include "editors/ui3d/3DUIActionLayer.h"
#include "editors/ui3d/3DUITreeControl.h"

class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;
class CParamDef;
class CRenderContext;

inline constexpr const char* kParamEditorScreen = "data/ui/paramedit/paramedit.mesh";

// One node of the edited tree: a type and the value it describes inside the
// edited block (neither owned), with the nodes of its shown children.
struct CParamEditNode {
  CParamEditNode(CParamDef* type, void* value) : m_Type(type), m_Value(value) {}
  CParamDef* m_Type;
  void* m_Value;
  std::vector<std::unique_ptr<CParamEditNode>> m_Children;
  C3DUITreeControl::Node* m_Item = nullptr;
};

class CParamEditor : public C3DUIActionLayer, public CParamEditorInterface {
 public:
  using TreeItem = C3DUITreeControl::Node;

  CParamEditor();
  ~CParamEditor() override;
  CParamEditor(const CParamEditor&) = delete;
  CParamEditor& operator=(const CParamEditor&) = delete;

  // --- the layer ---
  const char* GetName() override { return "<Game Object>"; }
  void OnAddToWorld(bool) override {}
  void Tick(float seconds) override { HandleCommand(seconds); }
  bool BlocksLowerLayers() override { return false; }
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  void HandleInput(UIInputEvent& event) override;

  // --- what the parameter manager calls ---
  // Viewport: x, y, width and height in pixels, then the minimum and
  // maximum depth as floats in the last two words; null for the whole
  // screen. False when the screen cannot be
  // loaded; the manager has then forgotten the editor.
  bool Open(const int32_t* viewport) override;
  // A new tree for the type and value; with no type or no value only the
  // file fields are filled.
  void EditEntry(CParamDef* type, void* value, const char* fileName) override;
  bool IsOpen() const override { return m_Open; }
  // The type of the edited file (the root's), null when nothing is edited.
  CParamDef* GetSelection() const override;
  void Close() override;
  void RenderInWorld(CRenderContext* context) override;

  // Writes the whole value to the file name; false when nothing is edited,
  // no name is set or the file cannot be written.
  bool Save();
  // The placement of the object the edited file describes; the types that
  // draw in the world read it. Identity until the navigator sets one.
  void SetEditFrame(const COrientation& frame) { m_EditFrame = frame; }
  const COrientation& GetEditFrame() const { return m_EditFrame; }
  void SetTickLevel(bool tick) { m_TickLevel = tick; }
  bool GetTickLevel() const { return m_TickLevel; }
  bool IsCameraAllowed() const { return m_CameraAllowed; }

  // The layer's tick: selection, the buttons, the panel, cursor and camera.
  void HandleCommand(float dt);
  // Deselects the old item (its panel hidden), selects the new one (null
  // for none) and fills the panel, help text and type name.
  void SelectItem(TreeItem* item);
  // After the selected value changed: relabels its item and rebuilds its
  // children (from the parent when the parent's type asks so).
  void RefreshSelection();

  // For the tests and the navigator.
  C3DUITreeControl* GetTree() const { return m_Tree; }
  CParamEditNode* GetRoot() const { return m_Root.get(); }
  TreeItem* GetSelectedItem() const { return m_Selection; }
  CParamEditNode* GetSelectedNode() const { return NodeOf(m_Selection); }
  CParamEditNode* NodeOf(const TreeItem* item) const;
  const std::string& GetFileName() const { return m_FileName; }
  const std::string& GetClipboard() const { return m_Clipboard; }
  C3DUITextField* GetFileNameField() const { return m_FileNameField; }
  C3DUITextField* GetDirectoryField() const { return m_DirectoryField; }
  C3DUITextField* GetSelectedFileField() const { return m_SelectedFileField; }
  C3DUITextField* GetDataTypeField() const { return m_DataTypeField; }
  C3DUITextField* GetHelpText() const;
  C3DUIElement* GetCopyButton() const { return m_CopyButton; }
  C3DUIElement* GetPasteButton() const { return m_PasteButton; }
  C3DUIElement* GetSaveButton() const { return m_SaveButton; }
  C3DUIElement* GetDoneButton() const { return m_DoneButton; }
  C3DUIElement* GetSaveSelectedButton() const { return m_SaveSelectedButton; }
  C3DUIElement* GetLoadSelectedButton() const { return m_LoadSelectedButton; }

 private:
  void ClearTree();
  void BuildBranch(CParamEditNode* node, TreeItem* parentItem, int position);
  void BuildChildren(CParamEditNode* node);
  void UpdateItemLabel(TreeItem* item);
  // The node's index among its parent's children (by value), -1 when none.
  static int32_t IndexInParent(CParamEditNode* parent, CParamEditNode* node);
  void Forget(CParamEditNode* node);
  // The folder of the directory field followed by the selected file field;
  // empty when the latter is.
  std::string SelectedFilePath() const;
  void SaveSelected();
  void LoadSelected();
  void Copy();
  void Paste();
  void UpdateCursor();
  void UpdateCamera(float dt);

  C3DUITreeControl* m_Tree = nullptr;
  C3DUITextField* m_DataTypeField = nullptr;
  C3DUIElement* m_CopyButton = nullptr;
  C3DUIElement* m_PasteButton = nullptr;
  C3DScrollListBox* m_HelpList = nullptr;
  C3DUITextField* m_FileNameField = nullptr;
  C3DUITextField* m_DirectoryField = nullptr;
  C3DUITextField* m_SelectedFileField = nullptr;
  C3DUIElement* m_SaveButton = nullptr;
  C3DUIElement* m_DoneButton = nullptr;
  C3DUIElement* m_SaveSelectedButton = nullptr;
  C3DUIElement* m_LoadSelectedButton = nullptr;
  std::unique_ptr<CParamEditNode> m_Root;
  TreeItem* m_Selection = nullptr;
  std::string m_FileName;
  CParamDef* m_CopiedType = nullptr;
  std::string m_Clipboard;
  COrientation m_EditFrame;
  bool m_CameraAllowed = true;
  bool m_TickLevel = false;
  bool m_Open = false;
  float m_Viewport[6] = {0, 0, 0, 640, 480, 1};
  // The tree's items and the nodes they show.
  std::unordered_map<const TreeItem*, CParamEditNode*> m_Nodes;
};
