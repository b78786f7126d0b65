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
class CCachedLightState;

// A light and its transform in the frame of the object being lit (the
// identity when the record is made; written by CLightList::TransformToLocal).
struct CLightRecord {
  CLight* m_pLight = nullptr;
  COrientation m_Transform;
};
using InstanceLight = CLightRecord;

class CLightListInterface {
 public:
  virtual ~CLightListInterface() = default;
  // The light takes part in the level's lighting; the list owns it.
  virtual void AddLight(std::unique_ptr<CSceneLight> light) = 0;
  // Refreshes an instance's cached lighting at the point and time; true when
  // the instance's lighting changed, so that it is lit again.
  virtual bool UpdateCachedLighting(CCachedLightState& state, const C3DVector* point, float time,
                                    uint32_t rayFilter, uint32_t mask) = 0;
  // The active lights := the cache's lights with the cache's weights.
  virtual void ActivateFromCache(const CCachedLightState& state) = 0;
  // Appends the records (an instance's own lights) to the active lights.
  virtual void ActivateRecords(std::vector<CLightRecord>& records) = 0;
};
