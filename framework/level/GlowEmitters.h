#pragma once
// Glow emitters: a glow texture drawn at a marker joint of a level mesh when
// a visibility ray finds it in view. The level makes one for every glow
// marker of its environment meshes and cross-reference bodies; an emitter
// then lives in the level's octree (which deletes it with the level) and in
// the program-wide list of emitters that the glow pass draws.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/Orientation.h"
#include "core/spatial/BoundedObject.h"

class CMeshInstance;
class CRenderContext;

// Joint type of a glow marker.
inline constexpr uint32_t kGlowMarkerJoint = 50000;

// Whether a marker text holds "glow=" anywhere, letters in any case.
bool IsGlowMarkerText(const char* text);

class CGlowEmitter : public CBoundedObject {
 public:
  CGlowEmitter() = default;
  // Leaves the program-wide emitter list.
  ~CGlowEmitter() override;

  // Called when the octree reports the emitter visible in a frame.
  void Render(CRenderContext* context) override { MarkVisible(context); }
  void MarkVisible(CRenderContext*) { m_SeenThisFrame = true; }

  // Reads the marker text ("glow", "fov", "size", "RGBA"), places the emitter
  // at the joint, inserts it into the level's octree and the emitter list.
  // False (nothing inserted) when the level has no octree to hold it.
  virtual bool Init(int reserved, CMeshInstance* instance, int32_t joint, const char* text);
  virtual int Query() { return 0; }

  COrientation m_LocalTransform;
  uint32_t m_Field1 = 0;
  uint32_t m_Field2 = 0;
  std::string m_Texture;
  float m_Fov = 0.0f;
  float m_Size = 1.0f;
  uint32_t m_Colour = 0xFFFFFFFF;
  CMeshInstance* m_Instance = nullptr;
  int32_t m_Joint = -1;
  bool m_SeenThisFrame = false;
};

// The program-wide list of emitters, in the order they were made.
const std::vector<CGlowEmitter*>& GetGlowEmitters();
// Per frame: every emitter seen this frame is drawn, and the marks cleared.
void UpdateGlowEmitters(CRenderContext* context);
