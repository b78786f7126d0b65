#pragma once
// An environment's lights. The list owns them and keeps them in an order that
// realises the priority group: a grouped light stands before the first light
// of lower priority, so the grouped ones run in descending priority. Queries
// come in two steps: choose the active lights for a region (GatherLightsAt),
// then evaluate them at a point (ComputeWeightsAt, then ComputeLighting in
// world space, or TransformToLocal and SumLightingAt in an object's frame).
// The level's list is reached through a source the framework registers.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/scene/LightListInterface.h"

class CCachedLightState;
class CLight;
class CSceneLight;
class CSpacialHeirarchy;
class CRenderContext;

// Raised by every AddLight or Clear of any list; lighting cached against a
// list compares it with the value it last saw. Each list's contents carry the
// value it had when they last changed.
uint32_t GetLightListGeneration();
// True while some live list's contents still carry the generation.
bool IsLightListGenerationCurrent(uint32_t generation);

class CLightList : public CLightListInterface {
 public:
  // occluders: the spatial hierarchy lights are registered in and shadow
  // rays are traced through (null: neither).
  explicit CLightList(CSpacialHeirarchy* occluders = nullptr);
  ~CLightList() override;
  CLightList(const CLightList&) = delete;
  CLightList& operator=(const CLightList&) = delete;

  // Takes the light: its colour is scaled by m_ColorScale, it goes to its
  // place in the list order, and into the hierarchy when there is one.
  void AddLight(std::unique_ptr<CSceneLight> light) override;
  // Deletes every light (each leaves the hierarchy as it dies).
  void Clear();

  // Active := the lights whose boxes meet the box (touching counts) and
  // whose flags hold every bit of mask; of the priority group only the
  // highest priority met. Every gathered light's weight is reset to 1.
  void GatherLightsAt(const CBox& box, uint32_t mask);
  // Every active light's weight at the point, shadow rays included.
  void ComputeWeightsAt(const C3DVector* point, bool highQuality, uint32_t rayFilter);
  // The sum of the active lights' contributions, in world space, with the
  // weights they have.
  C3DVector& ComputeLighting(C3DVector& out, const C3DVector* normal, const C3DVector* point);
  // Each active record's transform := its light's world frame in the frame.
  void TransformToLocal(const COrientation& frame);
  // As ComputeLighting, with the normal and point in the frame last given
  // to TransformToLocal.
  C3DVector& SumLightingAt(C3DVector& out, const C3DVector* normal, const C3DVector* point);
  // Refreshes an instance's cached lighting at the point and time (see
  // CachedLightState.h); true when the instance's lighting changed. After a
  // refresh Active holds the lights gathered at the point.
  bool UpdateCachedLighting(CCachedLightState& state, const C3DVector* point, float time, uint32_t rayFilter,
                            uint32_t mask) override;
  // Active := the records of the cache's entries, each light given its
  // entry's weight; entries beyond the records are passed over.
  void ActivateFromCache(const CCachedLightState& state) override;
  // Appends each of the records (an instance's own lights) to Active.
  void ActivateRecords(std::vector<CLightRecord>& records) override;
  // Draws every light's debug wires.
  void DebugDraw(CRenderContext* context);

  uint32_t GetNumLights() const { return uint32_t(m_Records.size()); }
  // The generation of the list's present contents.
  uint32_t GetGeneration() const { return m_Generation; }
  const std::vector<CLightRecord>& GetRecords() const { return m_Records; }
  const std::vector<CLightRecord*>& GetActive() const { return m_Active; }

  CSpacialHeirarchy* m_Occluders = nullptr;
  float m_ColorScale[3] = {1.0f, 1.0f, 1.0f};

 private:
  void NextGeneration();

  uint32_t m_Generation = 0;
  std::vector<CLightRecord> m_Records;
  std::vector<CLightRecord*> m_Active;
  // The lights of m_Records, in the order they were added.
  std::vector<std::unique_ptr<CSceneLight>> m_Owned;
};

// The world's light list (null without a current level), through the scene
// host's source (SceneHost.h).
using WorldLightListSource = CLightList* (*)();
WorldLightListSource GetWorldLightListSource();
CLightList* GetWorldLightList();
