// The light list's side of an instance's cached lighting: refreshing the
// cache and restoring the active lights from it.

#include <algorithm>

#include "render/device/Light.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/LightList.h"
#include "render/scene/SceneLight.h"

namespace {

// Entries look for a light that moved in the list this many records either
// way; an insertion moves the later lights up by one.
constexpr int32_t kReindexWindow = 4;
constexpr float kStillDistanceSquared = 0.01f;

bool IsMadeSince(const std::vector<std::unique_ptr<CLightShadowState>>& entries, size_t first,
                 const CLightShadowState* entry) {
  for (size_t i = first; i < entries.size(); ++i)
    if (entries[i].get() == entry) return true;
  return false;
}

}  // namespace

bool CLightList::UpdateCachedLighting(CCachedLightState& state, const C3DVector* point, float time,
                                      uint32_t rayFilter, uint32_t mask) {
  if (point == nullptr) return false;
  const uint32_t generation = GetLightListGeneration();
  // The lights the entries point at are this list's as it is now.
  state.m_ListGeneration = m_Generation;
  const bool sameGeneration = state.m_Generation == generation;
  if (sameGeneration && state.m_LastTime == time) return false;
  bool anyFading = false;
  bool movedLittle = false;
  if (sameGeneration) {
    for (const auto& entry : state.m_Entries) anyFading = anyFading || entry->m_Fading;
    const C3DVector d = *point - state.m_SamplePoint;
    movedLittle = d.Dot(d) < kStillDistanceSquared;
  } else {
    state.m_Generation = generation;
  }
  const float step = state.m_FadeRate > 0.0f ? (time - state.m_LastTime) * state.m_FadeRate : 1.0f;
  state.m_LastTime = time;
  if (!anyFading && movedLittle) return false;

  state.m_SamplePoint = *point;
  bool changed = false;
  GatherLightsAt(CBox(*point, *point), mask);
  auto& entries = state.m_Entries;
  auto entryOf = [&entries](const CLight* light) -> CLightShadowState* {
    for (const auto& entry : entries)
      if (entry->m_pLight == light) return entry.get();
    return nullptr;
  };
  // Entries from here on were made by this update; those weighed as they
  // were made are not weighed again below (a shadow ray each).
  size_t firstNew = entries.size();

  // Lights that newly reach the point: an ambient light fades in, any other
  // takes its weight at once.
  for (CLightRecord* record : m_Active) {
    CLight* light = record->m_pLight;
    if (entryOf(light) != nullptr) continue;
    auto entry = std::make_unique<CLightShadowState>();
    entry->m_LightIndex = uint32_t(record - m_Records.data());
    entry->m_pLight = light;
    entry->m_Seen = true;
    if (light->m_Type == kLightAmbient) {
      entry->m_Fading = true;
      entry->m_Weight = 0.0f;
    } else {
      light->RefreshWorld();
      entry->m_Weight = light->ComputeWeight(*point, m_Occluders, &light->m_World, false, rayFilter);
      changed = true;
    }
    entries.push_back(std::move(entry));
  }

  // Lights added to the list since move the later records: find each
  // entry's light near its old index, either way.
  const int32_t count = int32_t(m_Records.size());
  for (size_t i = 0; i < entries.size();) {
    CLightShadowState& entry = *entries[i];
    entry.m_Seen = false;
    bool found =
        entry.m_LightIndex < uint32_t(count) && m_Records[entry.m_LightIndex].m_pLight == entry.m_pLight;
    if (!found && entry.m_pLight != nullptr && count > 0) {
      const int32_t index = int32_t(std::min<uint32_t>(entry.m_LightIndex, uint32_t(count)));
      const int32_t low = std::max(index - kReindexWindow, 0);
      const int32_t high = std::min(index + kReindexWindow, count - 1);
      for (int32_t r = low; r <= high && !found; ++r) {
        if (m_Records[r].m_pLight != entry.m_pLight) continue;
        entry.m_LightIndex = uint32_t(r);
        found = true;
      }
    }
    if (found) {
      ++i;
      continue;
    }
    if (entry.m_Weight != 0.0f) changed = true;
    entries.erase(entries.begin() + std::ptrdiff_t(i));
    if (i < firstNew) --firstNew;
  }

  // Refresh the weights of the gathered lights towards their targets.
  for (CLightRecord* record : m_Active) {
    CLight* light = record->m_pLight;
    CLightShadowState* entry = entryOf(light);
    if (entry == nullptr) continue;
    entry->m_Seen = true;
    if (light->m_Type != kLightAmbient && IsMadeSince(entries, firstNew, entry)) continue;
    const bool dynamic = (light->m_LightFlags & kLightFlagLightmapped) == 0;
    if (movedLittle && !entry->m_Fading && !dynamic) continue;
    const float old = entry->m_Weight;
    light->RefreshWorld();
    const float target = light->ComputeWeight(*point, m_Occluders, &light->m_World, false, rayFilter);
    if (target > old) entry->m_Weight = std::min(old + step, target);
    if (target < old) entry->m_Weight = std::max(old - step, target);
    entry->m_Fading = entry->m_Weight != target;
    if (dynamic || entry->m_Weight != old) changed = true;
    if (!movedLittle && (light->m_Type == kLightPoint || light->m_Type == kLightSpot)) changed = true;
  }

  // Lights that no longer reach the point fade out and are dropped at 0.
  // Such an entry counts as fading, so that a still instance keeps fading
  // it out instead of keeping part of a light that has gone.
  for (size_t i = 0; i < entries.size();) {
    CLightShadowState& entry = *entries[i];
    if (entry.m_Seen) {
      ++i;
      continue;
    }
    changed = true;
    entry.m_Fading = true;
    entry.m_Weight -= step;
    if (entry.m_Weight <= 0.0f)
      entries.erase(entries.begin() + std::ptrdiff_t(i));
    else
      ++i;
  }
  return changed;
}

void CLightList::ActivateFromCache(const CCachedLightState& state) {
  m_Active.clear();
  for (const auto& entry : state.m_Entries) {
    if (entry->m_LightIndex >= m_Records.size()) continue;
    CLightRecord& record = m_Records[entry->m_LightIndex];
    record.m_pLight->m_Weight = entry->m_Weight;
    m_Active.push_back(&record);
  }
}
