#pragma once
// The patches that a light's view of a region can reach: for a light that
// casts ground shadows, the volume it sees over the region box (an
// orthographic view along a directional light, a perspective view from a
// point or spot light), limited to the light's bounds. Used to find the
// patches whose lighting an edit of the region may have changed.

#include <memory>

#include "core/math/Box.h"
#include "core/math/ConvexPolyhedron.h"
#include "render/terrain/PatchQuery.h"

class CLight;

class CLightingUpdateQuery : public CBasePatchQuery {
 public:
  CLightingUpdateQuery() = default;
  ~CLightingUpdateQuery() override { ReleaseVolume(); }

  // Makes the light's volume over the region box; none for a light without
  // the shadow bit, for an ambient light or an empty box.
  void BuildVolume();
  void ReleaseVolume() { m_Volume.reset(); }
  bool HasVolume() const { return m_Volume != nullptr; }
  bool TestNode(const CPatchChild* child) override;

  CLight* m_Light = nullptr;
  CBox m_RegionBox;

 private:
  std::unique_ptr<CPolyhedron> m_Volume;
};
