/*
 * Lets the player choose, create and delete profiles, and keeps the current profile in step with
 * the selected row. OnAddToWorld builds the page and fills the list from the profile folders, then
 * selects the first row or, if there is none, opens the name dialog. Tick calls ShowProfileInfo,
 * which loads a profile when the selection differs from m_ShownRow, and then acts on a clicked
 * button. The two dialog flags hold back both buttons and input while a dialog is open. Because
 * loading replaces the current profile, Start checks that profile's name as well as the row.
 */
#include "screens/SelectProfileScreen.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "screens/ConfirmDialog.h"
#include "screens/EndScreenText.h"
#include "screens/EnterNameDialog.h"
#include "screens/MainScreen.h"
#include "screens/PlaySelectScreen.h"
#include "screens/PlayerProfile.h"
#include "ui/ArtSet.h"
#include "ui/FontManager.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"

namespace {

CFont* ShellFont(int height) {
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  // Null when there is no world or font manager.
  return fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, height) : nullptr;
}

// The translated text with its first conversion ("%s", "%d", "%3i" ...)
// replaced by the value. The texts come from data files, so they never reach
// printf as a format.
std::string FillIn(const char* key, const std::string& value) {
  // With the value "7", the text "Done: %d of 50%%" becomes "Done: 7 of 50%". A text without a
  // conversion comes back without the value.
  const std::string text = Translated(key);
  std::string out;
  bool filled = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone percent sign at the very end has nothing after it to inspect and is copied as it is.
    if (text[i] != '%' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    if (text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && std::strchr("-+ #0123456789.l", text[end]) != nullptr) ++end;
    // For "%3i" the scan above skips the 3 and stops at the i, and the value replaces all three
    // characters. A second conversion fails the test on filled and stays in the text as written.
    if (end < text.size() && !filled && std::strchr("sdiu", text[end]) != nullptr) {
      out += value;
      filled = true;
      i = end;
      continue;
    }
    // Copies just the percent sign; the characters after it go through the loop as ordinary text.
    out += text[i];
  }
  return out;
}

}  // namespace

void CSelectProfileScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/SelectProfile/SelectProfile.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  const SoundId inGameRollover = RegisterSound(kShellInGameRolloverSound);
  RegisterSound(kShellInGameClickSound);
  m_ClearFirst = 1;
  AddBackground("Background");
  // The buttons and the list's bar stand on the page wherever it is
  // centred: the art places them on the page.
  AddButton(kBack, "Back", true, kHotKeyEscape, back, rollover);
  AddButton(kStart, "Start", true, kHotKeyEnter, click, rollover);
  AddButton(kNewProfile, "NewProfile", true, 'n', click, rollover);
  AddButton(kDeleteProfile, "DeleteProfile", true, -1, click, rollover);
  CFont* font = ShellFont(16);
  auto list = std::make_unique<CUIScrollListBox>(
      -1, font, m_ArtSet->CreateSprite("hilite"), m_Ox + 388, m_Oy + 142, m_Ox + 731, m_Oy + 345, 6, m_Ox, m_Oy,
      m_ArtSet->CreateSprite("DownArrow"), m_ArtSet->CreateSprite("UpArrow"),
      m_ArtSet->CreateSprite("scrollBknd"), m_ArtSet->CreateSprite("nub"), 4, 0, inGameRollover, click);
  list->SetEnabled(true);
  m_List = m_UIManager->AddElement(std::move(list));
  auto info =
      std::make_unique<CUITextField>(-1, font, nullptr, m_Ox + 54, m_Oy + 107, m_Ox + 336, m_Oy + 507);
  info->SetNumLines(20);
  m_Info = m_UIManager->AddElement(std::move(info));

  ListProfiles();
  // No row has this number, so the selection of row 0 below counts as a change and its profile is
  // loaded at once.
  m_ShownRow = -1;
  if (m_List->GetNumItems() == 0) {
    // A first start asks for a name at once.
    OpenNameDialog();
  } else {
    m_List->SelectItem(0);
    ShowProfileInfo();
  }
}

// Creates the profiles folder if it isn't there, so a first start finds an empty list.
void CSelectProfileScreen::ListProfiles() {
  const std::string root = GetProfilesRoot();
  if (!plat::fs::IsDirectory(root)) plat::fs::CreateDirectory(root);
  std::vector<plat::fs::FindData> entries = plat::fs::FindFiles(root + "/*");
  // Folders only, in a stable order whatever the file system lists first.
  std::sort(entries.begin(), entries.end(), [](const plat::fs::FindData& a, const plat::fs::FindData& b) {
    return plat::fs::CompareNoCase(a.name, b.name) < 0;
  });
  for (const plat::fs::FindData& entry : entries) {
    if (!entry.isDirectory || !IsUsableProfileName(entry.name)) continue;
    const std::string path = GetProfileFolder(entry.name) + entry.name + ".prf";
    plat::fs::File file;
    // Opened only to find out whether it can be read. A folder "Ann" is expected to hold
    // "Ann.prf"; if that won't open, the error is reported and the folder gets no row.
    if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
      ReportLoadError(path.c_str());
      continue;
    }
    m_List->AddItem(entry.name.c_str());
  }
}

