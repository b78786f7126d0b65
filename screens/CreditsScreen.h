#pragma once
// The credits: the string table's "CREDITS" text scrolling up through a box
// and starting over from the top once it has gone, faster while the left
// mouse button is held, until Back (Escape) returns to the main menu.

#include "screens/ShellScreen.h"

class CUITextField;

class CCreditsScreen : public CShellScreen {
 public:
  enum ButtonId { kBack = 0, kCreditsField = 1 };
  static constexpr float kScrollSpeed = 15.0f;
  static constexpr float kFastScrollSpeed = 150.0f;

  const char* GetName() override { return "CreditsScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

  CUITextField* GetField() const { return m_Field; }

 private:
  CUITextField* m_Field = nullptr;
};
