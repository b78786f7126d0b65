/*
 * Runs the navigator screen and owns the value being edited. HandleCommand, called from Tick,
 * polls the lists and buttons and calls ListFiles, EditFile, SaveAndApply or CreateFile. List
 * lines are used directly as indexes, into m_Profiles for the kinds and into m_Files for the
 * files, so lists and vectors must be filled in the same order. EditFile parses a file into
 * m_HeldValue and shows it in the parameter editor; the editor must let go of that value before
 * ReleaseHeldValue frees it.
 */
#include "editors/paramedit/EditNavigator.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "core/text/Tokenizer.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/paramedit/NavigatorProfiles.h"
#include "editors/paramedit/ParamEditor.h"
#include "editors/ui3d/3DUIManager.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "physics/CreatureConstantsDef.h"
#include "physics/VehicleConstantsDef.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"

namespace {

CEditNavigator* s_Instance = nullptr;

// The separators of a file's first word: every punctuation mark a type name
// cannot hold.
constexpr const char* kFirstWordSeparators = "!\"+=-(){}[]&*^%$#@?',.<>~`:;~";

C3DUITextField* ListText(C3DUIElement* list) {
  auto* box = dynamic_cast<C3DScrollListBox*>(list);
  return box != nullptr ? box->GetTextField() : nullptr;
}

// A control the screen lacks counts as not pressed, so the code that polls it needs no null test.
bool Pressed(C3DUIElement* button) {
  return button != nullptr && button->IsSelected();
}

// Clears the selection that Pressed reads; without it one click would run its action again on the
// next tick.
void SpringBack(C3DUIElement* button) {
  if (button != nullptr) button->SetSelected(false);
}

// Null without a manager, without an editor, or when the editor is of another class.
CParamEditor* OpenParamEditor() {
  CParamManager* manager = GetParamManager();
  return manager != nullptr ? dynamic_cast<CParamEditor*>(manager->GetEditor()) : nullptr;
}

// Whether a file's text begins with the type name (any letter case). An
// unreadable file counts as empty.
bool StartsWithType(const std::string& path, const std::string& typeName) {
  uint32_t size = 0;
  std::unique_ptr<char[]> text = LoadFileToBuffer(path.c_str(), &size);
  CTokenizer tokens(text != nullptr ? text.get() : "", kFirstWordSeparators, "//", 256);
  return strcasecmp(tokens.NextToken(), typeName.c_str()) == 0;
}

}  // namespace

CEditNavigator::CEditNavigator() {
  s_Instance = this;
  GetParamHooks().showStringKeys = true;
  // The order of these calls is the order of the type list, and so the meaning of
  // m_CurrentProfile.
  AddWorldEditProfiles(m_Profiles);
  m_Profiles.push_back(std::make_unique<CScriptEditProfile>());
  m_Profiles.push_back(std::make_unique<CParticleEditProfile>());
  m_Profiles.push_back(std::make_unique<CCreatureEditProfile>());
  m_Profiles.push_back(std::make_unique<CVehicleEditProfile>());
}

CEditNavigator::~CEditNavigator() {
  CGameWorld* world = GetGameWorld();
  // A type list shows that BuildUI loaded the screen and went on to the cursor. After a failed
  // load m_CursorWasShown is only its default and must not be applied.
  if (m_TypeList != nullptr && world != nullptr) {
    if (CMouseCursor* cursor = world->GetMouseCursor()) cursor->Show(m_CursorWasShown);
  }
  // The editor first: it shows the value that goes next.
  if (CParamManager* manager = GetParamManager()) {
    if (manager->GetEditor() != nullptr) manager->CloseEditor();
  }
  ReleaseHeldValue();
  // If a newer navigator has taken over s_Instance, the pointer and the string key setting belong
  // to it and are left alone.
  if (s_Instance == this) {
    s_Instance = nullptr;
    GetParamHooks().showStringKeys = false;
  }
}

CEditNavigator* CEditNavigator::GetInstance() {
  return s_Instance;
}

CEditProfile* CEditNavigator::Profile() const {
  return m_CurrentProfile < m_Profiles.size() ? m_Profiles[m_CurrentProfile].get() : nullptr;
}

