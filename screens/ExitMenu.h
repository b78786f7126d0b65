#pragma once
// The in-game exit menu: a panel over the paused scenario with close
// (Escape), retry and exit; exit asks for confirmation (CAreYouSure). The
// panel covers the whole screen so no click reaches the play below.

#include "framework/world/UIDragableElement.h"

class CExitMenu : public CUIDragableElement {
 public:
  enum ButtonId { kClose = 1, kExit = 2, kRetry = 3 };

  const char* GetName() override { return "ExitMenu"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void HandleInput(UIInputEvent& event) override;
};

// Whole-screen panel rectangle of the in-game menus.
inline constexpr UIRect kWholeScreenPanel{-1000, -1000, 1000, 1000};

// Sets or clears the running scenario's pause for a dialog.
void PauseForMenu(bool paused);
