// The fire's drawing: its particle systems, or for debugging the node view,
// a wire sphere per hot node coloured by how close it is to burning.

#include "fire/FireView.h"

#include <algorithm>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchGridQueries.h"

namespace {

bool s_Toggle = false;
// Far enough in the past that the first key press passes the one-second test in Render, even at
// game time 0.
double s_ToggleTime = -1e30;

// Each channel is clamped before packing, so a heat ratio outside 0..1 saturates instead of
// spilling into its neighbour; 0.5 becomes 127. Alpha is fixed at 255.
uint32_t Argb(float r, float g, float b) {
  auto channel = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
  return 0xFF000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

}  // namespace

bool GetFireViewToggle() {
  return s_Toggle;
}

void SetFireViewToggle(bool on, double time) {
  s_Toggle = on;
  s_ToggleTime = time;
}

void CFireMatrix::Render(CRenderContext* context) {
  CGameWorld* world = GetGameWorld();
  const double now = world != nullptr ? world->GetTotalGameTime() : 0.0;
  // The keys stay down over many frames and all fires share the toggle, so a second of game time
  // must pass after a change; otherwise each Render call would flip it back.
  if (DebugSwitches::EngineDiagnostics && now - s_ToggleTime > 1.0 &&
      plat::input::IsKeyHeld(plat::input::VK_CONTROL) && plat::input::IsKeyHeld(plat::input::VK_SHIFT) &&
      plat::input::IsKeyHeld('P')) {
    SetFireViewToggle(!s_Toggle, now);
  }

  if (!m_DebugDisplay && !s_Toggle) {
    for (auto& profile : m_Profiles) {
      if (profile->m_ParticleSystem) profile->m_ParticleSystem->Render(context);
    }
    return;
  }
  if (context == nullptr) return;

  const float r = m_Constants->Node.NodeResolution * 0.5f;
  uint32_t walked = 0, burning = 0;
  for (FireNode* node = m_ActiveHead; node != nullptr; node = node->m_Next) {
    ++walked;
    // Ambient 20, heat 300 and retardant 50 give 270.
    const float absolute = m_AmbientTemperature + node->m_Heat - node->m_Retardant;
    uint32_t colour;
    if (node->m_Intensity > 0.0f) {
      ++burning;
      // Red at MinCombustionHeat, turning yellow as the excess times m_InverseHeatRange nears 1.
      colour = Argb(1.0f, (absolute - m_Constants->Burn.MinCombustionHeat) * m_InverseHeatRange, 0.0f);
    } else if (node->m_Heat > 0.0f) {
      const FuelHeatRecord& fuel = GetFuelHeat(node->m_FuelType);
      // Brightness is the share of the ignition heat reached, 150 of 300 giving 0.5; without an
      // ignition heat it stays black. Red marks fuel with m_MaxFuel above zero, grey the rest.
      const float v = fuel.m_IgnitionHeat > 0.0f ? absolute / fuel.m_IgnitionHeat : 0.0f;
      colour = fuel.m_MaxFuel > 0.0f ? Argb(v, 0.0f, 0.0f) : Argb(v, v, v);
    } else {
      // Unheated nodes are counted but not drawn, so retardant on them is not shown either.
      continue;
    }
    COrientation frame;
    frame.SetIdentity();
    frame.position = node->m_Position;
    frame.position.z += node->m_FuelDepth;
    DrawWireSphere(*context, frame, r, colour);
    context->DrawLine3D(frame.position, node->m_Position, colour);
    if (node->m_Retardant > 0.0f) {
      const float f = GetRetardantFraction(node);
      DrawWireSphere(*context, frame, r * 0.75f, Argb(0.0f, f, f));
    }
  }
  // The count from walking the list is printed beside m_ActiveCount, so a mismatch between the two
  // shows.
  DebugPrintf("NumActiveNodes: %d(%d), NumBurning: %d\n", int(walked), int(m_ActiveCount), int(burning));

  const CCamera* camera = world != nullptr ? world->GetCurrentCamera() : nullptr;
  CWindController* weather = GetWeather();
  if (camera == nullptr || m_Terrain == nullptr) return;
  const C3DVector from = camera->m_Orientation.position;
  RayInfo ray(from, from + camera->m_Orientation.rows[0] * 1000.0f);
  if (!PatchGridRayCast(m_Terrain, ray, 0, 5)) return;
  C3DVector wind = weather != nullptr ? weather->GetWindVector() : C3DVector();
  DrawArrow(*context, ray.hit.point + C3DVector(0.0f, 0.0f, 10.0f), wind, 10.0f, 0xFF00FF00u);
}
