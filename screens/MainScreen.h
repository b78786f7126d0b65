#pragma once
// The main menu: Play, Settings, Update, Credits, the mascot's section and
// Quit. Opening it starts the menu theme unless the music is already playing.

#include "screens/ShellScreen.h"

class CMainScreen : public CShellScreen {
 public:
  enum ButtonId { kPlay = 1, kSettings = 2, kUpdate = 3, kCredits = 4, kPellow = 5, kQuit = 6 };

  const char* GetName() override { return "MainScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void Close() override;

 private:
  void StartMenuMusic();
  // Starts the start helper beside the program, which puts a new launcher in
  // place and runs it; the game ends.
  void StartUpdate();
};

// The program's way back to the menu after a scenario: the main menu at the
// bottom of the world's stack.
void OpenMainMenu();
