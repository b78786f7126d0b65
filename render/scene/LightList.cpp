/*
 * Keeps a scene's lights and sums their effect on a surface. GatherLightsAt picks the active
 * lights for a box, ComputeWeightsAt sets their weights for a point, and ComputeLighting adds up
 * their contributions, in that order. For work in an object's own frame, TransformToLocal fills
 * the active records and SumLightingAt reads them. Changes to the list take a new generation
 * number, by which cached lighting can tell that it is stale.
 */
#include "render/scene/LightList.h"

#include <algorithm>
#include <cfloat>
#include <utility>
#include <vector>

#include "core/spatial/SpacialHeirarchy.h"
#include "render/device/Light.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneLight.h"

namespace {

uint32_t s_LightListGeneration = 1;
// The generation of every live list's present contents. A list changing
// replaces its own entry only: lighting cached against one list stays valid
// while another (an editor's screen, say) gains or loses lights.
std::vector<uint32_t> s_CurrentGenerations;

// A now of 0 removes the entry by swapping it with the last, as order does not matter. An old
// value that is not found means a new list, whose number is appended.
void ReplaceCurrentGeneration(uint32_t old, uint32_t now) {
  for (uint32_t& g : s_CurrentGenerations)
    if (g == old) {
      if (now != 0)
        g = now;
      else
        std::swap(g, s_CurrentGenerations.back()), s_CurrentGenerations.pop_back();
      return;
    }
  if (now != 0) s_CurrentGenerations.push_back(now);
}

// Boxes that merely touch count as meeting.
bool BoxesMeet(const CBox& light, const CBox& box) {
  return light.min.x <= box.max.x && light.min.y <= box.max.y && light.min.z <= box.max.z &&
         light.max.x >= box.min.x && light.max.y >= box.min.y && light.max.z >= box.min.z;
}

}  // namespace

uint32_t GetLightListGeneration() {
  return s_LightListGeneration;
}

bool IsLightListGenerationCurrent(uint32_t generation) {
  return std::find(s_CurrentGenerations.begin(), s_CurrentGenerations.end(), generation) !=
         s_CurrentGenerations.end();
}

CLightList::CLightList(CSpacialHeirarchy* occluders) : m_Occluders(occluders) {
  NextGeneration();
}

CLightList::~CLightList() {
  Clear();
  // Clear has just registered a fresh generation, so the removal has to come after it.
  ReplaceCurrentGeneration(m_Generation, 0);
}

void CLightList::NextGeneration() {
  const uint32_t old = m_Generation;
  // The counter is shared by all lists, so two lists do not hold the same number. It starts at 1
  // and is raised first, making 2 the first one handed out.
  m_Generation = ++s_LightListGeneration;
  ReplaceCurrentGeneration(old, m_Generation);
}

void CLightList::AddLight(std::unique_ptr<CSceneLight> light) {
  if (!light) return;
  NextGeneration();
  // The scale is baked into the light's own colour here, so a later change of m_ColorScale does
  // not reach lights already added.
  for (int i = 0; i < 3; ++i) light->m_Color[i] *= m_ColorScale[i];
  CLightRecord record;
  record.m_pLight = light.get();
  record.m_Transform.SetIdentity();
  auto place = m_Records.end();
  if ((light->m_LightFlags & kLightFlagPriorityGroup) != 0) {
    // Grouped lights go before the first record of lower priority: adding 4 to 5, 3 gives 5, 4, 3.
    // An equal priority goes after those present, and lights outside the group go to the end.
    for (auto it = m_Records.begin(); it != m_Records.end(); ++it)
      if (it->m_pLight->m_Priority < light->m_Priority) {
        place = it;
        break;
      }
  }
  // Inserting may move the records: the active pointers would dangle.
  m_Active.clear();
  m_Records.insert(place, record);
  if (m_Occluders != nullptr)
    m_Occluders->Add(light.get(), (light->m_LightFlags & kLightFlagLightmapped) == 0);
  m_Owned.push_back(std::move(light));
}