// The flag is set before the dialog is added and stops the page's buttons and input until it is
// cleared. The dialog is given this screen, and the world receives it as a raw pointer.
void CSelectProfileScreen::OpenNameDialog() {
  m_NameDialogOpen = 1;
  if (CGameWorld* world = GetGameWorld()) world->AddLayer(std::make_unique<CEnterNameDialog>(this).release());
}

void CSelectProfileScreen::ShowSaveFailure(const std::string& name, int error) {
  if (m_Info == nullptr) return;
  m_Info->Reset();
  m_Info->SetNumLines(20);
  m_Info->AddLine(FillIn("Profile_Not_Saved", name).c_str());
  // An error number of 0 means no reason is known, so only the first line is shown.
  if (error != 0) m_Info->AddLine(std::strerror(error));
}

// Runs on every live tick, so the comparison with m_ShownRow is what prevents a load and a save
// per frame. Each way out below must update m_ShownRow for the same reason. To force a reload of
// the selected row, set it to -1 first.
void CSelectProfileScreen::ShowProfileInfo() {
  if (m_List == nullptr || m_List->GetSelection() == m_ShownRow) return;
  m_Info->Reset();
  m_Info->SetNumLines(20);
  const char* selected = m_List->GetSelectedText();
  if (m_List->GetSelection() < 0 || selected == nullptr) {
    // With no row left (its profile deleted) no progress may be saved to it.
    *GetPlayerProfile() = CPlayerProfile();
    m_ShownRow = m_List->GetSelection();
    return;
  }
  std::string name = selected;
  CutAtNewline(name);
  CPlayerProfile* current = GetPlayerProfile();
  // A profile whose file is missing, or damaged and kept aside, starts afresh
  // under its name. One that is there and could not be read (a newer version,
  // a file that does not open or move aside) is never written over: the
  // current profile then has no name, saves nothing, and Start waits.
  EProfileLoad result = EProfileLoad::kLoaded;
  if (!current->Load(name.c_str(), &result)) {
    if (CPlayerProfile::MayStartAfresh(result)) {
      *current = CPlayerProfile(name.c_str());
    } else {
      *current = CPlayerProfile();
      DebugPrintf("CSelectProfileScreen - the profile '%s' could not be read and is not used\n", name.c_str());
    }
  }
  // Saving at once gives a fresh profile its file. If that fails, the row still counts as shown,
  // so the message stays on the page and the save isn't tried again on each tick.
  if (!current->m_Name.empty() && !current->Save()) {
    m_ShownRow = m_List->GetSelection();
    ShowSaveFailure(current->m_Name, plat::fs::GetLastError());
    return;
  }
  m_ShownRow = m_List->GetSelection();
  // The profile could not be read: the name comes from the list row, and no rank or counts are
  // shown because the current profile is an empty one.
  if (current->m_Name.empty()) {
    m_Info->AddLine(FillIn("Profile_Name", name).c_str());
    return;
  }

  m_Info->AddLine(FillIn("Profile_Name", current->m_Name).c_str());
  m_Info->AddLine((std::string(Translated("Profile_Rank")) + Translated(current->GetRankKey())).c_str());
  m_Info->AddLine(FillIn("Profile_Total_Complete", std::to_string(current->m_TotalCompleted)).c_str());
  const char* tiers[4] = {"Profile_Tut_Complete", "Profile_Easy_Complete", "Profile_Med_Complete",
                          "Profile_Hard_Complete"};
  // The order of the keys must match the indexes of m_TierCompleted.
  for (int tier = 0; tier < 4; ++tier)
    m_Info->AddLine(FillIn(tiers[tier], std::to_string(current->m_TierCompleted[tier])).c_str());
}

void CSelectProfileScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  // The base tick may have ended this screen; after that no profile is loaded and no click is
  // handled.
  if (IsDead()) return;
  ShowProfileInfo();
  if (m_NameDialogOpen != 0 || m_ConfirmDialogOpen != 0) return;
  // Turns the Delete key into a click on the button, so key and mouse share the path below,
  // including its check for a selected row.
  if ((plat::input::GetAsyncKeyState(plat::input::VK_DELETE) & 1) != 0)
    m_UIManager->SetStateIfId(kDeleteProfile, kUIClicked);
  const int32_t clicked = m_UIManager->GetClickedId();
  // Puts the button back to normal, since this screen can stay open after a click and would
  // otherwise handle the same one again on the next tick.
  if (clicked != -1) m_UIManager->SetStateIfId(clicked, kUINormal);
  switch (clicked) {
    case kStart:
      // A selected row isn't enough: a profile that could not be read leaves the current one
      // without a name, and the game must not start with it.
      if (m_List->GetSelection() >= 0 && !GetPlayerProfile()->m_Name.empty())
        SwitchTo(std::make_unique<CPlaySelectScreen>());
      break;
    case kBack:
      SwitchTo(std::make_unique<CMainScreen>());
      break;
    case kNewProfile:
      OpenNameDialog();
      break;
    case kDeleteProfile:
      if (m_List->GetSelection() >= 0) {
        m_ConfirmDialogOpen = 1;
        if (CGameWorld* world = GetGameWorld())
          world->AddLayer(std::make_unique<CConfirmDialog>(this).release());
      }
      break;
    default:
      break;
  }
}

void CSelectProfileScreen::HandleInput(UIInputEvent& event) {
  if (m_NameDialogOpen != 0 || m_ConfirmDialogOpen != 0) return;
  CShellScreen::HandleInput(event);
}
