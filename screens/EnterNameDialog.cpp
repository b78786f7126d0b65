/*
 * Lets the player type a name for a new profile and, on OK, checks it, saves the profile, makes it
 * the current one and adds it to the owner's list. A refused name or failed save leaves the dialog
 * open for another try, while Cancel closes it without creating anything. The owner must outlive
 * the dialog, which reaches it through a plain pointer.
 */
#include "screens/EnterNameDialog.h"

#include <memory>
#include <string>

#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "screens/PlayerProfile.h"
#include "screens/SelectProfileScreen.h"
#include "ui/ArtSet.h"
#include "ui/FontManager.h"
#include "ui/UIButton.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"

namespace {

constexpr int kMaxNameChars = 16;

// At most 16 letters (either case), digits, spaces and underscores, typed
// into the field from the start.
void PrepareNameField(CUITextField& field) {
  field.SetMaxChars(kMaxNameChars);
  field.m_NameCharsOnly = true;
  field.m_AllowLowerCase = true;
  // Enter is the hot key of the OK button, so the field itself does not act on it.
  field.m_EnterCommits = false;
  field.SetEnabled(true);
  field.m_State = kUIClicked;
}

// Asks about one element by id, since the name field stays in the clicked state and could be
// mistaken for a pressed button. A missing element counts as not clicked.
bool IsClicked(CUIManager* manager, int32_t id) {
  CUIElement* element = manager->FindElement(id);
  return element != nullptr && element->m_State == kUIClicked;
}

}  // namespace

void CEnterNameDialog::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/SelectProfile/SelectProfile.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  AddBackground("ProfileBackground", 4);
  AddButton(kOk, "OK", true, kHotKeyEnter, click, rollover);
  AddButton(kCancel, "Cancel", true, kHotKeyEscape, back, rollover);
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  CFont* font = fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, 20) : nullptr;
  auto field = std::make_unique<CUITextField>(kNameField, font, m_ArtSet->CreateSprite("Cursor"), m_Ox + 50,
                                              m_Oy + 85, m_Ox + 319, m_Oy + 108);
  PrepareNameField(*field);
  m_NameField = m_UIManager->AddElement(std::move(field));
}

void CEnterNameDialog::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (IsDead()) return;
  // The name field stays in its typing state: only the buttons are read.
  if (IsClicked(m_UIManager.get(), kOk)) {
    // Set back before Accept runs; otherwise a refused name would be submitted again on the next
    // tick.
    m_UIManager->SetStateIfId(kOk, kUINormal);
    if (Accept()) CloseDialog();
  } else if (IsClicked(m_UIManager.get(), kCancel)) {
    CloseDialog();
  }
}

bool CEnterNameDialog::Accept() {
  const char* typed = m_NameField->GetLine(0);
  // The text is copied before Reset clears the field. Trailing spaces go but leading ones stay:
  // "Anna  " becomes "Anna", and a name of spaces alone becomes empty.
  std::string name = typed != nullptr ? typed : "";
  CutAtNewline(name);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  m_NameField->Reset();
  // Applied again after Reset so that the limits and the typing state hold; the trimmed name is
  // then put back for the player to correct.
  PrepareNameField(*m_NameField);
  m_NameField->SetText(name.c_str());
  if (!IsUsableProfileName(name)) return false;
  CUIScrollListBox* list = m_Owner->GetList();
  for (int row = 0; row < list->GetNumItems(); ++row) {
    std::string listed = list->GetItem(row);
    CutAtNewline(listed);
    // Case is ignored, so "anna" is refused while "Anna" is listed.
    if (plat::fs::CompareNoCase(listed, name) == 0) return false;
  }
  // The profile is built and saved on its own first, so a failed save leaves the current profile
  // and the list as they were.
  CPlayerProfile made(name.c_str());
  if (!made.Save()) {
    // Nothing was written (a full disk, a folder that cannot be made): the
    // player is told on the page, and no profile appears that holds nothing.
    m_Owner->ShowSaveFailure(name, plat::fs::GetLastError());
    return false;
  }
  *GetPlayerProfile() = made;
  list->AddItem(name.c_str());
  list->SelectItem(list->GetNumItems() - 1);
  return true;
}

void CEnterNameDialog::CloseDialog() {
  m_Owner->m_NameDialogOpen = 0;
  MarkDead();
}
