#pragma once
// The main window and its message queue. The game's shell is written around a
// window procedure fed by a peek/get/translate/dispatch loop; this module gives
// it exactly that, with the desktop's events (SDL) turned into window messages
// whose numbers are the ones the game's code compares against.
//
// Every desktop event is first handed to the input layer (platform/input),
// which keeps the keys, the cursor and the buttons; its mouse messages come
// back to the first window's queue.
//
// With VN_HEADLESS=1 no video system is opened at all: windows are plain
// records, messages posted to them are queued and dispatched as usual, and the
// window counts as focused, so the loop and the world run exactly as on screen.
// Otherwise only drivers that show something on a display are tried; an
// off-screen or dummy driver is used only when SDL_VIDEODRIVER names it.
//
// A window that the window system destroys from outside is handled as though
// it had been closed (WM_CLOSE); a connection to the X server lost for good
// ends the process with a line saying so and exit code 1.

#include <cstdint>

struct SDL_Window;

namespace plat::window {

struct WindowRecord;
using HWND = WindowRecord*;
using HINSTANCE = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using WNDPROC = LRESULT (*)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Message numbers as the game's window procedure knows them.
inline constexpr uint32_t WM_CREATE = 0x0001;
inline constexpr uint32_t WM_DESTROY = 0x0002;
inline constexpr uint32_t WM_MOVE = 0x0003;
inline constexpr uint32_t WM_SIZE = 0x0005;
inline constexpr uint32_t WM_ACTIVATE = 0x0006;
inline constexpr uint32_t WM_PAINT = 0x000F;
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_ERASEBKGND = 0x0014;
inline constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
inline constexpr uint32_t WM_SETCURSOR = 0x0020;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr uint32_t WM_RBUTTONUP = 0x0205;
inline constexpr uint32_t WM_RBUTTONDBLCLK = 0x0206;
inline constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
inline constexpr uint32_t WM_MBUTTONUP = 0x0208;
inline constexpr uint32_t WM_MBUTTONDBLCLK = 0x0209;
inline constexpr uint32_t WM_MOUSEWHEEL = 0x020A;

// WM_ACTIVATE low word.
inline constexpr uint32_t WA_INACTIVE = 0;
inline constexpr uint32_t WA_ACTIVE = 1;
// WM_SETCURSOR hit-test code for the client area.
inline constexpr uint32_t HTCLIENT = 1;
// Button and modifier bits of mouse messages' wParam.
inline constexpr uint32_t MK_LBUTTON = 0x01;
inline constexpr uint32_t MK_RBUTTON = 0x02;
inline constexpr uint32_t MK_SHIFT = 0x04;
inline constexpr uint32_t MK_CONTROL = 0x08;
inline constexpr uint32_t MK_MBUTTON = 0x10;
inline constexpr int WHEEL_DELTA = 120;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_RESTORE = 9;

struct MSG {
  HWND hwnd = nullptr;
  uint32_t message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
};

struct RECT {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

inline constexpr LPARAM MakeLParam(int x, int y) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(x)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
inline constexpr int GetXParam(LPARAM l) {
  return static_cast<int16_t>(static_cast<uint32_t>(l) & 0xFFFF);
}
inline constexpr int GetYParam(LPARAM l) {
  return static_cast<int16_t>((static_cast<uint32_t>(l) >> 16) & 0xFFFF);
}

// True when the process runs without a display (VN_HEADLESS=1).
bool IsHeadless();

// Window classes: a name and its procedure. False for an empty name or no
// procedure. Registering a name again replaces its procedure.
bool RegisterClass(const char* className, WNDPROC procedure);

// Why the last window could not be made ("could not open the display ':0':
// ..."); empty while nothing failed.
const char* GetWindowError();

// True once opening the display failed: nothing can be shown on it.
bool IsDisplayUnavailable();

// Window styles that matter here.
enum class Style {
  Overlapped,  // a framed, movable desktop window
  Popup,       // a borderless window that covers the screen
};

// Creates a window of a registered class with the given client size (a popup
// is made fullscreen at that size). The procedure receives WM_CREATE before
// this returns. Null when the class is unknown or the desktop refuses.
HWND CreateWindow(const char* className, const char* title, Style style, int x, int y, int width, int height,
                  bool visible);

// Sends WM_DESTROY to the procedure, then removes the window. False for a
// window that does not exist.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

// The first window of that class, or null. Only this process's windows are
// seen here; other copies of the program are found by the single-instance
// guard (SingleInstance.h).
HWND FindWindow(const char* className);

bool ShowWindow(HWND window, int command);
bool SetWindowText(HWND window, const char* text);
// Title as last set (empty for an unknown window).
const char* GetWindowText(HWND window);
bool GetClientRect(HWND window, RECT* rect);
// The desktop's own window behind the handle (an SDL_Window*), for the
// graphics layer; null without a display or for an unknown window.
void* GetNativeWindow(HWND window);
// Moves and resizes the window; topmost keeps it above other windows.
bool SetWindowPos(HWND window, bool topmost, int x, int y, int width, int height);
// Resizes the window without moving it or changing its order.
bool SetClientSize(HWND window, int width, int height);
// Brings the window to the front and gives it the keyboard focus.
void BringToFront(HWND window);

// The focused window of this process, or null. Windows have no parents here,
// so GetParent always answers null.
HWND GetFocus();
HWND GetParent(HWND window);

// The system (desktop) cursor over the window. SetCursor(false) takes its shape
// away while it is over the window (until SetCursor(true) or the pointer
// enters again); ShowCursor keeps a display count as the game expects (shown
// while the count is 0 or more, and a shape is set) and answers the new count.
void SetCursor(bool visible);
int ShowCursor(bool show);
bool IsSystemCursorVisible();
// Applies the cursor state again after the device cursor changed.
void RefreshCursor();

// The queue. PeekMessage looks at the next message (for one window, or any
// when window is null) and removes it only when asked; GetMessage takes the
// next one and answers 0 for WM_QUIT. Neither blocks for long: GetMessage
// waits for desktop events only when nothing is queued and no quit is posted.
bool PeekMessage(MSG* msg, HWND window, bool remove);
int GetMessage(MSG* msg, HWND window);
// No keyboard messages are produced by this queue, so there is nothing to
// translate; kept so the loop reads as the game wrote it.
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// Calls the window's procedure at once.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// WM_QUIT is delivered once the queue holds nothing else.
void PostQuitMessage(int exitCode);
// The default handling: WM_CLOSE destroys the window; everything else 0.
LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// SIGTERM and SIGINT post WM_QUIT (through the queue, never from inside the
// signal handler).
void InstallQuitSignals();

// Removes every window without messages and closes the video system; the
// program calls it once on the way out.
void Shutdown();

// The desktop window behind a window record, for the platform modules that
// draw into it themselves; null without a display.
SDL_Window* GetDesktopWindow(HWND window);

}  // namespace plat::window
