// The command layer's input: every event the layers above did not take.
// Clicks re-pick the ground under the cursor, hot keys enter command modes,
// and each click is carried out by the pending mode: selection and the
// default order with none, the aimed orders, structure placement.

#include <cstring>

#include "core/diag/DebugSwitches.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "units/HUDInterface.h"
#include "units/VNUnit.h"

namespace {

// Bound controls of the input manager.
enum : int32_t {
  kControlMove = 57,
  kControlNarrowLine = 58,
  kControlWideLine = 59,
  kControlBuild = 60,
  kControlCutTrees = 61,
  kControlSpray = 62,
  kControlBackburn = 63,
  kControlLoad = 64,
  kControlUnload = 65,
  kControlHeal = 66,
  kControlCheatPools = 69,
  kControlCheatMoney = 70,
};

// A drag shorter than this is a click that anchors the start of the order.
constexpr float kDragDistance = 4.0f;

// The test leans on how the raw codes are numbered: presses form one run ending with the left
// button, releases another starting with it. Any code placed inside either run counts as a mouse
// button too.
bool IsMouseButtonEvent(int32_t code) {
  return (code >= kRawMouseMiddleDown && code <= kRawMouseLeftDown) ||
         (code >= kRawMouseLeftUp && code <= kRawMouseMiddleUp);
}

}  // namespace

