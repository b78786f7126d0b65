// Arbitrary bytes as the payload of a glow marker joint (type 50000) of a
// mesh: the mesh's joint records are refreshed the way the mesh reader
// does, and each record's text that reads as a glow marker is read into an
// emitter, which must then name a texture under the glow folder.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/level/GlowEmitters.h"
#include "platform/debug/Debug.h"
#include "render/scene/ShadedMesh.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CShadedMesh mesh;
  mesh.AddJoint(kIdentity, C3DVector(1, 2, 3), kGlowMarkerJoint, uint32_t(size), data, false, -1);
  mesh.RefreshJointRecords();
  for (const MeshJointRecord& record : mesh.m_JointRecords) {
    const char* text = record.m_Text.c_str();
    if (record.m_Type != kGlowMarkerJoint || !IsGlowMarkerText(text)) continue;
    CGlowEmitter emitter;
    if (!ReadGlowMarkerText(text, emitter)) continue;
    if (emitter.m_Texture.rfind("data\\textures\\", 0) != 0) std::abort();
  }
  return 0;
}
