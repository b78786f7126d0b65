#pragma once
// The launcher's menu: a backdrop and five buttons drawn with the 2D toolkit
// into a 640 x 480 5-5-5 bitmap, shown in the launcher's window once per
// fixed 33 ms step. Play starts the game, the web buttons open the two sites,
// Update runs the web updater on its thread, Exit closes.

#include <cstdint>
#include <memory>
#include <string>

#include "launcher/UpdateDialog.h"
#include "launcher/Updater.h"
#include "platform/window/Window.h"
#include "render/device/SurfaceLock.h"
#include "render/device/bitmap/QWDib.h"
#include "ui/UIManager.h"

class CArtSet;
class CSprite;
class CStringTable;

// The process-wide state the screen shares with the entry and the window
// procedure.
struct LauncherState {
  plat::window::HWND window = nullptr;
  bool autoUpdate = false;
  uint32_t startTime = 0;
  bool active = true;
  std::string language = "eng";
  CStringTable* strings = nullptr;
  UpdaterSettings updater;
  std::string publisherSite;
  std::string makerSite;
};
LauncherState& Launcher();

class CLauncherScreen {
 public:
  CLauncherScreen();
  ~CLauncherScreen();
  CLauncherScreen(const CLauncherScreen&) = delete;
  CLauncherScreen& operator=(const CLauncherScreen&) = delete;

  bool Init(const char* commandLine);
  void BuildUI();
  // True when it stepped and drew; false when it only slept or closed.
  bool Tick();
  static void OnButton(CLauncherScreen* screen, uint32_t elapsed);
  void StartGame();
  void Close();
  void HandleMessage(plat::window::HWND window, uint32_t message, plat::window::WPARAM wParam,
                     plat::window::LPARAM lParam);
  // A key for the next step (the menu's hot keys).
  void PostKey(uint32_t key, uint8_t character);
  void RealizeHalftonePalette();
  bool IsUpdateDialogOpen();
  void ReleaseUpdater();

  CUIManager& GetUIManager() { return m_UIManager; }
  CUpdater* GetUpdater() { return m_Updater.get(); }
  const std::string& GetFolderPrefix() const { return m_FolderPrefix; }
  const std::string& GetLastSoundPlayed() const { return m_LastSoundPlayed; }
  int GetWindowWidth() const { return m_WindowWidth; }
  int GetWindowHeight() const { return m_WindowHeight; }
  const QWBitmapHandle& GetBitmap() const { return m_Bitmap; }
  bool IsQuitting() const { return m_Quit; }
  // Runs one step as a tick would, at the given cursor and button state (tests).
  void Step(int x, int y, bool down);

 private:
  void StartUpdate();
  void PlaySoundFile(const std::string& path);

  uint32_t m_TickClock = 0;
  CUIManager m_UIManager;
  CSurfaceLock m_Surface;
  bool m_Quit = false;
  QWBitmapHandle m_Bitmap;
  CSprite* m_Backdrop = nullptr;
  CArtSet* m_ArtSet = nullptr;
  std::unique_ptr<CUpdater> m_Updater;
  std::unique_ptr<CUpdateDialog> m_Dialog;
  std::string m_RolloverSound;
  std::string m_ClickSound;
  int m_LastClicked = -1;
  int m_LastHighlighted = -1;
  bool m_SoundArmed = false;
  int m_WindowWidth = 0;
  int m_WindowHeight = 0;
  uint32_t m_PendingKey = 0;
  uint8_t m_PendingChar = 0;
  bool m_KeyPending = false;
  std::string m_FolderPrefix;
  std::string m_LastSoundPlayed;
};

// The art-set list of the launcher: CreateArtSet adds one and hands it out,
// ReleaseArtSet deletes it (false when it is not in the list).
CArtSet* CreateArtSet();
bool ReleaseArtSet(CArtSet* artSet);

// Starts a program beside the launcher; false when it cannot be started.
// The folder of the programs: the install folder, or beside the launcher in
// an installed copy (whose install folder holds the data alone).
std::string ProgramFolder();
bool WinExecSucceeded(const char* commandLine);

// The entry: arguments as main has them. Exit codes: 0, or -1 when the
// sibling tool was started instead.
int LauncherWinMain(int argc, const char* const* argv);
plat::window::LRESULT LauncherWndProc(plat::window::HWND window, uint32_t message,
                                      plat::window::WPARAM wParam, plat::window::LPARAM lParam);

// Loads "data/updater.<language>", or the table built into the program when
// that file is missing; "<BR>" becomes a carriage return and a line feed.
void LoadLauncherStrings(CStringTable& strings, const std::string& language);

// The language code of a command line ("-lang=", lower case, letters and
// digits only, at most 63); "eng" without the switch. Sets *autoUpdate for
// "-update".
std::string ParseLauncherArguments(const std::string& arguments, bool* autoUpdate);
