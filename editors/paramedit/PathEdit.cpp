// The "Path" type's edit widget: choosing, loading and saving a path, and the
// path editing mode that places and links nodes in the world.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/math/Camera.h"
#include "core/math/Geometry.h"
#include "core/params/ParamPanels.h"
#include "editors/paramedit/PathParamType.h"
#include "core/text/Tokenizer.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUITextField.h"
#include "framework/input/UIInputEvent.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/debug/Debug.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"
#include "units/3DPath.h"
#include "units/AIManager.h"
#include "units/AIPathLoader.h"

namespace {

// The pick reaches 3 units from the cursor (squared).
constexpr float kPickDistanceSquared = 9.0f;
// From the camera, nodes are picked along 20 units of the view line.
constexpr float kPickReach = 20.0f;
// New nodes sit half a unit above the cursor point.
const C3DVector kNodeLift(0.0f, 0.0f, 0.5f);
// Passed to CreateEdge wherever the edge starts at an existing node; the edge laid from scratch
// passes 0 instead.
constexpr float kSnapDistance = 0.1f;
// Holding Space while moving lays a new node once the cursor has gone about
// this far from the last one.
constexpr float kChainSpacing = 0.5f;
constexpr uint32_t kCursorColour = 0xFFFFFF00u;

constexpr int32_t kControlPick = 19;
constexpr int32_t kControlBack = 20;

// The top bit of GetAsyncKeyState's 16-bit result means the key is down at this moment. It is a
// level and not an event, so a test made on each tick holds for as long as the key stays down.
bool KeyHeld(int vk) {
  return (plat::input::GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Buttons act as latches: the code reads the selected state and puts it back with SetNormal. A
// null button, from a widget child that was not found, counts as not pressed.
bool IsDown(const C3DUIElement* button) {
  return button != nullptr && button->IsSelected();
}

void SetNormal(C3DUIElement* button) {
  if (button != nullptr) button->SetState(C3DUIElement::kStateNormal);
}

void ClearField(C3DUITextField* field) {
  if (field != nullptr) field->SetNumLines(field->GetMaxLines());
}

// Null both without a list and when its text part is not a text field, so callers test the result.
C3DUITextField* ListText(C3DScrollListBox* list) {
  return list != nullptr ? dynamic_cast<C3DUITextField*>(list->GetTextPart()) : nullptr;
}

// Rewrites a number field only when its line 0 reads differently.
void ShowNumber(C3DUITextField* field, int32_t number) {
  // atoi gives 0 for text that is not a number, so the -1 that stands for no selection is still
  // written into a blank field.
  if (field == nullptr || std::atoi(field->GetLine(0)) == number) return;
  char text[32];
  std::snprintf(text, sizeof(text), "%d", number);
  SetPanelFieldText(field, text);
}

// The largest coordinate difference plus a quarter of the other two: a cheap
// estimate of the distance that is never below it.
float EstimateDistance(const C3DVector& a, const C3DVector& b) {
  const float d[3] = {std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)};
  int largest = 0;
  for (int i = 1; i < 3; ++i)
    if (d[i] > d[largest]) largest = i;
  // The wrap by 3 names the two other axes: with z largest, index 2 gives 0 and 1. Differences of
  // 0.2, 0.2 and 0.4 give 0.4 + 0.25 * 0.4 = 0.5.
  return d[largest] + 0.25f * (d[(largest + 1) % 3] + d[(largest + 2) % 3]);
}

}  // namespace

void CPathParamDef::ShowMessage(const char* text) {
  if (CMessageManager* messages = CMessageManager::GetInstance()) messages->AddMessage(text, 0);
}

// Binds the widget's children by name. A missing child, or one of another class, leaves a null
// pointer that the later code tests for. The path is taken from the value before RefreshPanel
// runs, because the list selection and the node count are derived from it.
void CPathParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  auto find = [widget](const char* name) { return widget != nullptr ? widget->FindChild(name) : nullptr; };
  m_ListBox = dynamic_cast<C3DScrollListBox*>(find("ListBox"));
  m_PathName = dynamic_cast<C3DUITextField*>(find("PathName"));
  m_NewButton = find("NewButton");
  m_CurrentNode = dynamic_cast<C3DUITextField*>(find("CurrentNode"));
  m_EditMode = find("EditMode");
  m_NumNodes = dynamic_cast<C3DUITextField*>(find("NumNodes"));
  m_SaveButton = find("SaveButton");
  m_CurrentPath = value != nullptr ? Get(value) : nullptr;
  RefreshPanel();
}