void CLightList::Clear() {
  // Cached lighting that points at these lights must look them up again.
  NextGeneration();
  // Active pointers refer to records and records to lights, so they are emptied before the lights
  // are destroyed.
  m_Active.clear();
  m_Records.clear();
  // Each light leaves the hierarchy it was added to before it goes: the
  // global hierarchy its own destructor would use need not be that one.
  for (const std::unique_ptr<CSceneLight>& light : m_Owned) {
    CBoundedObject* bounded = light.get();
    if (m_Occluders != nullptr && (bounded->GetFlags() & kBoundedRegistered) != 0) m_Occluders->Remove(bounded);
  }
  m_Owned.clear();
}

void CLightList::GatherLightsAt(const CBox& box, uint32_t mask) {
  float best = -FLT_MAX;
  m_Active.clear();
  for (CLightRecord& record : m_Records) {
    CLight* light = record.m_pLight;
    if (!BoxesMeet(light->m_Bounds, box) || (light->m_LightFlags & mask) != mask) continue;
    if ((light->m_LightFlags & kLightFlagPriorityGroup) != 0) {
      // Records run from high to low priority within the group, so the first one that meets the
      // box sets the bar: of 5, 5, 3 both fives are taken and the 3 is skipped. Lights outside the
      // group ignore the bar.
      if (light->m_Priority < best) continue;
      best = light->m_Priority;
    }
    // Full weight stands until ComputeWeightsAt replaces it, so lighting can also be summed
    // without that step.
    light->m_Weight = 1.0f;
    m_Active.push_back(&record);
  }
}

void CLightList::ComputeWeightsAt(const C3DVector* point, bool highQuality, uint32_t rayFilter) {
  for (CLightRecord* record : m_Active) {
    CLight* light = record->m_pLight;
    // The world transform must be current before its address is passed on.
    light->RefreshWorld();
    light->ComputeWeight(*point, m_Occluders, &light->m_World, highQuality, rayFilter);
  }
}

C3DVector& CLightList::ComputeLighting(C3DVector& out, const C3DVector* normal, const C3DVector* point) {
  out.Set(0.0f, 0.0f, 0.0f);
  C3DVector contribution;
  for (CLightRecord* record : m_Active) {
    CLight* light = record->m_pLight;
    light->RefreshWorld();
    out += light->GetContribution(contribution, normal, point, &light->m_World);
  }
  return out;
}

// Reads m_World as it stands, without refreshing it, and writes the light's placement in the given
// frame into the record.
void CLightList::TransformToLocal(const COrientation& frame) {
  for (CLightRecord* record : m_Active) {
    const COrientation& world = record->m_pLight->m_World;
    record->m_Transform.position = frame.InverseTransformPoint(world.position);
    for (int r = 0; r < 3; ++r) record->m_Transform.rows[r] = frame.InverseRotateVector(world.rows[r]);
  }
}

// The normal and point must be in the frame last given to TransformToLocal, because the record's
// transform is used instead of the light's world one.
C3DVector& CLightList::SumLightingAt(C3DVector& out, const C3DVector* normal, const C3DVector* point) {
  out.Set(0.0f, 0.0f, 0.0f);
  C3DVector contribution;
  for (CLightRecord* record : m_Active)
    out += record->m_pLight->GetContribution(contribution, normal, point, &record->m_Transform);
  return out;
}

// Appends to the active set without clearing it. The pointers lead into the caller's vector, which
// must neither be resized nor destroyed while they are in use.
void CLightList::ActivateRecords(std::vector<CLightRecord>& records) {
  for (CLightRecord& record : records) m_Active.push_back(&record);
}

void CLightList::DebugDraw(CRenderContext* context) {
  for (CLightRecord& record : m_Records) record.m_pLight->DebugDraw(context);
}

// Null when no source is registered, so callers have to check.
CLightList* GetWorldLightList() {
  const WorldLightListSource source = GetWorldLightListSource();
  return source != nullptr ? source() : nullptr;
}
