#pragma once
// The update's status dialog, drawn with the 2D toolkit over the menu: the
// status text (wrapped, newest lines kept), the "Current File:" label, the
// progress bar and OK, which can be pressed once the update has ended. It
// shows what the update posted to its status (UpdateStatus.h); the window
// thread applies those posts each step.

#include <cstdint>
#include <memory>
#include <string>

#include "render/device/SurfaceLock.h"
#include "ui/UIManager.h"

class CFontManager;
class CUITextField;
class CUpdateStatus;

class CUpdateDialog {
 public:
  // The label's text from the string table ("CURRENT_FILE").
  CUpdateDialog(CUpdateStatus& status, const char* label);
  ~CUpdateDialog();
  CUpdateDialog(const CUpdateDialog&) = delete;
  CUpdateDialog& operator=(const CUpdateDialog&) = delete;

  // Takes the update's posts into the controls.
  void Apply();
  // A click that goes down and comes up on an enabled OK presses it.
  void HandleMouse(int x, int y, bool down);
  void Tick(float milliseconds);
  void Draw(CSurfaceLock* surface);

  // Where OK sits (inclusive), for the menu's tests.
  static constexpr int kOkLeft = 281, kOkTop = 402, kOkRight = 356, kOkBottom = 423;

 private:
  CUpdateStatus& m_Status;
  std::unique_ptr<CFontManager> m_Fonts;
  CUIManager m_Controls;
  CUITextField* m_Text = nullptr;
  size_t m_TextShown = 0;
  bool m_OkDown = false;
};
