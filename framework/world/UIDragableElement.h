#pragma once
// The base of the in-game dialogs: a 2D layer at a movable position that
// draws a frame sprite and a title behind its widgets, is dragged by its
// title area with the left button, comes to the top of the layer stack when
// clicked, and keeps every mouse event over it from the layers below.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/world/UIActionLayer.h"
#include "ui/UIElement.h"

class CFont;
class CSprite;
class CUIManager;

class CUIDragableElement : public CUIActionLayer {
 public:
  CUIDragableElement();
  ~CUIDragableElement() override;

  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void HandleInput(UIInputEvent& event) override;
  // The title label (id 3) of the frame, centred in the title rectangle; an
  // empty title or no font only removes the old one.
  virtual void SetTitle(std::string title, CFont* font);
  // Also the title rectangle while that is empty.
  virtual void SetDragRect(UIRect rect);
  virtual bool MoveBy(int dx, int dy);
  virtual void SetPosition(int x, int y);
  virtual void GetPosition(int& x, int& y) const;
  virtual void SetRect(UIRect rect) { m_DialogRect = rect; }
  virtual UIRect GetRect() const { return m_DialogRect; }
  virtual void SetTitleRect(UIRect rect) { m_TitleRect = rect; }
  virtual void OnFocus() {}
  // Brings the dialog to the top of the layer stack at its next tick.
  virtual void RequestFocus();
  // Whether the screen point lies in the dialog (right and bottom edges
  // excluded); false while suspended.
  virtual bool HitTest(int x, int y) const;

  CUIManager* GetFrameManager() const { return m_FrameManager.get(); }
  bool IsDragging() const { return m_Dragging; }
  bool IsFocusRequested() const { return m_FocusRequested; }

 protected:
  void DrawWidgets(CSurfaceLock* surface) override;

  std::unique_ptr<CUIManager> m_FrameManager;
  CSprite* m_FrameSprite = nullptr;
  UIRect m_DialogRect;
  int32_t m_DialogPos[2] = {0, 0};
  UIRect m_DragRect;
  UIRect m_TitleRect;
  int32_t m_DragAnchor[2] = {0, 0};
  bool m_Dragging = false;
  bool m_FocusRequested = false;
};
