/*
 * Builds a view volume from a shadow-casting light towards a region box, then tests patch boxes
 * against it. The caller sets m_Light and m_RegionBox before BuildVolume, and must build again
 * after changing either; until a volume exists, TestNode rejects every patch.
 */
#include "render/terrain/LightingUpdateQuery.h"

#include <algorithm>

#include "core/math/Camera.h"
#include "render/device/Light.h"
#include "render/terrain/PatchChild.h"

void CLightingUpdateQuery::BuildVolume() {
  // Released first, so that each early return below leaves no volume from an earlier region.
  ReleaseVolume();
  if (m_Light == nullptr || (m_Light->m_LightFlags & kLightFlagShadows) == 0) return;
  const C3DVector centre = (m_RegionBox.min + m_RegionBox.max) * 0.5f;
  const float radius = (m_RegionBox.max - m_RegionBox.min).Length() * 0.5f;
  if (radius < 0.001f) return;
  CCamera view;
  bool orthographic = false;
  switch (m_Light->m_Type) {
    case kLightDirectional:
      orthographic = true;
      view.m_Orientation.position = centre - m_Light->m_World.rows[0] * (2.0f * radius);
      break;
    case kLightPoint:
    case kLightSpot:
      view.m_Orientation.position = m_Light->m_World.position;
      view.m_Far = m_Light->m_Range;
      break;
    default:
      return;
  }
  view.m_Orientation.LookAt(centre, true);
  const float distance = orthographic ? 2.0f * radius : (centre - view.m_Orientation.position).Length();
  view.SetFovFromLengths(distance, radius);
  view.SetOrthographic(orthographic);
  view.SetOrthoSize(2.0f * radius);
  // A light inside the region's sphere would get a negative near plane: distance 30 and radius 50
  // give -20, raised to 0.01.
  view.m_Near = std::max(distance - radius, 0.01f);
  if (orthographic || !(view.m_Far > view.m_Near)) view.m_Far = 10000.0f;
  view.SetAspect(1.0f);
  auto volume = std::make_unique<CPolyhedron>();
  if (volume->FromCamera(view, orthographic)) m_Volume = std::move(volume);
}

bool CLightingUpdateQuery::TestNode(const CPatchChild* child) {
  if (m_Volume == nullptr || m_Light == nullptr) return false;
  const CBox& box = child->m_Box;
  const CBox& bounds = m_Light->m_Bounds;
  for (int i = 0; i < 3; ++i)
    if (box.max[i] < bounds.min[i] || bounds.max[i] < box.min[i]) return false;
  // The cast hands the child's own storage over as a writable cache, although the child is const
  // here.
  auto* cache = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(&child->m_BoundsLinks[0]));
  return m_Volume->ContainsBox(box, false, cache) != -1;
}
