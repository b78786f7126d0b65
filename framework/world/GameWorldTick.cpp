// The world's tick and render as far as the world needs them to run: the
// layer pass, the object table's ticks and removals, and the frame's
// rendering order. The profiler sections, the section timer, the world's own
// keys and the status line come with the tick-and-render issue.

#include <vector>

#include "core/diag/DebugLog.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/input/InputMan.h"
#include "framework/input/UIInputEvent.h"
#include "framework/level/GameLevel.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameActionLayer.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "net/SessionManager.h"
#include "platform/time/Time.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "sound/SoundMan.h"
#include "units/AIManager.h"

namespace {

// A counter frequency of zero gives 0 instead of a division by zero. At a frequency of 10,000,000,
// a difference of 50,000 counts gives 0.005 seconds.
double SecondsSince(uint64_t start) {
  uint64_t frequency = plat::time::QueryCounterFrequency();
  if (frequency == 0) return 0.0;
  return static_cast<double>(plat::time::QueryCounter() - start) / static_cast<double>(frequency);
}

}  // namespace

// Runs one step of the world: cursor, network, input and AI first, then the layers, the world's
// own input, the objects and PostTick. Render calls it between two layers when a tick was
// requested, so it can run in the middle of a frame.
bool CGameWorld::Tick(float seconds) {
  if (m_AIManager == nullptr) {
    m_AIManager = new CAIManager();
    RegisterAIScripts();
  }
  m_TickTime = 0.0f;
  uint64_t start = plat::time::QueryCounter();
  UpdateCursor();
  m_TickLength = seconds;
  // A step of zero keeps the former rate; a step of 0.05 gives 20 ticks a second.
  m_TickRate = seconds > 0.0f ? 1.0f / seconds : m_TickRate;
  UpdateNetwork(seconds);
  if (m_InputMan != nullptr) m_InputMan->Update(seconds);
  m_AIManager->Tick(seconds);

  std::vector<UIInputEvent> events;
  if (m_InputMan != nullptr) m_InputMan->GetEvents(events);
  for (const UIInputEvent& event : events) MatchAccessCodes(event);
  TickLayers(events, seconds);
  for (const UIInputEvent& event : events) HandleInput(event);

  // Ids are taken first: an object's tick may add objects to the table.
  std::vector<ObjectId> ids;
  ids.reserve(m_Objects.size());
  for (const auto& entry : m_Objects) ids.push_back(entry.first);
  // Each id is looked up again because an earlier object's tick may have removed it. Objects added
  // during the loop are not ticked by it. An object marked dead before its turn is removed in this
  // pass, one marked after its turn in the next tick's.
  for (ObjectId id : ids) {
    CGameObject* object = LookupTable(id);
    if (object == nullptr) continue;
    if (object->IsDead()) {
      // The message is built before RemoveObject because it needs the object's id and name. When
      // no message can be allocated, the object is removed all the same.
      if ((m_NetworkMode & kNetworkHost) != 0 && object->HasFlags(ObjectFlags::ReplicateDestroy)) {
        if (ObjectMessage* message = AllocMessage(sizeof(ObjectMessage))) {
          message->m_Size = sizeof(ObjectMessage);
          message->m_Target = object->GetId();
          message->m_Kind = kMsgDestroy;
          SendMessage(kTargetAllPeers, message, true, true);
          DebugPrintf("GameWorld: Destroy Message Sent for Object ID=%d, %s\n",
                      static_cast<int>(object->GetId()), object->GetName());
        }
      }
      RemoveObject(id);
    } else {
      object->Tick(seconds);
    }
  }

  // PostTick comes before the total is advanced, so the sound manager gets the game time without
  // this step.
  PostTick(seconds);
  if (m_InputMan != nullptr) m_InputMan->ClearEvents();
  m_TickTime = static_cast<float>(SecondsSince(start));
  ++m_TickCount;
  m_TotalGameTime += seconds;
  m_FirstTickPending = 0;
  return true;
}

bool CGameWorld::Render(CRenderContext* context, float seconds) {
  m_RenderTime = 0.0f;
  m_TickTime = 0.0f;
  uint64_t start = plat::time::QueryCounter();
  CSurfaceLock* lockWord = nullptr;
  bool ticked = false;
  // The loop goes by index and reads the size each round, since a tick run inside it may change
  // the layer stack and would invalidate iterators.
  for (size_t i = 0; i < m_Layers.size(); ++i) {
    CGameActionLayer* layer = m_Layers[i];
    if (!layer->IsDead() && layer->IsEnabled()) layer->Render(context, &lockWord);
    if (m_TickRequested != 0) {
      // The time so far is added here and the start taken anew below, which keeps the tick's
      // duration out of m_RenderTime. With a step of zero or less the request is dropped without a
      // tick.
      m_RenderTime += static_cast<float>(SecondsSince(start));
      if (seconds > 0.0f) {
        Tick(seconds);
        ticked = true;
      }
      m_TickRequested = 0;
      start = plat::time::QueryCounter();
    }
  }
  RenderOverlay(context, &lockWord);
  if (m_Cursor != nullptr) DrawCursor(context, &lockWord);
  CD3DRasterizer* renderer = context != nullptr ? context->m_Rasterizer : nullptr;
  // Layers may leave the back buffer locked for the next one, so it is unlocked here, after the
  // last drawing and before Present.
  if (renderer != nullptr && renderer->GetSurfaceLock()->m_Pixels != nullptr) {
    lockWord = nullptr;
    renderer->UnlockBackBuffer();
  }
  if (renderer != nullptr) renderer->Present();
  m_RenderTime += static_cast<float>(SecondsSince(start));
  m_FrameTimes.push_back(plat::time::QueryCounter());
  if (m_FrameTimes.size() > 10) m_FrameTimes.pop_front();
  return ticked;
}

void CGameWorld::HandleInput(const UIInputEvent&) {}

void CGameWorld::UpdateCursor() {
  if (m_Cursor != nullptr) m_Cursor->Update();
}

void CGameWorld::PostTick(float seconds) {
  if (m_SoundMan != nullptr) {
    CCamera* listener = m_RenderContext != nullptr ? m_RenderContext->m_CurrentCamera : nullptr;
    m_SoundMan->Tick(seconds, listener, m_TotalGameTime);
  }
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
