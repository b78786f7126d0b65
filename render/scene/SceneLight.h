#pragma once
// A light placed in the scene: a node (so that it follows the mesh joint it
// was made from, or the level that moves it) and the light the rest of the
// engine evaluates. The four kinds derive from it (AmbientLight.h,
// DirectionalLight.h, PointLight.h, SpotLight.h). Mesh light joints describe
// a light in 120 bytes; CreateLightByType makes the light of the described
// kind, CreateLevelLights the two lights of a level that brings none.

#include <cstdint>
#include <memory>

#include "core/math/Box.h"
#include "render/device/Light.h"
#include "render/scene/XFormNode.h"

class CLightList;

// The light description of a mesh light joint, as stored.
struct LightJointData {
  uint32_t m_Kind = 0;  // kLightAmbient .. kLightSpot
  uint32_t m_Flags = 0;
  float m_Colour[3] = {0.0f, 0.0f, 0.0f};
  float m_Orientation[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};  // rotation rows, then position
  uint32_t m_Unused = 0;                                           // not read
  float m_Range = 0.0f;                 // point and spot: far radius; directional: radius
  float m_Box[6] = {0, 0, 0, 0, 0, 0};  // minimum, then maximum
  uint32_t m_FalloffMode = 0;
  float m_Near = 0.0f;           // point and spot: near radius; directional: radius fade start
  float m_LengthOrOuter = 0.0f;  // directional: length; spot: outer cone (full angle, degrees)
  float m_FadeOrInner = 0.0f;    // directional: length fade start; spot: inner cone
  float m_Priority = 0.0f;       // ambient
};
static_assert(sizeof(LightJointData) == 120, "light descriptions are read as they are stored");

// Flag bits of a light named here because the scene reads them: a static
// light (it goes into the spatial hierarchy as a static object, and it still
// lights meshes that carry lightmaps) and a mesh light that lights only the
// instance that carries it.
inline constexpr uint32_t kLightFlagLightmapped = 0x02;
inline constexpr uint32_t kLightFlagLocal = 0x80;

class CSceneLight : public CXFormNode, public CLight {
 public:
  CSceneLight() = default;
  ~CSceneLight() override = default;

  // Places the light in its parent's frame and brings its box up to date.
  void SetTransform(const COrientation& local);
  // m_World := the node's world transform, brought up to date.
  void RefreshWorld() override;

 protected:
  // What every kind's set-up begins with.
  void SetUpCommon(uint32_t type, const float colour[3], uint32_t flags);
  // The light's colour as a debug line colour (each channel times 255,
  // clamped; opaque).
  uint32_t DebugColour() const;
  // The shadow rays from start towards end (offset: the unit step towards
  // the light, or zero), reducing weight by what they pass through.
  static float TraceShadowRays(float weight, const C3DVector& start, const C3DVector& end, const C3DVector& offset,
                               CSpacialHeirarchy* occluders, bool highQuality, uint32_t rayFilter);
};

// max + (mid + min) / 4 of the absolute components: the cheap length the
// lights use where they allow it.
float FastLength(const C3DVector& v);

// The light of the description's kind, or null for an unknown kind.
std::unique_ptr<CSceneLight> CreateLightByType(const LightJointData& description);

// Empties the list and adds the lights of a level without lights of its own:
// a dim ambient light over the whole world and a sunlit beam near the origin.
void CreateLevelLights(CLightList& list);
