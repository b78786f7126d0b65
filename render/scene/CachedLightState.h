#pragma once
// A lit mesh instance's memory of the level's lights: where it last sampled
// them, when, and one entry per light that reaches it with that light's
// smoothed weight. The light list refreshes it (CLightList::
// UpdateCachedLighting) so that lights switching on, off or into shadow fade
// instead of popping, and restores its active set from it
// (ActivateFromCache). Entries name their light by its index in the level's
// light list; both records travel with the instance's saved state.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/saveable/SaveableElement.h"

class CLight;
namespace bytefields {
class Cursor;
}

class CLightShadowState : public CSaveableElement {
 public:
  // Marker, base record, index, weight, fading and seen; reading leaves the
  // light null until PostLoad.
  bool Serialize(std::FILE* file, bool writing) override;
  // The light of record m_LightIndex of the world's light list, or null.
  void PostLoad() override;

  uint32_t m_LightIndex = 0;
  CLight* m_pLight = nullptr;
  float m_Weight = 0.0f;
  // The weight has not reached its target yet.
  bool m_Fading = false;
  // The light was gathered in the current update.
  bool m_Seen = false;
};

class CCachedLightState : public CSaveableElement {
 public:
  bool Serialize(std::FILE* file, bool writing) override;
  void PostLoad() override;

  // Every entry's light with the entry's weight, in entry order.
  void CollectLights(std::vector<CLight*>& out) const;

  // Weight change per second; 0: no smoothing.
  float m_FadeRate = 2.0f;
  C3DVector m_SamplePoint;
  float m_LastTime = -1.0f;
  std::vector<std::unique_ptr<CLightShadowState>> m_Entries;
  // The light-list generation seen at the last update (not saved).
  uint32_t m_Generation = 0xFFFFFFFFu;
  // The generation of the contents of the list the entries' lights were
  // found in at the last update (not saved).
  uint32_t m_ListGeneration = 0;
};

// Marker 0, a presence byte, then the state when there is one. Reading into
// an empty slot makes a state; reading an absent state empties the slot when
// deleteWhenAbsent.
bool SerializeLightStateSlot(std::unique_ptr<CCachedLightState>& slot, std::FILE* file, bool writing,
                             bool deleteWhenAbsent);
// The same slot record within a byte record (the ground cache's decorations).
void WriteLightStateSlot(std::unique_ptr<CCachedLightState>& slot, std::vector<uint8_t>& out);
// False when the record is damaged or runs past the bytes.
bool ReadLightStateSlot(std::unique_ptr<CCachedLightState>& slot, bytefields::Cursor& in, bool deleteWhenAbsent);