// Brings the panel back in line with m_CurrentPath and drops all editing state. Besides serving a
// change of path it is the way out of the editing mode, so it must leave m_CurrentPath itself
// alone.
void CPathParamDef::RefreshPanel() {
  C3DUITextField* list = ListText(m_ListBox);
  // The list's lines are indexed from 0 ("NULL"), so it starts empty.
  if (list != nullptr) list->SetNumLines(0);
  ClearField(m_PathName);
  ClearField(m_CurrentNode);
  ClearField(m_NumNodes);
  SetNormal(m_NewButton);
  // Releasing this button together with setting kEditOff below ends the mode: UpdateEditPanel
  // calls RunEditingMode only while the button is selected.
  SetNormal(m_EditMode);
  m_SelectedNode = -1;
  m_HoveredNode = -1;
  m_EditState = kEditOff;

  CAIManager* manager = GetPathManager();
  if (list != nullptr) {
    list->AddLine("NULL");
    for (int32_t i = 0; manager != nullptr && i < manager->GetNumPaths(); ++i)
      list->AddLine(GetAIPathName(manager->GetPath(i)));
  }
  const int32_t line = (manager != nullptr ? manager->FindPath(m_CurrentPath) : -1) + 1;
  if (m_ListBox != nullptr) m_ListBox->SetCurrentLine(line);
  if (list != nullptr) list->SetCurrentLine(line);
  if (m_PathName != nullptr) m_PathName->AddText(list != nullptr ? list->GetLine(line) : "NULL", true);
  if (m_CurrentPath != nullptr && m_NumNodes != nullptr) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d", m_CurrentPath->GetNumNodes());
    m_NumNodes->AddText(text, true);
  }
}

// Places the cursor 2 units ahead of the camera along its forward axis, and keeps the default
// Cursor when there is no world or camera. fromAvatar stays false here, so FindNearestNode picks
// along the view.
CPathParamDef::Cursor CPathParamDef::GetCursorPoint() {
  // No session or avatars exist yet: the editor works ahead of the camera.
  Cursor cursor;
  CGameWorld* world = GetGameWorld();
  CCamera* camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
  if (camera != nullptr) {
    cursor.forward = camera->m_Orientation.rows[0];
    cursor.point = camera->m_Orientation.position + cursor.forward * 2.0f;
  }
  return cursor;
}

