// Turns wall-clock time into game time. Each frame renders once, then runs
// ticks of bounded length until the owed game time is used up or the frame's
// ticks have cost their budget; what is left stays owed to the next frame.
// The frame also keeps the frame figures in the window title, takes
// screenshots and starts and stops profiling runs on debug keys.

#include "framework/application/FrameDriver.h"

#include <cstdint>
#include <cstdio>

#include "core/diag/Profiler.h"
#include "core/settings/Settings.h"
#include "framework/application/AppShell.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "platform/time/Time.h"
#include "platform/window/Window.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/ScreenshotFile.h"
#include "render/scene/RenderContext.h"

using namespace plat::window;

namespace {

CaptureMode g_CaptureMode = CaptureMode::Off;
uint32_t g_ScreenshotCount = 0;

// A captured frame shows everything at full detail.
constexpr float kCaptureLodScale = 1000.0f;

// Pressed since the key was last asked about; asking clears it.
bool KeyPressedSinceLastQuery(int vk) {
  return (plat::input::GetAsyncKeyState(vk) & 0x0001) != 0;
}

bool ProfilingKeysHeld() {
  return DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld(plat::input::VK_CONTROL) &&
         plat::input::IsKeyHeld(plat::input::VK_SHIFT) && plat::input::IsKeyHeld('P');
}

void StartProfilingOnKeys() {
  CProfiler& profiler = GetProfiler();
  if (!ProfilingKeysHeld() || profiler.IsRunning()) return;
  if (KeyPressedSinceLastQuery('1')) {
    plat::debug::OutputDebugString("Profiling Game Ticks!\n");
    profiler.Start(2, true);
  } else if (KeyPressedSinceLastQuery('2')) {
    plat::debug::OutputDebugString("Profiling Game Render!\n");
    profiler.Start(4, true);
  } else if (KeyPressedSinceLastQuery('3')) {
    plat::debug::OutputDebugString("Profiling Game Loading!\n");
    profiler.Start(8, true);
  }
}

void StopProfilingOnKeys() {
  CProfiler& profiler = GetProfiler();
  if (!ProfilingKeysHeld() || !profiler.IsRunning()) return;
  if (KeyPressedSinceLastQuery('1') || KeyPressedSinceLastQuery('2') || KeyPressedSinceLastQuery('3'))
    profiler.Stop(true);
}

// PrintScreen's press is taken every frame, so that a press made while capture
// was not enabled does not toggle it later.
void ToggleCaptureOnKeys() {
  bool pressed = KeyPressedSinceLastQuery(plat::input::VK_SNAPSHOT);
  if (!DebugSwitches::ScreenCaptureEnabled || !pressed) return;
  if (g_CaptureMode == CaptureMode::Off) {
    g_CaptureMode =
        plat::input::GetAsyncKeyState(plat::input::VK_CONTROL) != 0 ? CaptureMode::Dds : CaptureMode::Bitmap;
  } else {
    g_CaptureMode = CaptureMode::Off;
  }
}

}  // namespace

CaptureMode GetCaptureMode() {
  return g_CaptureMode;
}

uint32_t GetScreenshotCount() {
  return g_ScreenshotCount;
}

int AppTick() {
  CGameWorld* world = GetAppWorld();
  if (world == nullptr) return 0;
  if (!world->IsRunning()) {
    AppShutdown();
    return 0;
  }
  uint32_t now = plat::time::GetTimeMs();
  int32_t raw = static_cast<int32_t>(now - GetFrameClock());
  if (raw < 0) {
    SetFrameClock(now);
    return 1;
  }
  uint32_t capped = static_cast<uint32_t>(raw) < FrameBudget ? static_cast<uint32_t>(raw) : FrameBudget;
  double scale = world->GetTimeScale();
  double game = scale * static_cast<double>(capped);
  // A speed of 0 or below makes no game time (and never a wrapped-round one).
  uint32_t scaled = 0;
  if (game >= 4294967295.0) {
    scaled = UINT32_MAX;
  } else if (game > 0.0) {
    scaled = static_cast<uint32_t>(game);
  }

  HWND main = GetMainWindow();
  HWND focus = GetFocus();
  HWND parent = GetParent(focus);
  HWND grandparent = GetParent(parent);
  if (main == nullptr || (focus != main && parent != main && grandparent != main)) {
    // Time spent in another window is dropped, never owed.
    SetFrameClock(now);
    return 1;
  }
  if (scaled < MinStep) return 1;

  uint32_t consumed = world->RunFrame(scaled, capped, MinStep, MaxStep, FrameBudget);
  if (raw > static_cast<int32_t>(FrameBudget)) {
    // A stall is not caught up: the surplus is dropped.
    SetFrameClock(now - MinStep);
  } else {
    // Only the real time the consumed game time stands for is taken off; the
    // rest stays owed to the next frame.
    SetFrameClock(GetFrameClock() + static_cast<uint32_t>(static_cast<double>(consumed) / scale));
  }
  return 1;
}

