/*
 * Asks for a yes or no on top of the profile screen: Yes deletes the profile selected in the
 * owner's list along with its row, and either answer clears the owner's open flag and ends the
 * dialog. The owner is held as a plain pointer and must outlive it.
 */
#include "screens/ConfirmDialog.h"

#include <string>

#include "screens/PlayerProfile.h"
#include "screens/SelectProfileScreen.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"

void CConfirmDialog::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/SelectProfile/SelectProfile.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  AddBackground("SureBackground");
  AddButton(kYes, "Yes", true, -1, click, rollover);
  AddButton(kNo, "No", true, -1, back, rollover);
}

void CConfirmDialog::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (IsDead()) return;
  const int32_t clicked = TakeClickedId();
  if (clicked == kYes) {
    CUIScrollListBox* list = m_Owner->GetList();
    const int row = list->GetSelection();
    // Without a selected text nothing is deleted. The name is copied and the row number read
    // before RemoveItem changes the list.
    if (const char* name = list->GetSelectedText()) {
      std::string cut = name;
      CutAtNewline(cut);
      // The row goes even when files could not be deleted.
      DeleteProfile(cut.c_str());
      list->RemoveItem(uint32_t(row));
    }
    // The removal shifts later rows, so the owner's remembered row number no longer holds.
    m_Owner->m_ShownRow = -1;
  }
  if (clicked == kYes || clicked == kNo) {
    m_Owner->m_ConfirmDialogOpen = 0;
    MarkDead();
  }
}