void CEditNavigator::OnAddToWorld(bool active) {
  C3DUIActionLayer::OnAddToWorld(active);
  BuildUI();
}

void CEditNavigator::BuildUI() {
  if (!LoadUI(kNavigatorScreen)) {
    MarkDead();
    if (CMessageManager* messages = CMessageManager::GetInstance()) messages->AddMessage("couldn't find navigator.mesh", 0);
    DebugPrintf("couldn't find navigator.mesh\n");
    return;
  }
  C3DUIManager* screen = Get3DUIManager();
  m_Panel = dynamic_cast<C3DUIContainer*>(screen->FindChildAnywhere("Navigator"));
  auto inPanel = [this](const char* name) -> C3DUIElement* {
    return m_Panel != nullptr ? m_Panel->FindChildAnywhere(name) : nullptr;
  };
  m_TypeList = ListText(inPanel("TypesList"));
  m_FileList = ListText(inPanel("FileList"));
  // These two are looked up on the screen and not in the panel, since ShowNavigator has to work
  // while the panel is hidden.
  m_Done = screen->FindChild("Done");
  m_ShowNavigator = screen->FindChild("ShowNavigator");
  m_Camera = inPanel("Camera");
  m_Play = inPanel("Play");
  m_FileNameField = dynamic_cast<C3DUITextField*>(inPanel("Filename"));
  if (m_FileNameField != nullptr) m_FileNameField->SetEditable(true);
  m_PathField = dynamic_cast<C3DUITextField*>(inPanel("Path"));
  m_Edit = inPanel("Edit");
  m_Refresh = inPanel("Refresh");
  m_Create = inPanel("Create");

  CGameWorld* world = GetGameWorld();
  if (world != nullptr) {
    // Only the right and bottom edges follow the screen size; the left and top stay 0 and the
    // depth range 0.8 to 1.
    m_Viewport[3] = float(world->GetScreenWidth());
    m_Viewport[4] = float(world->GetScreenHeight());
  }
  screen->SetViewport(m_Viewport);
  if (m_TypeList != nullptr) {
    m_TypeList->Clear();
    for (const auto& profile : m_Profiles) m_TypeList->AddLine(profile->m_Name.c_str());
    m_TypeList->SetCurrentLine(0);
  }
  m_CurrentProfile = 0;
  ListFiles();
  if (world != nullptr) {
    if (CMouseCursor* cursor = world->GetMouseCursor()) {
      // Recorded before the cursor is shown, or the destructor would restore the navigator's own
      // setting.
      m_CursorWasShown = cursor->IsActive();
      cursor->Show(true);
    }
  }
  CVehicleConstantsDef::Build();
  CCreatureConstantsDef::Build();
}

// Fills m_Files and the visible list side by side, so that line n is m_Files[n]. Without a profile
// both end up empty.
void CEditNavigator::ListFiles() {
  m_Files.clear();
  if (m_FileList != nullptr) m_FileList->Clear();
  CEditProfile* profile = Profile();
  if (profile == nullptr) return;
  if (m_PathField != nullptr) {
    m_PathField->Clear();
    m_PathField->AddText(profile->m_Folder.c_str(), true);
  }
  std::vector<std::string> found;
  ScanDirectory(profile->m_Folder.c_str(), ("*." + profile->m_Extension).c_str(), found, true);
  const std::string& folder = profile->m_Folder;
  for (const std::string& path : found) {
    // The type test loads each matching file, so the cheaper directory test comes first.
    if (plat::fs::IsDirectory(path.c_str()) || !StartsWithType(path, profile->m_TypeName)) continue;
    // The name is kept relative to the folder: with folder "data/fx/", the path
    // "Data/FX/fire/a.txt" becomes "fire/a.txt", as letter case is ignored. EditFile and
    // CreateFile join folder and name with nothing between, so the folder has to end in a slash.
    std::string name = path;
    if (name.size() > folder.size() && strncasecmp(name.c_str(), folder.c_str(), folder.size()) == 0)
      name.erase(0, folder.size());
    while (!name.empty() && name[0] == '/') name.erase(0, 1);
    m_Files.push_back(name);
    if (m_FileList != nullptr) m_FileList->AddLine(name.c_str());
  }
  if (m_FileList != nullptr) m_FileList->SetCurrentLine(0);
}