uint32_t CGameWorld::RunFrame(uint32_t elapsed, uint32_t real, uint32_t minStep, uint32_t maxStep,
                              uint32_t budget) {
  m_FrameTime = static_cast<float>(real) * 0.001f;
  m_FirstTickPending = 1;
  StartProfilingOnKeys();
  if (elapsed < minStep) return 0;

  ToggleCaptureOnKeys();
  if (g_CaptureMode != CaptureMode::Off) {
    // Captured frames advance by a fixed step, however long saving takes.
    elapsed = 2 * minStep;
    if (m_RenderContext != nullptr) m_RenderContext->m_DetailLodScale = kCaptureLodScale;
  }

  uint32_t consumed = 0;
  uint32_t ticks = 0;
  float tickSeconds = 0.0f;
  uint32_t step = elapsed < maxStep ? elapsed : maxStep;
  CD3DRasterizer* renderer = m_RenderContext != nullptr ? m_RenderContext->GetDeviceRasterizer() : nullptr;
  if (m_RenderContext != nullptr) {
    m_RenderContext->m_Stats[kStatTrianglesDrawn] = 0;
    m_RenderContext->m_Stats[kStatDeferredQuads] = 0;
  }
  if (renderer != nullptr) {
    renderer->m_FrameCounters[0] = 0;
    renderer->m_FrameCounters[1] = 0;
  }

  if (Render(m_RenderContext.get(), static_cast<float>(step) * 0.001f)) {
    tickSeconds = m_TickTime;
    ticks = 1;
    consumed = step;
  }
  while (consumed < elapsed) {
    if (tickSeconds * 1000.0f >= static_cast<float>(budget)) break;
    uint32_t remaining = elapsed - consumed;
    if (remaining < minStep) break;
    step = remaining < maxStep ? remaining : maxStep;
    if (!Tick(static_cast<float>(step) * 0.001f)) return 0;
    tickSeconds += m_TickTime;
    consumed += step;
    ++ticks;
  }

  float renderMs = m_RenderTime * 1000.0f;
  float tickMs = ticks != 0 ? tickSeconds * 1000.0f / static_cast<float>(ticks) : tickSeconds * 1000.0f;

  uint64_t frequency = plat::time::QueryCounterFrequency();
  size_t readings = m_FrameTimes.size();
  // Without a counter, or with readings that did not move, the rate keeps its
  // last value rather than dividing by zero.
  if (readings > 1 && frequency > 0 && m_FrameTimes.back() > m_FrameTimes.front()) {
    double span =
        static_cast<double>(m_FrameTimes.back() - m_FrameTimes.front()) / static_cast<double>(frequency);
    m_FrameRate = static_cast<float>(static_cast<double>(readings - 1) / span);
  }

  CSettingsData* settings = GetSettingsData();
  bool windowed =
      settings != nullptr && settings->m_Fullscreen == 0 && renderer != nullptr && renderer->IsWindowed();
  if (windowed) {
    char title[160];
    std::snprintf(title, sizeof(title),
                  "Time To Render=%.2fms, Frame Rate = %.2f, Time Per Tick = %.2f, NumTicksPerRender = %d",
                  static_cast<double>(renderMs), static_cast<double>(m_FrameRate),
                  static_cast<double>(tickMs), static_cast<int>(ticks));
    SetWindowText(m_Window, title);
  }

  if (g_CaptureMode != CaptureMode::Off) {
    ++g_ScreenshotCount;
    char name[32];
    std::snprintf(name, sizeof(name),
                  g_CaptureMode == CaptureMode::Bitmap ? "c:\\Scr%05i.bmp" : "c:\\Scr%05i.dds",
                  static_cast<int>(g_ScreenshotCount));
    SetWindowText(m_Window, "Capturing");
    RequestScreenshotFile(renderer, name);
  }

  StopProfilingOnKeys();
  return consumed;
}
