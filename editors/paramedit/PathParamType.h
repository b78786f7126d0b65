#pragma once
// "Path": a reference to one of the AI manager's path graphs, stored as a
// pointer (null for none) that the value never owns. The text form is the
// path's name, "NULL" for none.
//
// Its edit widget is a small path editor: choose or load a path in the list,
// and in the editing mode place, move, link, unlink and delete nodes where
// the designer stands or looks, then save the file.

#include "core/math/3DVector.h"
#include "core/params/ParamDef.h"

class C3DPath;
class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;
class CAIManager;

class CPathParamDef : public CParamDef {
 public:
  // Edit states of the path editor.
  enum : int32_t {
    kEditOff = 0,
    kEditIdle = 1,
    kEditSelected = 2,
    kEditStartMove = 3,
    kEditMoving = 4,
    kEditChooseLink = 5,
    kEditChooseUnlink = 6,
  };

  // Where the editor works: the avatar's centre, or a point ahead of the
  // camera (with the camera's forward axis for picking along the view).
  struct Cursor {
    C3DVector point;
    C3DVector forward{1.0f, 0.0f, 0.0f};
    bool fromAvatar = false;
  };

  CPathParamDef();

  uint32_t GetValueSize() override { return sizeof(C3DPath*); }
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "PathEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  void HandleEditInput(void* value, const UIInputEvent& event) override;
  void EndEdit(void* value) override;
  void DrawInWorld(CRenderContext* context, void* value) override;

  void RefreshPanel();
  virtual Cursor GetCursorPoint();
  int32_t FindNearestNode();

  // The AI manager whose path list the widget shows (the world's).
  virtual CAIManager* GetPathManager();
  // Shows a message of the editor on line 0 of the on-screen messages.
  virtual void ShowMessage(const char* text);

  static C3DPath* Get(const void* value) { return LoadBlock<C3DPath*>(value); }
  static void Set(void* value, C3DPath* path) { StoreBlock(value, path); }

  int32_t GetEditState() const { return m_EditState; }
  int32_t GetSelectedNode() const { return m_SelectedNode; }
  int32_t GetHoveredNode() const { return m_HoveredNode; }
  C3DPath* GetCurrentPath() const { return m_CurrentPath; }

 private:
  void SavePath();
  void RunEditingMode();
  void SelectHovered();

  C3DScrollListBox* m_ListBox = nullptr;
  C3DUITextField* m_PathName = nullptr;
  C3DUIElement* m_NewButton = nullptr;
  C3DUITextField* m_CurrentNode = nullptr;
  C3DUIElement* m_EditMode = nullptr;
  C3DUITextField* m_NumNodes = nullptr;
  C3DUIElement* m_SaveButton = nullptr;
  int32_t m_SelectedNode = -1;
  int32_t m_HoveredNode = -1;
  int32_t m_EditState = kEditOff;
  C3DVector m_Anchor;
  C3DVector m_DragOffset;
  C3DPath* m_CurrentPath = nullptr;
};
