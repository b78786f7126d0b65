/*
 * Runs the menu in fixed steps: Tick polls the mouse, Step feeds it to the buttons or to the open
 * update dialog, and the frame is then drawn into a bitmap and copied to the window. OnButton
 * turns button states into actions at the start of a step, so it acts on input taken by an earlier
 * one. Drawing arms the menu sounds, which keeps them to one for each drawn frame. Init has to
 * come before Tick, since it starts the clock and makes the buttons. The free functions find the
 * program folder, load the strings and parse the arguments.
 */
#include "launcher/LauncherScreen.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "core/files/FileUtils.h"
#include "launcher/BuiltInStrings.h"
#include "platform/audio/Audio.h"
#include "platform/bitmap/WindowTarget.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/InstallRoots.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "platform/input/VirtualKeys.h"
#include "platform/process/Process.h"
#include "platform/time/Time.h"
#include "render/device/bitmap/QWGenericDibImpl.h"
#include "sound/WaveFile.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/StringTable.h"
#include "ui/UIButton.h"

namespace {

constexpr uint32_t kStepMs = 33;
constexpr uint32_t kMouseDelayMs = 500;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Longest a menu sound may hold the menu.
constexpr uint32_t kMaxSoundMs = 10000;

// Owns the art sets. They are held by pointer, so the addresses handed out stay good when the
// vector grows.
std::vector<std::unique_ptr<CArtSet>>& ArtSets() {
  static std::vector<std::unique_ptr<CArtSet>> sets;
  return sets;
}

// The launcher's folder as the command line names it: the program path cut
// behind its last separator, or the line unchanged when it names no program.
std::string FolderPrefixOf(const char* commandLine) {
  std::string line = commandLine != nullptr ? commandLine : "";
  if (!line.empty() && line[0] == '"') line.erase(0, 1);
  // Lower case serves the search alone; the folder is cut from the original text and keeps its
  // case.
  std::string lower = line;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const size_t quote = line.find('"');
  const std::string program = quote == std::string::npos ? line : line.substr(0, quote);
  if (lower.find("vnupdater") == std::string::npos && lower.find(".exe") == std::string::npos) return line;
  const size_t slash = program.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

}  // namespace

LauncherState& Launcher() {
  static LauncherState state;
  return state;
}

CArtSet* CreateArtSet() {
  ArtSets().push_back(std::make_unique<CArtSet>());
  return ArtSets().back().get();
}

bool ReleaseArtSet(CArtSet* artSet) {
  auto& sets = ArtSets();
  // Compares addresses only, so null or a set from elsewhere gives false and deletes nothing.
  auto found = std::find_if(sets.begin(), sets.end(), [&](const auto& p) { return p.get() == artSet; });
  if (found == sets.end()) return false;
  sets.erase(found);
  return true;
}

std::string ProgramFolder() {
  const plat::fs::InstallLayout layout = plat::fs::FindInstallLayout(plat::fs::GetExecutableFolder());
  // Outside an installed copy the answer depends on the current folder at the time of the call.
  return layout.installed ? layout.programs : plat::fs::GetCurrentDirectory();
}

bool WinExecSucceeded(const char* commandLine) {
  if (commandLine == nullptr || *commandLine == '\0') return false;
  // The whole text is taken as one file name, so it cannot carry arguments: "Varnholt" is looked
  // for as that very file in the program folder.
  const std::string program = ProgramFolder() + "/" + commandLine;
  if (!plat::fs::Exists(program)) return false;
  return plat::process::Spawn(plat::fs::ResolvePath(program), {program});
}

void LoadLauncherStrings(CStringTable& strings, const std::string& language) {
  const std::string path = "data/updater." + language;
  // Set ahead of both branches, so a file and the built-in table are read with the same line
  // breaks.
  strings.SetLineBreakStyle(true, true);
  if (plat::fs::Exists(path)) {
    strings.Load(path.c_str(), false);
  } else {
    strings.ParseStringTableBuffer(GetBuiltInStringTable(), false);
  }
}

std::string ParseLauncherArguments(const std::string& arguments, bool* autoUpdate) {
  std::string lower = arguments;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Found anywhere in the text and in any case. The flag is written either way, so an earlier true
  // is cleared.
  if (autoUpdate != nullptr) *autoUpdate = lower.find("-update") != std::string::npos;
  const size_t at = lower.find("-lang=");
  if (at == std::string::npos) return "eng";
  // Only letters and digits: the code becomes part of a file name.
  std::string code;
  // Six is the length of "-lang=". From "-lang=FRA -update" the loop takes "fra" and stops at the
  // space; a code that starts with a dot or slash stops at once and gives "eng".
  for (size_t i = at + 6; i < lower.size() && code.size() < 63; ++i) {
    if (!std::isalnum(static_cast<unsigned char>(lower[i]))) break;
    code += lower[i];
  }
  return code.empty() ? "eng" : code;
}

CLauncherScreen::CLauncherScreen() {
  m_Bitmap = QWCreateDibSection(kWidth, kHeight, 15);
  if (auto* dib = static_cast<QWGenericDibImpl*>(m_Bitmap.Get())) {
    // The surface is a view of the bitmap's own rows and owns no pixels. A texel fills two bytes
    // although 15 bits are used.
    m_Surface.m_Pixels = dib->Row(0);
    m_Surface.m_Width = dib->GetWidth();
    m_Surface.m_Height = dib->GetHeight();
    m_Surface.m_Pitch = dib->GetPitch();
    m_Surface.m_BitsPerPixel = 15;
    m_Surface.m_BytesPerTexel = 2;
  }
}

CLauncherScreen::~CLauncherScreen() {
  ReleaseUpdater();
}

bool CLauncherScreen::Init(const char* commandLine) {
  m_FolderPrefix = FolderPrefixOf(commandLine);
  // Without this the first Tick would count from 0 and step through the whole clock value. Time
  // spent in BuildUI counts as elapsed and is caught up later.
  m_TickClock = plat::time::GetTimeMs();
  BuildUI();
  return true;
}

void CLauncherScreen::BuildUI() {
  m_ArtSet = CreateArtSet();
  // Each place is tried under the command line's folder before the current one.
  const std::string candidates[] = {m_FolderPrefix + "Data/Main.bin", "Data/Main.bin",
                                    m_FolderPrefix + "Data/UI/Updater/Main.bin", "Data/UI/Updater/Main.bin"};
  // The places are tried in turn; one that holds no file is passed over
  // quietly (an install has one of them), so only a file that is there and
  // does not load, or finding none at all, is reported.
  bool found = false;
  for (const std::string& path : candidates) {
    if (!plat::fs::Exists(path)) continue;
    found = true;
    if (m_ArtSet->Load(path.c_str(), false)) {
      plat::debug::OutputDebugString(("Launcher: menu art from " + path + "\n").c_str());
      break;
    }
  }
  if (!found) {
    plat::debug::OutputDebugString(("Error Loading Artset: no menu art in " +
                                    plat::fs::GetCurrentDirectory() +
                                    " (looked for Data/Main.bin and Data/UI/Updater/Main.bin)\n")
                                       .c_str());
  }
  m_Backdrop = m_ArtSet->CreateSprite("BackGround");
  if (m_Backdrop != nullptr) {
    // The desktop draws the frame around the client area: the window is the
    // backdrop's size.
    m_WindowWidth = m_Backdrop->GetWidth();
    m_WindowHeight = m_Backdrop->GetHeight();
    plat::window::SetClientSize(Launcher().window, m_WindowWidth, m_WindowHeight);
  }
  // Drops clicks made while the art was loading.
  plat::input::GetAsyncKeyState(plat::input::VK_LBUTTON);
  plat::input::GetAsyncKeyState(plat::input::VK_RBUTTON);

  struct ButtonSpec {
    int id;
    const char* sprite;
  };
  // The ids, with 10 for Exit below, are the cases of the switch in OnButton. A button whose
  // sprite is missing is left out and the others still work.
  const ButtonSpec buttons[] = {{1, "Play"}, {2, "Publisher"}, {3, "Quorlwick"}, {4, "Update"}};
  for (const ButtonSpec& spec : buttons) {
    CSprite* sprite = m_ArtSet->CreateSprite(spec.sprite);
    if (sprite == nullptr) continue;
    m_UIManager.AddElement(std::make_unique<CUIButton>(spec.id, sprite, 0, 0));
  }
  // The first step then starts the update as though Update had been clicked.
  if (Launcher().autoUpdate) m_UIManager.SetStateIfId(4, kUIClicked);
  if (CSprite* exitSprite = m_ArtSet->CreateSprite("Exit")) {
    m_UIManager.AddElement(std::make_unique<CUIButton>(10, exitSprite, 0, 0));
  }
  m_RolloverSound = m_FolderPrefix + "data/sounds/updater/rollover.wav";
  m_ClickSound = m_FolderPrefix + "data/sounds/updater/downclick.wav";
  m_LastClicked = -1;
  m_LastHighlighted = -1;
}

void CLauncherScreen::Step(int x, int y, bool down) {
  if (!IsUpdateDialogOpen()) {
    // Runs ahead of the mouse and key handling below, so it sees the states an earlier step left
    // behind.
    OnButton(this, kStepMs);
    m_UIManager.Tick(static_cast<float>(kStepMs));
    m_UIManager.HandleMouse(x, y, down);
    if (m_KeyPending) {
      m_UIManager.HandleHotKey(static_cast<int>(m_PendingKey), m_PendingChar);
      m_KeyPending = false;
    }
  } else {
    // The menu is inert while the dialog is up; only OK answers.
    m_Dialog->Tick(static_cast<float>(kStepMs));
    m_Dialog->HandleMouse(x, y, down);
    // A key pressed while the dialog is up is dropped; kept, it would set off a button after the
    // dialog closes.
    m_KeyPending = false;
  }
}

bool CLauncherScreen::Tick() {
  if (m_Quit) {
    // Sent again on each tick until the window is gone, and no further step runs meanwhile.
    plat::window::PostMessage(Launcher().window, plat::window::WM_CLOSE, 0, 0);
    return false;
  }
  uint32_t now = plat::time::GetTimeMs();
  // Unsigned subtraction stays right when the millisecond counter wraps: a clock of 0xFFFFFFF0 and
  // a now of 5 give 21.
  uint32_t elapsed = now - m_TickClock;
  if (elapsed < kStepMs + 1) {
    // Sleeps out the rest of the step: 10 ms elapsed leaves 23, and 33 leaves 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs - std::min(elapsed, kStepMs)));
    return false;
  }
  // Catches up in whole steps: 100 ms elapsed runs three steps (100, 67, 34) and leaves 1 ms on
  // the clock for the next tick. Time is read again after each step, so a step that blocks on a
  // sound is caught up too. The frame is drawn once, after the last step.
  while (elapsed > kStepMs) {
    bool down = false;
    // The polled state counts a button that went down since the last poll
    // as down: a click whose press and release both fall between two steps
    // (or within a synchronous menu sound) is still one press, seen by this
    // step, and one release, seen by the next.
    const int16_t left = plat::input::GetAsyncKeyState(plat::input::VK_LBUTTON);
    const int16_t right = plat::input::GetAsyncKeyState(plat::input::VK_RBUTTON);
    const bool anyDown = left != 0 || right != 0;
    // Either button counts, but only more than 500 ms after the recorded start; until then presses
    // are read off and dropped.
    if (anyDown && plat::time::GetTimeMs() - Launcher().startTime > kMouseDelayMs) {
      down = true;
    } else {
      plat::input::GetAsyncKeyState(plat::input::VK_LBUTTON);
      plat::input::GetAsyncKeyState(plat::input::VK_RBUTTON);
    }
    int x = 0, y = 0;
    plat::input::GetCursorClientPos(&x, &y);
    Step(x, y, down);
    m_TickClock += kStepMs;
    elapsed = plat::time::GetTimeMs() - m_TickClock;
  }
  RealizeHalftonePalette();
  return true;
}

void CLauncherScreen::OnButton(CLauncherScreen* screen, uint32_t) {
  CUIManager& ui = screen->m_UIManager;
  const int clicked = ui.GetClickedId();
  int highlighted = ui.GetIdIfState(kUIOver);
  // A button held down under the pointer counts as highlighted too; -1 means none.
  if (highlighted == -1) highlighted = ui.GetIdIfState(kUIClickedOver);
  if (clicked != -1) {
    // Put back to normal so that one click acts once; left as it was, the next step would find it
    // clicked again.
    if (CUIElement* element = ui.FindElement(clicked)) element->m_State = kUINormal;
  }
  if (screen->m_SoundArmed) {
    // A sound needs a change from the ids last noted, so resting on a button plays its rollover
    // once. A new click wins over a new highlight in the same step.
    const bool newClick = clicked > 0 && clicked != screen->m_LastClicked;
    const bool newHighlight = highlighted > 0 && highlighted != screen->m_LastHighlighted;
    if (newClick) {
      screen->PlaySoundFile(screen->m_ClickSound);
    } else if (newHighlight) {
      screen->PlaySoundFile(screen->m_RolloverSound);
    }
  }
  switch (clicked) {
    case 1:
      screen->StartGame();
      break;
    case 2:
      plat::process::OpenUrl(Launcher().publisherSite);
      break;
    case 3:
      plat::process::OpenUrl(Launcher().makerSite);
      break;
    case 4:
      screen->StartUpdate();
      break;
    case 10:
      screen->Close();
      break;
    default:
      break;
  }
  // The ids are noted only in an armed step. When several steps run between two draws, the first
  // uses up the sound, and a change in a later one is still new at the next armed step.
  if (screen->m_SoundArmed) {
    screen->m_LastClicked = clicked;
    screen->m_LastHighlighted = highlighted;
    screen->m_SoundArmed = false;
  }
}

void CLauncherScreen::StartUpdate() {
  // The previous update has ended (its dialog is closed): waiting for its
  // thread before deleting it is what keeps the thread off freed memory.
  m_Dialog.reset();
  m_Updater.reset();
  m_Updater = std::make_unique<CUpdater>(*Launcher().strings, Launcher().updater);
  m_Updater->Init();
  m_Dialog = std::make_unique<CUpdateDialog>(m_Updater->GetStatus(), Launcher().strings->GetText("CURRENT_FILE"));
  // Has to be set before Start, which sets the updater to work.
  m_Updater->SetInstallFolder(plat::fs::GetCurrentDirectory());
  m_Updater->Start();
}

void CLauncherScreen::PlaySoundFile(const std::string& path) {
  // Noted before anything can fail, so it names the last sound asked for, even if none was heard.
  m_LastSoundPlayed = path;
  // Played to its end before the menu goes on, as the menu always has.
  uint32_t size = 0;
  std::unique_ptr<char[]> image = LoadFileToBuffer(path.c_str(), &size);
  // A missing file only means silence; the menu goes on.
  if (image == nullptr) return;
  CWaveFile wave;
  if (!wave.Load(image.get(), size) || wave.GetDataSize() == 0) return;
  // Opened at the first sound that loads and kept for the life of the process. The outcome of that
  // one try is kept as well, so a failed open is not repeated.
  static std::unique_ptr<plat::audio::Device> device = plat::audio::OpenDevice();
  if (!device) return;
  plat::audio::BufferDesc desc;
  desc.flags = plat::audio::kCapsStatic;
  desc.bufferBytes = wave.GetDataSize();
  desc.format = &wave.GetFormat();
  std::unique_ptr<plat::audio::Buffer> buffer;
  if (plat::audio::Failed(device->CreateBuffer(desc, &buffer)) || !buffer) return;
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (plat::audio::Failed(buffer->Lock(0, desc.bufferBytes, &first, &firstBytes, &second, &secondBytes)))
    return;
  // The samples follow the header in the file image. A lock of the whole buffer from offset 0 does
  // not wrap, so the first part alone is filled.
  std::memcpy(first, image.get() + kWaveHeaderSize, std::min(firstBytes, desc.bufferBytes));
  buffer->Unlock(first, firstBytes, second, secondBytes);
  if (plat::audio::Failed(buffer->Play(0, 0))) return;
  const uint32_t start = plat::time::GetTimeMs();
  uint32_t status = plat::audio::kStatusPlaying;
  // The buffer is a local, so returning at once would destroy it while it plays. The wait ends
  // when playing stops, when the status cannot be read, or after 10 seconds.
  while ((status & plat::audio::kStatusPlaying) != 0 && plat::time::GetTimeMs() - start < kMaxSoundMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (plat::audio::Failed(buffer->GetStatus(&status))) break;
  }
}

void CLauncherScreen::StartGame() {
  // The launcher closes only once the game has started; otherwise the menu stays open behind the
  // error box.
  if (!WinExecSucceeded("Varnholt")) {
    plat::dialog::MessageBox(Launcher().window, "Game not found.", "ERROR",
                             plat::dialog::MB_OK | plat::dialog::MB_ICONERROR);
    return;
  }
  Close();
}

void CLauncherScreen::Close() {
  // The flag keeps Tick from stepping again, even if the message posted here takes a while to
  // arrive.
  m_Quit = true;
  plat::window::PostMessage(Launcher().window, plat::window::WM_CLOSE, 0, 0);
}

void CLauncherScreen::PostKey(uint32_t key, uint8_t character) {
  // There is a single slot: a second key before the next step replaces the first.
  m_PendingKey = key;
  m_PendingChar = character;
  m_KeyPending = true;
}

void CLauncherScreen::HandleMessage(plat::window::HWND, uint32_t message, plat::window::WPARAM,
                                    plat::window::LPARAM) {
  // The whole frame is composed again on each paint, not just the uncovered part.
  if (message == plat::window::WM_PAINT) RealizeHalftonePalette();
}

// Draws and shows one complete frame, back to front: backdrop, buttons, then the update dialog if
// it is open.
void CLauncherScreen::RealizeHalftonePalette() {
  auto* dib = static_cast<QWGenericDibImpl*>(m_Bitmap.Get());
  if (dib == nullptr) return;
  m_Surface.m_Pixels = dib->Row(0);
  m_SoundArmed = true;
  if (m_Backdrop != nullptr) m_Backdrop->Draw(&m_Surface, 0, 0);
  m_UIManager.Draw(&m_Surface, 0, 0);
  if (IsUpdateDialogOpen()) m_Dialog->Draw(&m_Surface);
  plat::bitmap::DrawTarget target;
  // If the window cannot be locked the frame stays in the bitmap and the next draw tries again.
  if (plat::bitmap::LockWindowTarget(Launcher().window, &target)) {
    dib->BltToDC(target, 0, 0);
    plat::bitmap::UnlockWindowTarget(Launcher().window);
  }
}

bool CLauncherScreen::IsUpdateDialogOpen() {
  if (!m_Updater || !m_Dialog) return false;
  // More than a query: it brings the dialog up to date with the updater first. Step and the
  // drawing both ask, so the dialog is current in each. A closed dialog stays allocated until the
  // next update or the release.
  m_Dialog->Apply();
  return m_Updater->GetStatus().IsOpen();
}

void CLauncherScreen::ReleaseUpdater() {
  // Clearing both pointers lets this run again, as it does when the destructor follows an earlier
  // call. The backdrop came from the art set and must not be used after it.
  if (m_ArtSet != nullptr) ReleaseArtSet(m_ArtSet);
  m_ArtSet = nullptr;
  m_Backdrop = nullptr;
  m_Dialog.reset();
  m_Updater.reset();
  m_UIManager.DeleteAllElements();
}