// A value can only be released through the type it was read with, so the two are cleared together.
// Calling it again does nothing. The editor must already have dropped the value.
void CEditNavigator::ReleaseHeldValue() {
  if (m_HeldType != nullptr && m_HeldValue != nullptr) m_HeldType->ReleaseParamValue(&m_HeldValue);
  m_HeldType = nullptr;
  m_HeldValue = nullptr;
}

// Does nothing unless a value is held. Saving comes before Apply because profiles such as the
// script one read the file again from disk.
void CEditNavigator::SaveAndApply() {
  CParamEditor* editor = OpenParamEditor();
  CEditProfile* profile = Profile();
  if (editor == nullptr || m_HeldType == nullptr || m_HeldValue == nullptr) return;
  const std::string fileName = editor->GetFileName();
  if (editor->IsOpen()) editor->Save();
  if (profile != nullptr) profile->Apply(fileName.c_str());
}

// Opens line index of the file list. A bad index, such as -1 for no selection, returns before the
// old value is touched; past that point the old value is gone even if the new file cannot be
// opened.
void CEditNavigator::EditFile(int32_t index) {
  CEditProfile* profile = Profile();
  CParamManager* manager = GetParamManager();
  if (profile == nullptr || manager == nullptr || index < 0 || size_t(index) >= m_Files.size()) return;
  // The editor lets go of the old value before it goes.
  if (manager->GetEditor() != nullptr) manager->EditEntry(nullptr, nullptr, "");
  ReleaseHeldValue();
  if (!manager->IsEditorOpen()) {
    // This screen's viewport: its place and size in pixels, then its depth
    // range as floats in the last two words.
    int32_t viewport[6] = {int32_t(m_Viewport[0]), int32_t(m_Viewport[1]), int32_t(m_Viewport[3] - m_Viewport[0]),
                           int32_t(m_Viewport[4] - m_Viewport[1]), 0, 0};
    // The bits are copied, not converted: a cast to int32_t would turn the near depth 0.8 into 0.
    std::memcpy(&viewport[4], &m_Viewport[2], sizeof(float));
    std::memcpy(&viewport[5], &m_Viewport[5], sizeof(float));
    // Nothing is held at this point, so a failed open leaves the navigator as if no file had been
    // chosen.
    if (!manager->OpenEditor(viewport)) return;
  }
  const std::string path = profile->m_Folder + m_Files[size_t(index)];
  uint32_t size = 0;
  std::unique_ptr<char[]> text = LoadFileToBuffer(path.c_str(), &size);
  m_HeldType = FindParamType(profile->m_TypeName.c_str());
  if (m_HeldType != nullptr && text != nullptr) m_HeldValue = manager->ReadParamText(m_HeldType, text.get(), false);
  if (m_HeldType != nullptr && m_HeldValue != nullptr) {
    manager->EditEntry(m_HeldType, m_HeldValue, path.c_str());
    if (CParamEditor* editor = OpenParamEditor()) editor->SetTickLevel(profile->m_TickLevel);
  } else {
    // The value is already null on this path. Clearing the type as well makes SaveAndApply and the
    // frame update treat the file as not open.
    m_HeldType = nullptr;
    manager->EditEntry(nullptr, nullptr, path.c_str());
  }
}

