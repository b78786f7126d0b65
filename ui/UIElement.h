#pragma once
// The base of every 2D widget. Screens find widgets by small integer ids and
// poll their states after each tick instead of receiving callbacks, so the
// state word below is the whole conversation between a widget and its screen.

#include <cstdint>
#include <string>

#include "render/device/SurfaceLock.h"

struct UIInputEvent;

// The 2D drawing surface every widget draws into.
using UISurface = CSurfaceLock;

// Left, top, right, bottom in surface pixels.
struct UIRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// The state word of every widget.
enum UIState : int32_t {
  kUIHidden = 0,
  kUINormal = 1,
  kUIOver = 2,
  kUIDown = 3,
  kUIDownOnClicked = 4,
  kUIClicked = 5,
  kUIClickedOver = 6,
  kUIDisabled = 7,
  kUIDisabledOver = 8,
};

// Mouse event codes of the input record as widgets read them.
inline constexpr int32_t kUIMouseLeftDown = 0x7FFFFFFF;
inline constexpr int32_t kUIMouseLeftUp = -0x7FFFFFFF;
inline constexpr int32_t kUIMouseMove = 0x7FFFFFFB;
inline constexpr int32_t kUIMouseDrag = -0x7FFFFFFB;
inline constexpr uint8_t kUIEventHandled = 0x20;

class CUIElement {
 public:
  CUIElement() = default;
  explicit CUIElement(int32_t id) : m_Id(id) {}
  CUIElement(const CUIElement&) = delete;
  CUIElement& operator=(const CUIElement&) = delete;
  virtual ~CUIElement() = default;

  // The id when the element is in that state, else -1.
  virtual int32_t GetIdIfState(int32_t state);
  virtual bool IsClicked();
  virtual bool IsHighlighted();
  // Draws at the container's origin (x, y).
  virtual void Draw(UISurface*, int, int) {}
  // Sets the state when the id is the element's own; answers its own id.
  virtual int32_t SetStateIfId(int32_t id, int32_t state);
  virtual void HandleInput(UIInputEvent*) {}
  virtual void HandleMouse(int, int, bool) {}
  virtual void HandleHotKey(int, int) {}
  // The time step in milliseconds.
  virtual void Tick(float) {}
  virtual void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
  // Own state to Normal, the next element's to Clicked.
  virtual void PassSelection();

  // Counts hover time while the pointer is over the element and copies its
  // tooltip text into the process-wide tooltip between 200 and 10,000 ms.
  void UpdateTooltip(float milliseconds);

  int32_t m_Id = -1;
  int32_t m_State = kUINormal;
  // The element added to the same manager after this one; the last points
  // back at the first. Observes only: the manager owns every element.
  CUIElement* m_Next = nullptr;
  uint8_t m_Enabled = 1;
  int32_t m_HoverTime = 0;
  std::string m_TooltipText;
};

// The one tooltip text of the program: widgets set it while hovered, the HUD
// draws it, the world clears it at every tick.
const std::string& GetTooltipText();
void SetTooltipText(const std::string& text);
void ClearTooltipText();
