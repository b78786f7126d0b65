// Turns wall-clock time into game time: one render, then ticks of bounded
// length until the time is used or the frame's tick budget is spent. The
// debug keys (profiling, screenshots) and the frame figures in the window
// title come with the frame-driver issue.

#include <cstdint>

#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"
#include "platform/time/Time.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"

using namespace plat::window;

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
  float scale = world->GetTimeScale();
  uint32_t scaled = static_cast<uint32_t>(scale * static_cast<float>(capped));
  HWND focus = GetFocus();
  HWND parent = GetParent(focus);
  HWND grandparent = GetParent(parent);
  HWND main = GetMainWindow();
  if (main == nullptr || (focus != main && parent != main && grandparent != main)) {
    SetFrameClock(now);
    return 1;
  }
  if (scaled < MinStep) return 1;
  uint32_t consumed = world->RunFrame(scaled, capped, MinStep, MaxStep, FrameBudget);
  if (raw > static_cast<int32_t>(FrameBudget)) {
    SetFrameClock(now - MinStep);
  } else if (scale > 0.0f) {
    SetFrameClock(GetFrameClock() + static_cast<uint32_t>(static_cast<float>(consumed) / scale));
  }
  return 1;
}

uint32_t CGameWorld::RunFrame(uint32_t elapsed, uint32_t real, uint32_t minStep, uint32_t maxStep,
                              uint32_t budget) {
  m_FrameTime = static_cast<float>(real) * 0.001f;
  m_FirstTickPending = 1;
  if (elapsed < minStep) return 0;
  uint32_t consumed = 0;
  uint32_t ticks = 0;
  float tickSeconds = 0.0f;
  uint32_t step = elapsed < maxStep ? elapsed : maxStep;
  if (m_RenderContext != nullptr) {
    m_RenderContext->m_FrameCounters[0] = 0;
    m_RenderContext->m_FrameCounters[1] = 0;
    if (m_RenderContext->m_Rasterizer != nullptr) {
      m_RenderContext->m_Rasterizer->m_FrameCounters[0] = 0;
      m_RenderContext->m_Rasterizer->m_FrameCounters[1] = 0;
    }
  }
  if (Render(m_RenderContext, static_cast<float>(step) * 0.001f)) {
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
  return consumed;
}
