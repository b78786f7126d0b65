#pragma once
// An environment's lights: the records it owns, the active subset that a
// gather leaves (the lights that reach a box and carry the asked flag bits)
// and the summed lighting of the active lights at a surface point. The
// terrain lights its patches and bakes its lightmaps through it; the world's
// list is reached through a source the framework registers.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "render/scene/LightListInterface.h"

class CLight;
class COctree;

class CLightList : public CLightListInterface {
 public:
  explicit CLightList(COctree* octree = nullptr);
  ~CLightList();
  CLightList(const CLightList&) = delete;
  CLightList& operator=(const CLightList&) = delete;

  // The light takes part in the environment's lighting (the list keeps it).
  CLight* AddLight(std::unique_ptr<CLight> light);
  // A light a mesh describes.
  void AddLight(std::unique_ptr<CSceneLight> light) override;
  // The state keeps the lights whose bounds hold the point and whose flags
  // hold every bit of the flag word, in the list's order, at most limit of
  // them. The lights keep their own values, so a state has nothing to
  // refresh: no per-light intensities are cached yet.
  void GatherLights(CInstanceLightState& state, const C3DVector& point, float time, uint32_t limit,
                    uint32_t flag) override;
  void UpdateLightState(CInstanceLightState&) override {}
  void UpdateInstanceLights(std::vector<InstanceLight>&) override {}
  // Empties the list, then adds an ambient and a directional light (the
  // directional one casts ground shadows).
  void AddDefaultLights();
  uint32_t GetNumLights() const { return uint32_t(m_Lights.size()); }
  const std::vector<CLight*>& GetLights() const { return m_Lights; }

  // The active list becomes the lights whose bounds meet the box and whose
  // flags hold every bit of the mask.
  void GatherLightsAt(const CBox& box, uint32_t mask);
  const std::vector<CLight*>& GetActiveLights() const { return m_Active; }
  // Brings the active lights' frames up to date. The lights here keep their
  // world frames current, so there is nothing to refresh.
  void UpdateTransforms(const C3DVector& point, uint32_t flags, uint32_t limit) const;
  // The summed red, green and blue of the active lights at the point with
  // that surface normal.
  void SumLightingAt(float out[3], const C3DVector& normal, const C3DVector& position) const;

  COctree* m_Octree = nullptr;
  float m_ColorMultiplier[3] = {1.0f, 1.0f, 1.0f};

 private:
  // Every light in the order added; the two owning lists keep them (a scene
  // light is deleted as what it is).
  std::vector<CLight*> m_Lights;
  std::vector<std::unique_ptr<CLight>> m_PlainLights;
  std::vector<std::unique_ptr<CSceneLight>> m_SceneLights;
  std::vector<CLight*> m_Active;
};

// The strength of one light at a surface point (before its colour): the
// ambient light's intensity; for the others the cosine between the normal
// and the way to the light, and for point and spot lights a fall-off to 0 at
// their range (no range: no fall-off).
float GetLightIntensityAt(const CLight& light, const C3DVector& point, const C3DVector& normal);

// The world's light list (null without a current level), through the source
// registered at start-up.
using WorldLightListSource = CLightList* (*)();
void SetWorldLightListSource(WorldLightListSource source);
WorldLightListSource GetWorldLightListSource();
CLightList* GetWorldLightList();
