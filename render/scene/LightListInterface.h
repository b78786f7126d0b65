#pragma once
// What a mesh instance asks of a level's light list, and the record in which
// a list, or an instance for its own local lights, keeps a light.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"

class CLight;
class CSceneLight;
struct CInstanceLightState;

// A light and its transform in the frame of the object being lit (the
// identity when the record is made; written by CLightList::TransformToLocal).
struct CLightRecord {
  CLight* m_pLight = nullptr;
  COrientation m_Transform;
};
using InstanceLight = CLightRecord;

// No limit on the lights gathered for one instance.
inline constexpr uint32_t kNoLightLimit = 0;

class CLightListInterface {
 public:
  virtual ~CLightListInterface() = default;
  // The light takes part in the level's lighting; the list owns it.
  virtual void AddLight(std::unique_ptr<CSceneLight> light) = 0;
  // Fills the light state with the lights that reach the point at the time,
  // at most limit of them (kNoLightLimit: all).
  virtual void GatherLights(CInstanceLightState& state, const C3DVector& point, float time, uint32_t limit,
                            uint32_t flag) = 0;
  // Refresh the values of the gathered lights.
  virtual void UpdateLightState(CInstanceLightState& state) = 0;
  virtual void UpdateInstanceLights(std::vector<InstanceLight>& lights) = 0;
};
