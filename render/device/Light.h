#pragma once
// A light: what the rest of the engine reads of it (kind, flags, colour, the
// weight of its last evaluation, its world frame and the box it reaches) and
// the two evaluations every lit thing goes through: how strongly the light
// reaches a point (ComputeWeight) and what colour that gives a surface
// (GetContribution). The kinds and their node in the scene live in
// render/scene (SceneLight.h and one file pair per kind); the renderer only
// reads the fields below. A light is a bounded object so that the level's
// spatial hierarchy can hold it; its box is what it reaches.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "core/spatial/BoundedObject.h"

class CShadowImposter;
class CSpacialHeirarchy;
class CRenderContext;

inline constexpr uint32_t kLightNull = 0;
inline constexpr uint32_t kLightAmbient = 1;
inline constexpr uint32_t kLightDirectional = 2;
inline constexpr uint32_t kLightPoint = 3;
inline constexpr uint32_t kLightSpot = 4;

// Light flag bits (0x02, static or lightmapped, and 0x80, local to one mesh
// instance, are named in render/scene/SceneLight.h). Bits not named here are
// carried but not read.
inline constexpr uint32_t kLightFlagLights = 0x01;         // gives colour
inline constexpr uint32_t kLightFlagShadows = 0x04;        // shadow rays, ground shadows, terrain relighting
inline constexpr uint32_t kLightFlagPriorityGroup = 0x20;  // only the highest priority of the group is gathered
inline constexpr uint32_t kLightFlagExplicitRange = 0x40;  // ranges from the light data, not the defaults

// Bits of the bounded-object flag word that mark a light: every light (set
// when it is made, and it tells the level's teardown that the light is owned
// elsewhere) and a light that has been set up.
inline constexpr uint32_t kBoundedLight = 0x80000;
inline constexpr uint32_t kBoundedLightSetUp = 0x4000;

class CLight : public CBoundedObject {
 public:
  CLight() { CBoundedObject::m_Flags |= kBoundedLight; }
  ~CLight() override = default;

  // "Light_NULL", "Light_AMBIENT", "Light_DIRECT", "Light_POINT" or
  // "Light_SPOT" after m_Type ("Light_NULL" for any other value).
  const char* GetTypeName() const;
  // How strongly the light reaches the point, 0 to 1, also kept in
  // m_Weight. lightTransform is the light's frame in the point's frame;
  // occluders (may be null) are traced with shadow rays when the light casts
  // shadows; rayFilter goes to the hierarchy's ray query unchanged.
  virtual float ComputeWeight(const C3DVector& point, CSpacialHeirarchy* occluders,
                              const COrientation* lightTransform, bool highQuality, uint32_t rayFilter) = 0;
  // The colour reaching a surface with that normal at that point, scaled by
  // m_Weight; written into out, which is returned.
  virtual C3DVector& GetContribution(C3DVector& out, const C3DVector* normal, const C3DVector* point,
                                     const COrientation* lightTransform) = 0;
  virtual void DebugDraw(CRenderContext* context) { (void)context; }
  // Brings m_World and the box up to date with where the light stands.
  virtual void UpdateBounds() {}
  // Brings m_World alone up to date (cheap: the lists call it per point).
  virtual void RefreshWorld() {}

  uint32_t m_Type = kLightNull;
  uint32_t m_LightFlags = kLightFlagLights;
  float m_Color[3] = {1.0f, 1.0f, 1.0f};
  float m_Weight = 1.0f;
  float m_Priority = 0.0f;
  CShadowImposter* m_ShadowImposter = nullptr;

  // The light's world frame as of its last UpdateBounds: position, and the
  // first row is the axis the light shines along.
  COrientation m_World;
  // What the fixed-function renderer reads of the kind, filled by each
  // kind's set-up: the reach (point and spot far radius, directional
  // length), the falloff mode, and the full spot cone angles in radians.
  float m_Range = 0.0f;
  uint32_t m_FalloffMode = 0;
  float m_OuterCone = 0.0f;
  float m_InnerCone = 0.0f;
};
