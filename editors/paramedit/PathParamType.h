#pragma once
// "Path": a reference to one of the AI manager's path graphs (the value's
// part lives with the paths, units/PathParamValue.h).
//
// Its edit widget is a small path editor: choose or load a path in the list,
// and in the editing mode place, move, link, unlink and delete nodes where
// the designer stands or looks, then save the file.

#include "core/math/3DVector.h"
#include "units/PathParamValue.h"

class C3DPath;
class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;

class CPathParamDef : public CPathValueParamDef {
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

  const char* GetEditType() override { return "PathEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;
  void HandleEditInput(void* value, const UIInputEvent& event) override;
  void EndEdit(void* value) override;
  void DrawInWorld(CRenderContext* context, void* value) override;

  void RefreshPanel();
  virtual Cursor GetCursorPoint();
  int32_t FindNearestNode();

  // Shows a message of the editor on line 0 of the on-screen messages.
  virtual void ShowMessage(const char* text);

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
