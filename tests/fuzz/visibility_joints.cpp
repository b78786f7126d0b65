// Builds the visibility network from a level mesh whose mesh-shape joints
// carry arbitrary payloads, then queries it from a camera the input places.
// Input: a byte of camera position and direction, then joints, each a role
// byte (region, portal or occluder; bit 7 forces the version word), a length
// byte and that many payload bytes, the role's word set in as its property
// text.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/math/Camera.h"
#include "core/spatial/Octree.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kRoles[3] = {"region", "portal", "occluder"};
  COctree octree;
  octree.Init(CBox(C3DVector(-64, -64, -64), C3DVector(64, 64, 64)));
  CShadedMesh mesh;
  mesh.Init("fuzz", 0, 0, 0, 0, 0, 1);
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  size_t at = 1;
  for (int joints = 0; at + 2 <= size && joints < 12; ++joints) {
    const uint8_t role = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const uint8_t* bytes = data + at + 2;
    at += 2 + length;
    std::vector<uint8_t> payload(bytes, bytes + std::min<size_t>(length, 16));
    if (role & 0x80) {
      payload.resize(16, 0);
      const uint32_t version = 1000;
      std::memcpy(payload.data(), &version, 4);
    }
    const char* word = kRoles[(role & 0x7F) % 3];
    if (payload.size() >= 16) payload.insert(payload.end(), word, word + std::strlen(word) + 1);
    if (length > 16) payload.insert(payload.end(), bytes + 16, bytes + length);
    mesh.AddJoint(rotation, C3DVector(), kJointMeshShape, uint32_t(payload.size()), payload.data(), false,
                  -1);
  }
  CMeshInstance instance;
  instance.Init(&mesh, nullptr, nullptr);
  CVisibilityNetwork network;
  network.Build(&octree, {&instance});

  CCamera camera;
  camera.m_Far = 200.0f;
  camera.m_Orientation.position.Set(float(data[0] & 0x0F) * 8.0f - 60.0f, float(data[0] >> 4) * 8.0f - 60.0f,
                                    1.0f);
  const float yaw = float(data[0]) * 0.0246f;
  camera.m_Orientation.rows[0].Set(std::cos(yaw), std::sin(yaw), 0);
  camera.m_Orientation.rows[1].Set(-std::sin(yaw), std::cos(yaw), 0);
  camera.m_Orientation.rows[2].Set(0, 0, 1);
  for (int frame = 0; frame < 2; ++frame) {
    CSpacialQuery* root = network.Query(camera);
    if (root == nullptr) continue;
    CBoundedBase object;
    object.m_Bounds = CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1));
    g_QueryBounds = &object;
    volatile bool seen = root->Evaluate();
    (void)seen;
    g_QueryBounds = nullptr;
  }
  return 0;
}
