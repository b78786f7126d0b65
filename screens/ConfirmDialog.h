#pragma once
// "Are you sure?" before the owner's selected profile is deleted.

#include "screens/ShellScreen.h"

class CSelectProfileScreen;

class CConfirmDialog : public CShellScreen {
 public:
  enum ButtonId { kYes = 8, kNo = 9 };

  explicit CConfirmDialog(CSelectProfileScreen* owner) : m_Owner(owner) {}
  const char* GetName() override { return "ConfirmDialog"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

 private:
  CSelectProfileScreen* m_Owner;
};
