#pragma once
// The name of a new profile, typed into a field of at most 16 letters,
// digits, spaces and underscores. OK makes the profile the current one and
// adds it to the owner's list; a name already listed (in any letter case) or
// an empty one keeps the dialog open.

#include "screens/ShellScreen.h"

class CSelectProfileScreen;
class CUITextField;

class CEnterNameDialog : public CShellScreen {
 public:
  enum ButtonId { kOk = 5, kCancel = 6, kNameField = 7 };

  explicit CEnterNameDialog(CSelectProfileScreen* owner) : m_Owner(owner) {}
  const char* GetName() override { return "EnterNameDialog"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

  CUITextField* GetNameField() const { return m_NameField; }

 private:
  // True when the typed name made a profile.
  bool Accept();
  void CloseDialog();

  CSelectProfileScreen* m_Owner;
  CUITextField* m_NameField = nullptr;
};
