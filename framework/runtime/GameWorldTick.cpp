// The world's tick: one step of game time for everything the world drives —
// network, input, AI, the typed access codes, the layer stack, the world's
// own keys, the current camera, the world's own objects and the sound.

#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/diag/Profiler.h"
#include "core/math/Camera.h"
#include "core/settings/Settings.h"
#include "core/diag/HiResTimer.h"
#include "framework/camera/GenericCam.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/input/InputMan.h"
#include "framework/input/UIInputEvent.h"
#include "framework/level/GameLevel.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/session/SessionManager.h"
#include "platform/debug/Debug.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/RenderContext.h"
#include "sound/SoundMan.h"
#include "ui/UIElement.h"

std::string StatusText;

namespace {

constexpr const char* kTickSection = "GameWorld:Tick";
constexpr uint32_t kTickCategory = 2;

// The bound control that pauses the world with Ctrl held (the key I by
// default).
constexpr int32_t kPauseControl = 9;
constexpr float kGammaStep = 0.1f;
constexpr float kMinGamma = 0.01f;
constexpr float kMaxGamma = 100.0f;

// The level's current camera takes the tick's events through its control
// interface; a camera type without one takes none.
template <class Camera>
void HandToCamera(Camera* camera, const UIInputEvent& event) {
  CControllableObject* controls = nullptr;
  if constexpr (std::is_base_of_v<CControllableObject, Camera>) {
    controls = camera;
  } else if constexpr (std::is_polymorphic_v<Camera>) {
    controls = dynamic_cast<CControllableObject*>(camera);
  }
  if (controls != nullptr) controls->HandleControlEvent(event);
}

}  // namespace

bool CGameWorld::Tick(float seconds) {
  CProfiler& profiler = GetProfiler();
  profiler.BeginSection(kTickSection, kTickCategory);
  if (!m_AIManagerMade) {
    m_AIManager = CreateAIManager();
    m_AIManagerMade = true;
    RegisterAIScripts();
  }

  m_TickTime = 0.0f;
  CHiResTimer::ResetCalibration();
  CHiResTimer timer;
  timer.Start();

  UpdateCursor();
  if (m_StatusTextTimer > 0.0f) {
    m_StatusTextTimer -= seconds;
  } else {
    StatusText.clear();
  }
  m_TickLength = seconds;
  // A zero-length tick keeps the last rate rather than an infinite one.
  if (seconds > 0.0f) m_TickRate = 1.0f / seconds;

  UpdateNetwork(seconds);
  if (m_InputMan != nullptr) m_InputMan->Update(seconds);
  if (m_AIManager != nullptr) m_AIManager->Tick(seconds);

  // A copy: layers mark events handled, and a layer's tick may queue more.
  // The buffer is the world's, kept from tick to tick.
  std::vector<UIInputEvent>& events = m_TickEvents;
  events.clear();
  if (m_InputMan != nullptr) m_InputMan->GetEvents(events);
  for (const UIInputEvent& event : events) MatchAccessCodes(event);
  // Widgets hovered long enough set the tooltip again during this tick.
  ClearTooltipText();
  TickLayers(events, seconds);
  for (const UIInputEvent& event : events) HandleInput(event);
  if (m_Level != nullptr) {
    // Asked again for each event: an event may switch cameras.
    for (const UIInputEvent& event : events) {
      if (m_Level == nullptr) break;
      HandToCamera(m_Level->GetCurrentCameraObject(), event);
    }
  }

  // The ids are taken first: a tick may add objects to the table or remove
  // others, and neither may disturb this walk.
  std::vector<ObjectId>& ids = m_TickIds;
  ids.clear();
  for (const auto& entry : m_Objects) ids.push_back(entry.first);
  for (ObjectId id : ids) {
    CGameObject* object = LookupTable(id);
    if (object == nullptr) continue;
    if (!object->IsDead()) {
      object->Tick(seconds);
      continue;
    }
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
  }

  PostTick(seconds);
  if (m_InputMan != nullptr) m_InputMan->ClearEvents();
  m_TickTime = static_cast<float>(timer.Elapsed());
  ++m_TickCount;
  m_TotalGameTime += seconds;
  profiler.EndSection(kTickSection, kTickCategory);
  m_FirstTickPending = 0;
  return true;
}

void CGameWorld::HandleInput(const UIInputEvent& event) {
  bool ctrl = (event.flags & kInputCtrl) != 0;
  if (event.control == 0 && ctrl) {
    const int key = event.keyCode;
    if (key != plat::input::VK_ADD && key != plat::input::VK_SUBTRACT) return;
    CSettings* settings = GetSettings();
    if (settings == nullptr) return;
    float gamma = settings->GetData().m_Gamma + (key == plat::input::VK_ADD ? kGammaStep : -kGammaStep);
    if (gamma < kMinGamma) gamma = kMinGamma;
    if (gamma > kMaxGamma) gamma = kMaxGamma;
    settings->GetData().m_Gamma = gamma;
    settings->Save();
    if (m_RenderContext != nullptr && m_RenderContext->GetRasterizer() != nullptr)
      m_RenderContext->GetRasterizer()->SetGamma(gamma);
    char line[64];
    std::snprintf(line, sizeof(line), "Setting Gamma to %f\n", static_cast<double>(gamma));
    CSessionManager* session = GetSessionManager();
    CMessageManager* messages = session != nullptr ? session->GetMessageManager() : nullptr;
    if (messages != nullptr) messages->AddMessage(line, 0);
    plat::debug::OutputDebugString(line);
    return;
  }
  if (event.control == kPauseControl && ctrl && DebugSwitches::CheatsEnabled &&
      !DebugSwitches::GameDiagnostics)
    m_Paused = m_Paused != 0 ? 0 : 1;
}

void CGameWorld::UpdateCursor() {
  if (m_Cursor != nullptr) m_Cursor->Update();
}

void CGameWorld::PostTick(float seconds) {
  if (m_SoundMan == nullptr) return;
  CCamera* listener = m_RenderContext != nullptr ? &m_RenderContext->m_Camera : nullptr;
  m_SoundMan->Tick(seconds, listener, m_TotalGameTime);
}
