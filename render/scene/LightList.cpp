#include "render/scene/LightList.h"

#include <algorithm>
#include <cmath>

#include "render/device/Light.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneLight.h"

namespace {
WorldLightListSource s_WorldLightListSource = nullptr;

bool BoxesMeet(const CBox& a, const CBox& b) {
  for (int i = 0; i < 3; ++i)
    if (a.max[i] < b.min[i] || b.max[i] < a.min[i]) return false;
  return true;
}
}  // namespace

CLightList::CLightList(COctree* octree) : m_Octree(octree) {}

CLightList::~CLightList() = default;

CLight* CLightList::AddLight(std::unique_ptr<CLight> light) {
  if (!light) return nullptr;
  m_Lights.push_back(light.get());
  m_PlainLights.push_back(std::move(light));
  return m_Lights.back();
}

void CLightList::AddLight(std::unique_ptr<CSceneLight> light) {
  if (!light) return;
  m_Lights.push_back(light.get());
  m_SceneLights.push_back(std::move(light));
}

void CLightList::AddDefaultLights() {
  m_Lights.clear();
  m_PlainLights.clear();
  m_SceneLights.clear();
  m_Active.clear();
  auto ambient = std::make_unique<CLight>();
  ambient->m_Kind = kLightAmbient;
  ambient->m_Color[0] = 0.30f;
  ambient->m_Color[1] = 0.31f;
  ambient->m_Color[2] = 0.34f;
  AddLight(std::move(ambient));
  // A sun from the south-west, about 55 degrees high: slopes facing it are
  // bright, the far sides of the hills fall to the ambient light, and no
  // surface is lit past white.
  auto sun = std::make_unique<CLight>();
  sun->m_Kind = kLightDirectional;
  sun->m_Flags = kLightFlagLights | kLightFlagShadows;
  sun->m_Color[0] = 0.66f;
  sun->m_Color[1] = 0.63f;
  sun->m_Color[2] = 0.56f;
  sun->m_World.SetIdentity();
  C3DVector direction(0.45f, 0.35f, -0.82f);
  direction.Normalize();
  sun->m_World.LookAt(direction, true);
  AddLight(std::move(sun));
}

void CLightList::GatherLightsAt(const CBox& box, uint32_t mask) {
  m_Active.clear();
  for (CLight* light : m_Lights)
    if ((light->m_Flags & mask) == mask && BoxesMeet(light->m_Bounds, box)) m_Active.push_back(light);
}

void CLightList::GatherLights(CInstanceLightState& state, const C3DVector& point, float, uint32_t limit,
                              uint32_t flag) {
  state.m_Lights.clear();
  for (CLight* light : m_Lights) {
    if (limit != kNoLightLimit && state.m_Lights.size() >= limit) break;
    if ((light->m_Flags & flag) == flag && BoxesMeet(light->m_Bounds, CBox(point, point)))
      state.m_Lights.push_back(light);
  }
}

void CLightList::UpdateTransforms(const C3DVector&, uint32_t, uint32_t) const {}

void CLightList::SumLightingAt(float out[3], const C3DVector& normal, const C3DVector& position) const {
  out[0] = out[1] = out[2] = 0.0f;
  for (const CLight* light : m_Active) {
    const float value = GetLightIntensityAt(*light, position, normal);
    for (int i = 0; i < 3; ++i) out[i] += light->m_Color[i] * value;
  }
}

float GetLightIntensityAt(const CLight& light, const C3DVector& point, const C3DVector& normal) {
  switch (light.m_Kind) {
    case kLightAmbient:
      return light.m_Intensity;
    case kLightDirectional: {
      const C3DVector& direction = light.m_World.rows[0];
      return light.m_Intensity * std::max(0.0f, -normal.Dot(direction));
    }
    case kLightPoint:
    case kLightSpot: {
      C3DVector toLight = light.m_World.position - point;
      const float distance = toLight.Length();
      if (light.m_Range > 0.0f && distance >= light.m_Range) return 0.0f;
      const float fade = light.m_Range > 0.0f ? 1.0f - distance / light.m_Range : 1.0f;
      if (!(distance > 0.0f)) return light.m_Intensity * fade;
      toLight = toLight * (1.0f / distance);
      return light.m_Intensity * fade * std::max(0.0f, normal.Dot(toLight));
    }
    default:
      return 0.0f;
  }
}

void SetWorldLightListSource(WorldLightListSource source) {
  s_WorldLightListSource = source;
}

WorldLightListSource GetWorldLightListSource() {
  return s_WorldLightListSource;
}

CLightList* GetWorldLightList() {
  return s_WorldLightListSource != nullptr ? s_WorldLightListSource() : nullptr;
}
