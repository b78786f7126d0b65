#pragma once
// The program around the game world: start-up, the single-instance guard, the
// working folder, the settings, the main window and its procedure, the first
// screen, the two video modes, the message loop and the orderly shutdown.

#include <cstddef>
#include <cstdint>

#include "platform/window/Window.h"
#include "ui/ScreenFormat.h"

class CGameActionLayer;
class CGameSettings;
class CGameWorld;

// Frame steps in milliseconds of game time.
inline constexpr uint32_t MinStep = 33;
inline constexpr uint32_t FrameBudget = 100;
extern uint32_t MaxStep;
void InitFrameSteps();

// The windowed client size.
inline constexpr int kWindowedWidth = 800;
inline constexpr int kWindowedHeight = 600;

enum class VideoModeState { None, UserInterface, Render };

// The game's parts above the framework: its world and its first screen. The
// program hands them over before WinMain; without them the shell runs the
// framework's own world with no first screen.
struct AppGameParts {
  CGameWorld* (*createWorld)(plat::window::HWND window, plat::window::HINSTANCE instance,
                             CGameSettings* settings) = nullptr;
  CGameActionLayer* (*createFirstScreen)() = nullptr;
  // The game's own files above the framework (paths of the working folder, a
  // wildcard allowed in the last element), whose interrupted writes the start
  // clears with the framework's own; null-terminated, or null for none.
  const char* const* savedFiles = nullptr;
};
void SetAppGameParts(const AppGameParts& parts);
const AppGameParts& GetAppGameParts();

// The program: 0 when it ran and ended normally, or when another copy was
// running (that copy was brought to the front); 1 when its window could not
// be opened (the reason is shown in a message box, which falls back to
// standard error without a display).
int WinMain(plat::window::HINSTANCE instance, plat::window::HINSTANCE previous, const char* commandLine,
            int showCommand);
// WinMain in its two halves, for a caller that runs the loop itself. The
// start-up up to and with the first frame: true when the program runs on;
// false when it has ended, with its result in `result`.
bool AppStartUp(plat::window::HINSTANCE instance, int showCommand, int* result);
// One pass of the message loop: the window's messages, then one frame; false
// once the program has ended (WM_QUIT taken, or a frame that ends it).
bool AppLoopPass();
void SetWorkingFolder();
// Clears what writes of the program's own files (settings, caches, profiles,
// the settings store and the game's files named in its parts) left when a
// run ended mid-write. Run at start, once this copy is the only one; answers
// how many files went.
size_t RemoveInterruptedSaves();
void CreateSettings();
bool RegisterWindowClass(plat::window::HINSTANCE instance);
bool CreateMainWindow(plat::window::HINSTANCE instance, int showCommand);
plat::window::LRESULT MainWindowProc(plat::window::HWND window, uint32_t message, plat::window::WPARAM wParam,
                                     plat::window::LPARAM lParam);
void OnWindowActivate();
bool GameInit(plat::window::HWND window, plat::window::HINSTANCE instance);
void SetProperVideoModeForUserInterface();
void SetProperVideoModeForRender();
void AppShutdown();

// Hands a mouse message of the window procedure to the mouse sampler.
plat::window::LRESULT ForwardMouseMessage(plat::window::HWND window, uint32_t message,
                                          plat::window::WPARAM wParam, plat::window::LPARAM lParam);

// One frame; 0 ends the program.
int AppTick();

CGameSettings* GetAppSettings();
CGameWorld* GetAppWorld();
plat::window::HWND GetMainWindow();
VideoModeState GetVideoModeState();
// The time (milliseconds) up to which real time has become game time.
uint32_t GetFrameClock();
void SetFrameClock(uint32_t time);