// Returns the index of the node closest to the pick segment, or -1 when none is nearer than 3
// units. Distance is measured from the line and not from the camera, so a far node close to the
// line beats a near one beside it.
int32_t CPathParamDef::FindNearestNode() {
  if (m_CurrentPath == nullptr) return -1;
  const Cursor cursor = GetCursorPoint();
  const C3DVector reach = cursor.point + cursor.forward * kPickReach;
  float best = kPickDistanceSquared;
  int32_t nearest = -1;
  for (int32_t i = 0; i < m_CurrentPath->GetNumNodes(); ++i) {
    // A deleted node keeps its place without edges until the path is
    // compacted; it is no longer there to pick.
    if (m_CurrentPath->m_Nodes[static_cast<size_t>(i)]->m_FirstEdge == -1) continue;
    const C3DVector& node = m_CurrentPath->m_Nodes[static_cast<size_t>(i)]->position;
    // An avatar's cursor measures from one fixed point; a camera's cursor measures from the
    // nearest point of the segment ahead of it.
    const C3DVector closest = cursor.fromAvatar ? cursor.point : ClosestPointOnSegment3D(cursor.point, reach, node);
    const float d = (node - closest).LengthSquared();
    // The limit doubles as the running best: a node 2 units off (4 < 9) is taken, then one 1 unit
    // off (1 < 4) replaces it. At equal distance the lower index stays.
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}

// A pick only records the hovered node; RunEditingMode acts on it at its next tick. The back
// control climbs one level: moving and linking return to the selected state, selected to idle, and
// idle leaves the mode.
void CPathParamDef::HandleEditInput(void*, const UIInputEvent& event) {
  if (m_CurrentPath == nullptr) return;
  if (event.control == kControlPick) {
    m_HoveredNode = FindNearestNode();
  } else if (event.control == kControlBack) {
    if (m_EditState == kEditIdle) {
      RefreshPanel();
    } else if (m_EditState == kEditSelected) {
      // The selected index is cleared by the idle state's next tick, not here.
      m_EditState = kEditIdle;
    } else if (m_EditState >= kEditStartMove) {
      m_EditState = kEditSelected;
    }
  }
}

void CPathParamDef::EndEdit(void*) {
  if (CMessageManager* messages = CMessageManager::GetInstance()) messages->ResetLine(0);
}

// Returns true only when another path was chosen or loaded, not when nodes of the path were
// edited. Such a change ends the tick early, so the remaining buttons wait for the next one.
bool CPathParamDef::UpdateEditPanel(void* value, float) {
  CAIManager* manager = GetPathManager();
  if (m_ListBox != nullptr) {
    const int32_t line = m_ListBox->GetCurrentLine();
    if (line != (manager != nullptr ? manager->FindPath(m_CurrentPath) : -1) + 1) {
      m_CurrentPath = line > 0 && manager != nullptr ? manager->GetPath(line - 1) : nullptr;
      if (value != nullptr) Set(value, m_CurrentPath);
      RefreshPanel();
      return true;
    }
  }
  if (IsDown(m_NewButton)) {
    SetNormal(m_NewButton);
    const char* name = m_PathName != nullptr ? m_PathName->GetLine(0) : "";
    if (name[0] != '\0') {
      // Typing NULL in upper or lower case clears the reference instead of loading a file. An
      // empty name changes nothing, though the button is still released.
      const bool none = EqualNoCase(name, "NULL");
      m_CurrentPath = none || manager == nullptr ? nullptr : manager->LoadPath(name);
      if (value != nullptr) Set(value, m_CurrentPath);
      RefreshPanel();
      return true;
    }
  }
  // This comes before the edit mode test, so the button it releases already keeps RunEditingMode
  // from running in the same tick.
  if (KeyHeld(plat::input::VK_ESCAPE)) RefreshPanel();
  if (IsDown(m_SaveButton)) {
    SetNormal(m_SaveButton);
    if (m_CurrentPath != nullptr) SavePath();
  }
  if (IsDown(m_EditMode) && m_CurrentPath != nullptr) {
    RunEditingMode();
    return false;
  }
  // Reached when the mode's button was released or the path is gone while a state is still active.
  // The refresh sets kEditOff, so it happens once.
  if (m_EditState != kEditOff) RefreshPanel();
  return false;
}

// Needs a current path; both callers make sure of it. Compacting first keeps deleted nodes, which
// still hold their places, out of the saved file.
void CPathParamDef::SavePath() {
  m_CurrentPath->Compact();
  ShowMessage("Saving Path...\n");
  CAIManager* manager = GetPathManager();
  // Only a written file is reported as saved; the manager has already logged
  // why a write failed.
  if (manager != nullptr && manager->SavePath(m_CurrentPath)) {
    ShowMessage("Done Saving...\n");
    plat::debug::OutputDebugString("Path saved.\n");
  } else {
    ShowMessage("Error Saving Path!\n");
  }
}

// Consumes the pick by resetting the hovered index, so one pick selects once and is not repeated
// on the next tick.
void CPathParamDef::SelectHovered() {
  if (m_HoveredNode < 0) return;
  ShowMessage("Selecting Node.\n");
  m_EditState = kEditSelected;
  m_SelectedNode = m_HoveredNode;
  m_HoveredNode = -1;
}

// One tick of the editing mode, run only with a current path. The switch handles a single state,
// so a state set inside it takes effect on the next tick, after the index checks have run again.
void CPathParamDef::RunEditingMode() {
  C3DPath* path = m_CurrentPath;
  if (m_EditState == kEditOff) {
    m_EditState = kEditIdle;
    m_SelectedNode = -1;
    m_HoveredNode = -1;
    m_Anchor = C3DVector();
    m_DragOffset = C3DVector();
    ShowMessage("Path Editing Mode ON.\n");
    ShowMessage(
        "<CTRL-S> save, <L-CLICK> Select, <L-CLICK> cancel, <SPACE> new, <M> move, <L> link, <U> unlink, "
        "<DEL> delete, <ESC> quit");
  }
  const C3DVector p = GetCursorPoint().point;
  // Saving comes before the index checks because compaction can shorten the node list.
  if (KeyHeld(plat::input::VK_CONTROL) && KeyHeld('S')) SavePath();

  // A node index can go stale (a deleted node, a graph changed by another
  // value sharing it): the states that work on the selected node fall back
  // to choosing one.
  if (m_EditState >= kEditSelected && !path->IsValidNode(m_SelectedNode)) {
    m_EditState = kEditIdle;
    m_SelectedNode = -1;
  }
  // With invalid indices turned into -1, the states below need only test for >= 0 before they
  // index the nodes.
  if (!path->IsValidNode(m_HoveredNode)) m_HoveredNode = -1;

  switch (m_EditState) {
    case kEditIdle:
      m_SelectedNode = -1;
      if (KeyHeld(plat::input::VK_SPACE)) {
        const int32_t edge = path->CreateEdge(p, p + kNodeLift, "", 0.0f, true);
        if (edge >= 0) {
          // The edge's far end becomes the selection. Its zero drag offset makes it follow the
          // cursor point exactly from the next tick.
          m_SelectedNode = path->m_Edges[static_cast<size_t>(edge)]->to;
          m_Anchor = p;
          m_DragOffset = C3DVector();
          m_EditState = kEditMoving;
          ShowMessage("Creating New Edge From Scratch.\n");
        }
      }
      // Runs after the Space test, so a pick made in the same tick wins over the new node.
      SelectHovered();
      break;
    case kEditSelected: {
      SelectHovered();
      const C3DVector& selected = path->m_Nodes[static_cast<size_t>(m_SelectedNode)]->position;
      if (KeyHeld(plat::input::VK_SPACE)) {
        const int32_t edge = path->CreateEdge(selected, p + kNodeLift, "", kSnapDistance, true);
        if (edge >= 0) {
          m_SelectedNode = path->m_Edges[static_cast<size_t>(edge)]->to;
          m_Anchor = p;
          // No offset is set here: kEditStartMove measures it on the next tick, which keeps the
          // new node's lift above the cursor.
          m_EditState = kEditStartMove;
          ShowMessage("Creating New Edge From Selected.\n");
        }
      }
      if (KeyHeld(plat::input::VK_DELETE)) {
        path->DeleteNode(m_SelectedNode);
        m_EditState = kEditIdle;
        m_SelectedNode = -1;
        ShowMessage("Deleting Selected.\n");
        // The node is gone: no later key of this tick may act on it.
        break;
      }
      // These keys are tested in turn and the last one held decides: with L and M both down the
      // node is moved.
      if (KeyHeld('L')) {
        m_EditState = kEditChooseLink;
        ShowMessage("Select Node To Link To.\n");
      }
      if (KeyHeld('U')) {
        m_EditState = kEditChooseUnlink;
        ShowMessage("Select Node To Unlink.\n");
      }
      if (KeyHeld('M')) {
        m_EditState = kEditStartMove;
        ShowMessage("Moving Node.\n");
      }
      break;
    }
    case kEditStartMove:
      // Keeping the offset stops the node from jumping to the cursor. A node at x = 5 with the
      // cursor at x = 3 gives 2, so a cursor at x = 4 puts the node at x = 6.
      m_DragOffset = path->m_Nodes[static_cast<size_t>(m_SelectedNode)]->position - p;
      m_EditState = kEditMoving;
      break;
    case kEditMoving: {
      C3DVector& node = path->m_Nodes[static_cast<size_t>(m_SelectedNode)]->position;
      node = p + m_DragOffset;
      // The spacing test keeps a held Space from laying a node on each tick. With the anchor at x
      // = 1, a cursor at x = 1.6 lays one and moves the anchor to 1.6.
      if (KeyHeld(plat::input::VK_SPACE) && EstimateDistance(m_Anchor, p) > kChainSpacing) {
        const int32_t edge = path->CreateEdge(node, p + kNodeLift, "", kSnapDistance, true);
        if (edge >= 0) {
          // The previous node stays where this tick put it; from now on the new one follows the
          // cursor.
          m_SelectedNode = path->m_Edges[static_cast<size_t>(edge)]->to;
          m_DragOffset = C3DVector();
          m_EditState = kEditMoving;
          ShowMessage("Creating New Edge From Selected.\n");
          m_Anchor = p;
        }
      }
      break;
    }
    case kEditChooseLink:
      if (m_HoveredNode >= 0) {
        if (m_HoveredNode == m_SelectedNode) {
          ShowMessage("Cannot Build Edge!\n");
        } else {
          path->CreateEdge(path->m_Nodes[static_cast<size_t>(m_SelectedNode)]->position,
                           path->m_Nodes[static_cast<size_t>(m_HoveredNode)]->position, "", kSnapDistance, true);
          // The hovered index is kept, so the next tick's SelectHovered selects the node just
          // linked to.
          m_EditState = kEditSelected;
          ShowMessage("Building Edge.\n");
        }
      }
      break;
    case kEditChooseUnlink:
      if (m_HoveredNode >= 0) {
        const int32_t edge = path->FindEdge(m_HoveredNode, m_SelectedNode);
        if (edge < 0) {
          ShowMessage("Cannot Delete Edge!\n");
        } else {
          ShowMessage("Deleting Edge.\n");
          // The twin's index is read while the edge still exists. A negative one means there is no
          // opposite edge to remove.
          const int32_t reverse = path->m_Edges[static_cast<size_t>(edge)]->twin;
          path->RemoveEdge(edge);
          if (reverse >= 0) path->RemoveEdge(reverse);
          m_EditState = kEditSelected;
        }
      }
      break;
    default:
      break;
  }

  // Done after the switch, so the highlight and the number fields show the selection as this tick
  // left it.
  path->m_HighlightedNode = m_SelectedNode;
  ShowNumber(m_NumNodes, path->GetNumNodes());
  ShowNumber(m_CurrentNode, m_SelectedNode);
}

// Draws the path held by the value, while the cursor sphere depends on the editing state alone.
void CPathParamDef::DrawInWorld(CRenderContext* context, void* value) {
  C3DPath* path = value != nullptr ? Get(value) : nullptr;
  if (context == nullptr || path == nullptr) return;
  path->Render(context);
  if (m_EditState != kEditOff) {
    COrientation frame;
    frame.position = GetCursorPoint().point;
    DrawWireSphere(*context, frame, 0.25f, kCursorColour);
  }
}