// The order of steps matters. The cursor point is picked first because later steps read it, then
// taken events drop out, then a hot key may change m_CommandMode, and only then does the event go
// to the mode now in force. The cheat controls are tested last, in addition to the mode's own
// handling.
void CCommandLayer::HandleInput(UIInputEvent& event) {
  CGameWorld* world = GetGameWorld();
  CVarnholtLevel* level = Level();
  const bool editing = level != nullptr && level->IsEditMode();
  if (editing && world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Setup(0);

  const int32_t code = event.control;
  if (IsMouseButtonEvent(code) && world != nullptr) {
    // Without a display there is no screen to measure: the cursor point
    // stays where the last pick left it.
    const int width = world->GetScreenWidth(), height = world->GetScreenHeight();
    // The pick takes fractions of the screen: x = 400 on a screen 800 wide is passed as 0.5.
    if (width > 0 && height > 0) PickGround(event.x / float(width), event.y / float(height));
  }
  if (code == kRawMouseLeftDown) m_ButtonHeld = true;
  const bool taken = IsInputHandled(event);
  // A taken release still passes while the button counts as held, so a drag begun on the ground
  // and let go over something that takes events is finished, not left open.
  if (taken && !(code == kRawMouseLeftUp && m_ButtonHeld)) return;
  if (code == kRawMouseLeftUp) m_ButtonHeld = false;

  if (!m_Selection.empty()) {
    switch (code) {
      case kControlMove:
        SetCommandMode(kModeMove);
        break;
      case kControlNarrowLine:
        SetCommandMode(kModeNarrowLine);
        break;
      case kControlWideLine:
        SetCommandMode(kModeWideLine);
        break;
      case kControlBuild:
        SetCommandMode(kModeBuild);
        break;
      case kControlCutTrees:
        SetCommandMode(kModeCutTrees);
        break;
      case kControlSpray:
        SetCommandMode(kModeSpray);
        break;
      case kControlBackburn:
        SetCommandMode(kModeBackburn);
        break;
      case kControlHeal:
        SetCommandMode(kModeHeal);
        break;
      case kControlUnload: {
        // One unit holding cargo is enough; with none the current mode stays as it was.
        for (uint32_t id : m_Selection) {
          const CVNUnit* unit = CUnitLevel::GetUnit(id);
          if (unit != nullptr && HoldsCargo(unit)) {
            SetCommandMode(kModeUnload);
            break;
          }
        }
        break;
      }
      case kControlLoad: {
        bool room = false, loadable = false;
        for (uint32_t id : m_Selection) {
          const CVNUnit* unit = CUnitLevel::GetUnit(id);
          if (unit == nullptr) continue;
          if (unit->GetFreeCapacity() > 0) {
            room = true;
          } else if (unit->GetContainerId() == kNoObjectId && unit->Type().HoverElevation == 0.0f) {
            loadable = true;
          }
        }
        // Somebody must be there to load. A truck with free room plus a crew member who has none
        // gives the group load, the crew member alone gives boarding, and the truck alone changes
        // nothing, because a unit with free room never counts as loadable.
        if (loadable) SetCommandMode(room ? kModeGroupLoad : kModeBoard);
        break;
      }
      default:
        break;
    }
  }

  switch (m_CommandMode) {
    case kModeNone:
      HandleInputWithoutMode(event);
      break;
    case kModeBuild:
    case kModeBuildOther:
      if (code == kRawMouseLeftDown && m_PlacementMesh != nullptr) {
        ClickPlacement();
      } else if (code == kRawMouseRightUp) {
        // The other modes cancel on the right press, but placement acts on the release: the editor
        // turns the piece and stays in the mode, while outside the editor the piece is dropped and
        // the mode ends.
        if (editing) {
          // A quarter turn about the vertical (third) row: the first two
          // rows turn.
          m_PlacementTransform.RotateZ(-1.5707964f);
        } else {
          SetPlacement(nullptr, nullptr, true);
          ShowCursorMessage("", 0.0f);
          SetCommandMode(kModeNone);
        }
      }
      break;
    default:
      HandleInputInMode(event);
      break;
  }

  if (DebugSwitches::CheatsEnabled && level != nullptr && level->HasLiveGameLogic()) {
    CGameLogic* logic = level->GetGameLogic();
    if (code == kControlCheatMoney) {
      logic->SetMoney(logic->GetMoney() + 10000.0f);
    } else if (code == kControlCheatPools) {
      if (VarnholtGameConstants* k = GetGameConstants()) {
        for (uint32_t i = 0; i < GetNumUnitTypes(*k); ++i) {
          const char* name = GetUnitType(*k, i)->Name;
          // The null test comes first because strcmp must not be given null; a type without a name
          // is filled like the rest.
          if (name == nullptr || std::strcmp(name, "Medic") != 0) logic->SetPool(i, 9999, 1, false);
        }
      }
    }
  }
}

void CCommandLayer::HandleInputWithoutMode(const UIInputEvent& event) {
  switch (event.control) {
    case kRawMouseLeftDown:
      m_DebugObjectId = kNoObjectId;
      m_PressTime = 0.0f;
      m_PressPoint = m_CursorPoint;
      break;
    case kRawMouseLeftUp:
      SelectFromRelease(event.flags);
      break;
    case kRawMouseRightDown:
      ShowCursorMessage("", 0.0f);
      // With nothing selected this call has no effect, since the orders it can reach walk the
      // selection. The press then serves to show the ground info until the button is let go.
      IssueTargetedOrder(m_CursorPoint);
      if (m_Selection.empty()) m_ShowGroundInfo = true;
      break;
    case kRawMouseRightUp:
      m_ShowGroundInfo = false;
      break;
    case 0:
      // The key's code, which is the digit itself for '0' to '9' and stays
      // set with Ctrl held, when the character may not.
      HandleGroupKey(event.keyCode & 0xFF, event.flags);
      break;
    default:
      break;
  }
}

void CCommandLayer::HandleInputInMode(const UIInputEvent& event) {
  const int32_t mode = m_CommandMode;
  switch (event.control) {
    case kRawMouseLeftDown:
      switch (mode) {
        case kModeHeal:
          if (OrderHeal(m_Selection, m_CursorPoint, true) == kNoObjectId) ShowRefusal("Invalid Target", 5.0f);
          SetCommandMode(kModeNone);
          break;
        case kModeMove:
          OrderMove(m_CursorPoint);
          SetCommandMode(kModeNone);
          break;
        case kModeNarrowLine:
        case kModeWideLine:
          // The press adds one point and the release may add another, so a drag of 1.0 or more
          // gives two points and a click in place gives one. A press on ground that cannot be
          // ordered adds nothing and stays silent; the refusal is shown on the release.
          if (CanOrderAt(m_Selection, mode, m_CursorPoint) && CanAddLinePoint(m_CursorPoint))
            m_LinePoints.push_back(m_CursorPoint);
          break;
        case kModeCutTrees:
        case kModeSpray:
        case kModeBackburn:
        case kModeScooperStrike:
          // Once a first click has anchored the start, later presses must leave m_PressPoint
          // alone, or the segment would begin at the second click.
          if (!m_LineAnchored) {
            m_PressTime = 0.0f;
            m_PressPoint = m_CursorPoint;
          }
          break;
        case kModeCrewDrop:
          ClickCrewDrop();
          break;
        case kModeBoard:
          ClickBoard();
          break;
        case kModeGroupLoad:
          ClickGroupLoad();
          break;
        case kModeUnload:
          ClickUnload();
          break;
        case kModeEditorLine:
          if (CanAddLinePoint(m_CursorPoint)) m_LinePoints.push_back(m_CursorPoint);
          if ((event.flags & kInputCtrl) == 0 && m_LinePoints.size() >= 2) {
            // The line stays in the spline manager for the editor.
            ClearOrderPreview(UINT32_MAX, -1, false);
            // The preview id is already -1 here, so the clearing inside SetCommandMode finds no
            // line to remove.
            SetCommandMode(kModeNone);
          }
          break;
        default:
          break;
      }
      break;
    case kRawMouseRightDown: {
      CVarnholtLevel* level = Level();
      CHUDInterface* hud = level != nullptr ? level->GetHUD() : nullptr;
      if (hud != nullptr && mode == kModeScooperStrike) hud->RefreshUnitButton(true);
      if (hud != nullptr && mode == kModeCrewDrop) hud->EndHotshotPlacement(false);
      SetCommandMode(kModeNone);
      ShowCursorMessage("", 0.0f);
      break;
    }
    case kRawMouseLeftUp:
      m_PressTime = -1.0f;
      switch (mode) {
        case kModeNarrowLine:
        case kModeWideLine:
          if (!CanOrderAt(m_Selection, mode, m_CursorPoint)) {
            ShowRefusal("Cant Reach Too Rough", 5.0f);
            break;
          }
          if (CanAddLinePoint(m_CursorPoint)) m_LinePoints.push_back(m_CursorPoint);
          // With Ctrl held the line stays open for more points; without it the line is ordered as
          // soon as it has two.
          if ((event.flags & kInputCtrl) == 0 && m_LinePoints.size() >= 2) {
            // OrderFireLine lets go of the preview once a work record owns the line. If no record
            // could be made, the id is still set and SetCommandMode removes the line.
            OrderFireLine(m_PreviewLineId);
            SetCommandMode(kModeNone);
          }
          break;
        case kModeCutTrees:
        case kModeSpray:
        case kModeBackburn:
        case kModeScooperStrike:
          // A release 2.0 away from the press is under 4.0 and only anchors. The next release
          // gives the order from that first point, however short the segment, because the anchored
          // flag skips the distance test.
          if (!m_LineAnchored && (m_CursorPoint - m_PressPoint).Length() < kDragDistance) {
            m_LineAnchored = true;
            break;
          }
          // The orders store m_CommandMode in the logic's record, so they must go out before the
          // mode is reset.
          if (mode == kModeCutTrees) OrderCutTrees(m_PressPoint, m_CursorPoint, m_OrderRadius);
          if (mode == kModeSpray) OrderSpray(m_PressPoint, m_CursorPoint, m_OrderRadius);
          if (mode == kModeBackburn) OrderBackburn(m_PressPoint, m_CursorPoint);
          if (mode == kModeScooperStrike) {
            OrderScooperDrop(m_PressPoint, m_CursorPoint);
          } else {
            SetCommandMode(kModeNone);
          }
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}
