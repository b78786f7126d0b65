/*
 * Turns mouse events into a movable, focusable dialog and draws its frame and widgets at the
 * current position. The rectangles are kept relative to the dialog's own origin and m_DialogPos
 * alone places them on screen, so a move changes only that pair. HandleInput settles the drag
 * first, then passes the event to the frame's manager and the widgets' manager. A click only
 * requests focus; a later Tick does the reordering. A nonzero m_Suspended stops ticking, input,
 * hit tests and drawing alike.
 */
#include "framework/world/UIDragableElement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "framework/input/UIInputEvent.h"
#include "framework/world/GameWorld.h"
#include "ui/Font.h"
#include "ui/Sprite.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

constexpr int32_t kTitleId = 3;

// Half-open: a rectangle from 0 to 10 holds 9 but not 10, so two that touch never both claim a
// point.
bool InRect(const UIRect& r, int x, int y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

bool IsEmpty(const UIRect& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

CUIDragableElement::CUIDragableElement() : m_FrameManager(std::make_unique<CUIManager>()) {}

CUIDragableElement::~CUIDragableElement() {
  m_FrameManager.reset();
}

void CUIDragableElement::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  // A dialog added again starts afresh, without a drag left over from its last stay.
  m_Suspended = 0;
  m_Dragging = false;
  OnFocus();
}

void CUIDragableElement::Tick(float seconds) {
  if (m_Suspended != 0 || IsDead()) return;
  CUIActionLayer::Tick(seconds);
  if (m_FrameManager != nullptr) m_FrameManager->Tick(seconds * 1000.0f);
  if (m_FocusRequested) {
    CGameWorld* world = GetGameWorld();
    if (world != nullptr) world->BringCurrentLayerToTop();
    // Cleared even without a world, so the request does not wait for one to appear.
    m_FocusRequested = false;
  }
}

void CUIDragableElement::HandleInput(UIInputEvent& event) {
  CGameWorld* world = GetGameWorld();
  if ((world != nullptr && world->IsPaused()) || m_Suspended != 0) return;
  const int px = static_cast<int>(std::trunc(event.x));
  const int py = static_cast<int>(std::trunc(event.y));
  // Widened first because the lowest 32-bit value has no positive counterpart for abs.
  const bool mouse = std::abs(int64_t{event.control}) >= int64_t{kRawMouseMove};
  const int lx = px - m_DialogPos[0], ly = py - m_DialogPos[1];
  switch (event.control) {
    case kRawMouseLeftDown:
      if (InRect(m_DialogRect, lx, ly)) {
        if (InRect(m_DragRect, lx, ly) && !m_Dragging) {
          m_DragAnchor[0] = px, m_DragAnchor[1] = py;
          m_Dragging = true;
        }
        RequestFocus();
      }
      break;
    case kRawMouseLeftUp:
      if (m_Dragging) {
        // Applies what the pointer moved since the last drag event: anchor 100 and release at 107
        // move the dialog by 7.
        MoveBy(px - m_DragAnchor[0], py - m_DragAnchor[1]);
        m_DragAnchor[0] = px, m_DragAnchor[1] = py;
        m_Dragging = false;
      }
      break;
    case kRawMouseDrag:
      if (m_Dragging) {
        // The anchor follows the pointer, so each event adds only its own step. An override of
        // MoveBy ends the drag by returning false.
        m_Dragging = MoveBy(px - m_DragAnchor[0], py - m_DragAnchor[1]);
        m_DragAnchor[0] = px, m_DragAnchor[1] = py;
      }
      break;
    case kRawMouseMove:
      // A plain move ends the drag where the dialog stands; the distance since the last anchor is
      // not applied.
      if (m_Dragging) {
        m_DragAnchor[0] = px, m_DragAnchor[1] = py;
        m_Dragging = false;
      }
      break;
    default:
      break;
  }
  if (!mouse) {
    // Keys reach the widgets as they came (a close button's Escape); only
    // mouse events are the dialog's to mark.
    if (m_FrameManager != nullptr) m_FrameManager->HandleInput(&event);
    if (m_UIManager != nullptr) m_UIManager->HandleInput(&event);
    return;
  }
  // Widgets see the pointer in the dialog's own coordinates.
  const float saveX = event.x, saveY = event.y;
  // Reads m_DialogPos again instead of using lx and ly, as the drag above may have moved the
  // dialog.
  event.x -= static_cast<float>(m_DialogPos[0]);
  event.y -= static_cast<float>(m_DialogPos[1]);
  if (m_FrameManager != nullptr) m_FrameManager->HandleInput(&event);
  if (m_UIManager != nullptr) m_UIManager->HandleInput(&event);
  event.x = saveX, event.y = saveY;
  if (HitTest(px, py)) event.flags |= kInputHandled;
}

void CUIDragableElement::SetTitle(std::string title, CFont* font) {
  m_FrameManager->RemoveElement(kTitleId);
  if (title.empty() || font == nullptr) return;
  const UIRect& t = m_TitleRect;
  const int h = font->GetLineHeight();
  const int w = font->GetTextWidth(title.c_str(), static_cast<int>(title.size()), true);
  // With a title rectangle 100 wide and 20 high at 0,0, a line height of 12 and text 40 wide, top
  // is 10 - 6 + 2 = 6, bottom 18 and left 50 - 20 = 30. Wider text starts at the left edge instead
  // of before it.
  const int top = (t.bottom - t.top + 1) / 2 + t.top - h / 2 + 2;
  const int left = std::max(t.left, (t.right - t.left + 1) / 2 - w / 2 + t.left);
  const int right = t.right - 1;
  const int bottom = top + h < t.bottom - 1 ? top + h : t.bottom - 1;
  m_FrameManager->AddElement(
      std::make_unique<CUILabel>(kTitleId, font, title.c_str(), left, top, right, bottom));
}

void CUIDragableElement::SetDragRect(UIRect rect) {
  m_DragRect = rect;
  if (IsEmpty(m_TitleRect)) m_TitleRect = rect;
}

bool CUIDragableElement::MoveBy(int dx, int dy) {
  m_DialogPos[0] += dx;
  m_DialogPos[1] += dy;
  return true;
}

void CUIDragableElement::SetPosition(int x, int y) {
  m_DialogPos[0] = x;
  m_DialogPos[1] = y;
}

void CUIDragableElement::GetPosition(int& x, int& y) const {
  x = m_DialogPos[0];
  y = m_DialogPos[1];
}

void CUIDragableElement::RequestFocus() {
  m_FocusRequested = true;
  // OnFocus runs at once, while the change in the layer stack waits for Tick.
  OnFocus();
}

bool CUIDragableElement::HitTest(int x, int y) const {
  if (m_Suspended != 0) return false;
  return InRect(m_DialogRect, x - m_DialogPos[0], y - m_DialogPos[1]);
}

void CUIDragableElement::DrawWidgets(CSurfaceLock* surface) {
  if (m_Suspended != 0) return;
  if (m_FrameSprite != nullptr) m_FrameSprite->Draw(surface, m_DialogPos[0], m_DialogPos[1]);
  if (m_FrameManager != nullptr) m_FrameManager->Draw(surface, m_DialogPos[0], m_DialogPos[1]);
  if (m_UIManager != nullptr) m_UIManager->Draw(surface, m_DialogPos[0], m_DialogPos[1]);
}