// Writes a new file of the current kind with the type's default values, then adds it to the list.
// It does not open it.
void CEditNavigator::CreateFile() {
  CEditProfile* profile = Profile();
  CParamManager* manager = GetParamManager();
  if (profile == nullptr || m_FileNameField == nullptr) return;
  const char* line = m_FileNameField->GetLine(0);
  std::string name = line != nullptr ? line : "";
  const size_t lastDot = name.rfind('.');
  const bool hasExtension =
      lastDot != std::string::npos && strcasecmp(name.c_str() + lastDot + 1, profile->m_Extension.c_str()) == 0;
  // With the extension "par", "rock.PAR" and "rock.v2.par" are kept as typed, because only the
  // part after the last dot is compared. "rock.v2.txt" is cut at its first dot and becomes
  // "rock.par".
  if (!hasExtension) {
    const size_t firstDot = name.find('.');
    if (firstDot != std::string::npos) name.erase(firstDot);
    name += "." + profile->m_Extension;
    m_FileNameField->Clear();
    m_FileNameField->AddText(name.c_str(), true);
    // Read back so that the file gets the name the field now shows.
    line = m_FileNameField->GetLine(0);
    name = line != nullptr ? line : name;
  }
  const std::string path = profile->m_Folder + name;
  CParamDef* type = FindParamType(profile->m_TypeName.c_str());
  // An existing file is never overwritten. The field may already have been given its extension by
  // then.
  if (FileExists(path.c_str()) || type == nullptr || manager == nullptr) return;
  void* value = type->NewParamValue();
  // The text and a zero byte behind it, as every parameter file the
  // navigator makes has.
  manager->SaveParamFile(type, value, path.c_str());
  // This value served only to write the defaults. It is separate from m_HeldValue, so a file open
  // in the editor is not affected.
  type->ReleaseParamValue(&value);
  m_Files.push_back(name);
  if (m_FileList != nullptr) {
    m_FileList->AddLine(name.c_str());
    // Selects the new last line, so that Edit opens the file just made.
    m_FileList->SetCurrentLine(m_FileList->GetNumLines() - 1);
  }
}

void CEditNavigator::HandleCommand(float dt) {
  C3DUIActionLayer::Tick(dt);
  // A negative line means no selection and keeps the current profile; testing it first also keeps
  // the cast to unsigned from making a huge index.
  if (m_TypeList != nullptr && m_TypeList->GetCurrentLine() >= 0 &&
      uint32_t(m_TypeList->GetCurrentLine()) != m_CurrentProfile) {
    m_CurrentProfile = uint32_t(m_TypeList->GetCurrentLine());
    ListFiles();
  }
  // Only marks the layer; the rest of this tick still runs.
  if (Pressed(m_Done)) MarkDead();
  if (Pressed(m_ShowNavigator)) {
    if (m_Panel != nullptr)
      m_Panel->SetState(m_Panel->GetState() == C3DUIElement::kStateHidden ? C3DUIElement::kStateNormal
                                                                       : C3DUIElement::kStateHidden);
    SpringBack(m_ShowNavigator);
  }
  if (Pressed(m_Camera)) SpringBack(m_Camera);
  if (Pressed(m_Play)) SpringBack(m_Play);
  if (Pressed(m_Edit)) {
    SpringBack(m_Edit);
    // Without a file list the index is -1, which EditFile rejects.
    EditFile(m_FileList != nullptr ? m_FileList->GetCurrentLine() : -1);
  }
  // The shortcut does the same as the Refresh button and works when the screen has no such button.
  const bool ctrlShiftR = plat::input::IsKeyHeld(plat::input::VK_CONTROL) &&
                          plat::input::IsKeyHeld(plat::input::VK_SHIFT) && plat::input::IsKeyHeld('R');
  if (Pressed(m_Refresh) || ctrlShiftR) {
    SaveAndApply();
    SpringBack(m_Refresh);
  }
  if (Pressed(m_Create)) {
    CreateFile();
    SpringBack(m_Create);
  }
  // Fetched after the buttons were handled, since Edit may just have opened the editor or changed
  // the held type.
  CParamManager* manager = GetParamManager();
  CParamEditor* editor = OpenParamEditor();
  CEditProfile* profile = Profile();
  if (manager != nullptr && manager->IsEditorOpen() && editor != nullptr && m_HeldType != nullptr &&
      profile != nullptr) {
    COrientation frame;
    // Profiles leave the frame alone when they find no matching object, so identity is the
    // fallback. Asking again every tick lets the editor follow an object that moves.
    frame.SetIdentity();
    profile->GetEditFrame(frame);
    editor->SetEditFrame(frame);
  }
}
