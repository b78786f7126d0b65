#pragma once
// The choice of player: a list of the profiles under "profiles", the selected
// one's name, rank and counts, and buttons to start, go back, make a new
// profile and delete one. The selected profile is the world's current one.
// While one of its dialogs is open the page takes no input.

#include <cstdint>
#include <string>

#include "screens/ShellScreen.h"

class CUIScrollListBox;
class CUITextField;

class CSelectProfileScreen : public CShellScreen {
 public:
  enum ButtonId { kStart = 0, kBack = 1, kNewProfile = 2, kDeleteProfile = 3 };

  const char* GetName() override { return "SelectProfileScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void HandleInput(UIInputEvent& event) override;

  // Loads and shows the selected row's profile when the selection changed.
  void ShowProfileInfo();
  // Tells the player on the page that the profile could not be saved, and
  // why (the file system's error number).
  void ShowSaveFailure(const std::string& name, int error);

  CUIScrollListBox* GetList() const { return m_List; }
  CUITextField* GetInfo() const { return m_Info; }
  int32_t m_ShownRow = -1;
  uint8_t m_NameDialogOpen = 0;
  uint8_t m_ConfirmDialogOpen = 0;

 private:
  void ListProfiles();
  void OpenNameDialog();

  CUITextField* m_Info = nullptr;
  CUIScrollListBox* m_List = nullptr;
};
