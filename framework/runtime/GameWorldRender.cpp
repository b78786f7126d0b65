// The world's render: the layers from the bottom of the stack up, the
// on-screen messages and the cursor over them, then the frame is presented.
// A layer may ask for one tick right after it is drawn, so that what the rest
// of the frame shows is already advanced.

#include <cstddef>

#include "core/diag/HiResTimer.h"
#include "core/diag/Profiler.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/time/Time.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"

namespace {

constexpr const char* kRenderSection = "GameWorld:Render";
constexpr uint32_t kRenderCategory = 4;
// Counter readings kept for the frame rate.
constexpr size_t kFrameHistory = 10;

// The topmost drawn layer that clears the whole screen: what the layers
// below it would draw is cleared away, so the pass starts there.
size_t FirstVisibleLayer(const LayerStack& layers) {
  for (size_t i = layers.size(); i-- > 0;) {
    CGameActionLayer* layer = layers[i];
    if (!layer->IsDead() && layer->IsEnabled() && layer->HidesLowerLayers()) return i;
  }
  return 0;
}

}  // namespace

bool CGameWorld::Render(CRenderContext* context, float seconds) {
  CProfiler& profiler = GetProfiler();
  profiler.BeginSection(kRenderSection, kRenderCategory);
  m_RenderTime = 0.0f;
  m_TickTime = 0.0f;
  CHiResTimer::ResetCalibration();
  CHiResTimer timer;
  timer.Start();

  CSurfaceLock* lockWord = nullptr;
  bool ticked = false;
  size_t index = FirstVisibleLayer(m_Layers);
  while (index < m_Layers.size()) {
    CGameActionLayer* layer = m_Layers[index];
    if (!layer->IsDead() && layer->IsEnabled()) layer->Render(context, &lockWord);
    size_t next = index + 1;
    if (m_TickRequested != 0) {
      // The tick's own time is not render time.
      m_RenderTime += static_cast<float>(timer.Elapsed());
      if (seconds > 0.0f) {
        Tick(seconds);
        ticked = true;
      }
      m_TickRequested = 0;
      timer.Start();
      // The tick may have added or removed layers below this one; the frame
      // goes on above it, so that no layer is drawn twice or left out.
      if (index >= m_Layers.size() || m_Layers[index] != layer) {
        next = index;
        for (size_t i = 0; i < m_Layers.size(); ++i) {
          if (m_Layers[i] == layer) {
            next = i + 1;
            break;
          }
        }
      }
    }
    index = next;
  }

  RenderOverlay(context, &lockWord);
  if (m_Cursor != nullptr) DrawCursor(context, &lockWord);
  CD3DRasterizer* renderer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;
  if (renderer != nullptr && renderer->GetSurfaceLock()->m_Pixels != nullptr) {
    lockWord = nullptr;
    renderer->UnlockBackBuffer();
  }
  if (renderer != nullptr) renderer->Present();
  m_RenderTime += static_cast<float>(timer.Elapsed());

  if (m_FrameTimes.capacity() < kFrameHistory + 1) m_FrameTimes.reserve(kFrameHistory + 1);
  m_FrameTimes.push_back(plat::time::QueryCounter());
  if (m_FrameTimes.size() > kFrameHistory) m_FrameTimes.erase(m_FrameTimes.begin());
  profiler.EndSection(kRenderSection, kRenderCategory);
  return ticked;
}

void CGameWorld::DrawCursor(CRenderContext* context, CSurfaceLock** lockWord) {
  if (m_Cursor != nullptr && m_Cursor->IsActive())
    m_Cursor->Draw(context, true, lockWord != nullptr ? *lockWord : nullptr);
}

void CGameWorld::RenderOverlay(CRenderContext* context, CSurfaceLock** lockWord) {
  CSessionManager* session = GetSessionManager();
  CMessageManager* messages = session != nullptr ? session->GetMessageManager() : nullptr;
  if (messages != nullptr) messages->Render(context, lockWord);
}
