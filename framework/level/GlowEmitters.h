#pragma once
// Glow emitters: screen-space halos pinned to marker joints of level meshes
// (lamps, beacons, fire glows). The level makes one for every glow marker of
// its environment meshes and cross-reference bodies; an emitter then lives in
// the level's octree (which deletes it with the level), where the visibility
// pass marks it, and in the program-wide list that the glow pass walks once a
// frame: each marked emitter fades towards full or nothing by an occlusion
// ray and is drawn as a camera-facing quad.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/math/Orientation.h"
#include "core/spatial/BoundedObject.h"

class CMeshInstance;
class CRenderContext;
class RayInfo;

// Joint type of a glow marker.
inline constexpr uint32_t kGlowMarkerJoint = 50000;

// Whether a marker text holds "glow=" anywhere, letters in any case.
bool IsGlowMarkerText(const char* text);

class CGlowEmitter : public CBoundedObject {
 public:
  CGlowEmitter();
  // Leaves the program-wide emitter list.
  ~CGlowEmitter() override;

  // Called when the octree reports the emitter visible in a frame.
  void Render(CRenderContext* context) override { MarkVisible(context); }
  void MarkVisible(CRenderContext*) { m_Visible = true; }

  // Reads the marker text ("glow", "fov", "size", "RGBA"), places the emitter
  // at the joint, inserts it into the level's octree and the emitter list.
  // False (nothing inserted) without a glow texture that can be registered
  // or without an octree to hold it.
  virtual bool ReadProperties(CMeshInstance* instance, int32_t joint, const char* text);
  virtual int Query() { return 0; }

  COrientation m_JointTransform;
  float m_Size = 0.0f;
  float m_AngularSize = 0.0f;  // radians
  int32_t m_TextureRef = -1;
  bool m_Visible = false;
  int32_t m_Alpha = 0;
  int32_t m_TargetAlpha = 0;
  float m_Colors[3][4] = {};
  float m_LastTestTime = 0.0f;

  // The texture's path as registered, the instance and joint it hangs on.
  std::string m_Texture;
  CMeshInstance* m_Instance = nullptr;
  int32_t m_Joint = -1;
};

// Reads a marker text's "glow" (into m_Texture, as the path under
// data\textures\), "fov", "size" and "RGBA" entries; false without a
// "glow" value (nothing else read then).
bool ReadGlowMarkerText(const char* text, CGlowEmitter& out);

// The program-wide list of emitters, in the order they were made.
const std::vector<CGlowEmitter*>& GetGlowEmitters();
// Per frame: fades and draws every emitter seen since the last pass.
void UpdateGlowEmitters(CRenderContext* context);

// The occlusion test of the glow pass (a ray and a collision mask; true
// when something blocks it). The physics world's ray test unless replaced.
using GlowRayTest = std::function<bool(RayInfo& ray, uint32_t mask)>;
void SetGlowRayTest(GlowRayTest test);
