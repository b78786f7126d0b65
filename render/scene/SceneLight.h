#pragma once
// A light placed in the scene: a node (so that it follows the mesh joint it
// was made from) carrying the light the renderer reads. Mesh light joints
// describe one in 120 bytes; CreateLightByType makes the light of the
// described kind. What a light contributes to a surface belongs to the
// lighting code; until that stands, a light keeps its description, world
// frame and box and nothing more.

#include <cstdint>
#include <memory>

#include "core/math/Box.h"
#include "render/device/Light.h"
#include "render/scene/XFormNode.h"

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
  uint32_t m_Priority = 0;       // ambient
};
static_assert(sizeof(LightJointData) == 120, "light descriptions are read as they are stored");

// Flag bits of a light description.
inline constexpr uint32_t kLightFlagLightmapped = 0x02;  // still lights meshes that carry lightmaps
inline constexpr uint32_t kLightFlagLocal = 0x80;        // lights only the mesh that carries it

class CSceneLight : public CXFormNode, public CLight {
 public:
  explicit CSceneLight(const LightJointData& description);

  // Brings the renderer's frame and the world box up to date with the node.
  void UpdateBounds();
  uint32_t GetFlags() const { return m_Description.m_Flags; }
  const LightJointData& GetDescription() const { return m_Description; }
  const CBox& GetWorldBox() const { return m_WorldBox; }

 private:
  void UpdateWorldBox();

  LightJointData m_Description;
  CBox m_WorldBox;
};

// The light of the description's kind, or null for an unknown kind.
std::unique_ptr<CSceneLight> CreateLightByType(const LightJointData& description);
