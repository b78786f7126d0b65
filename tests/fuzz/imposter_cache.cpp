// Arbitrary bytes as the tail of "CachedImposters.bin" for a set of five
// members: the target writes the set's own version, checksum and object
// count ahead of them so that the reader gets past the header, then walks
// whatever tree it accepted the way a frame does (select, fade, remove).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/math/Camera.h"
#include "core/math/Intersection.h"
#include "platform/debug/Debug.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

class AllBoxes : public GenericIntersection {
 public:
  bool TestBox(const CBox&) override { return true; }
  bool TestTriangle(const C3DVector&, const C3DVector&, const C3DVector&, const C3DVector&, bool,
                    uint32_t) override {
    return true;
  }
  bool TestTriangleTwoSided(const C3DVector&, const C3DVector&, const C3DVector&, const C3DVector&, bool,
                            uint32_t) override {
    return true;
  }
  bool TestSphere(const C3DVector&, float) override { return true; }
  bool TestCustom(const void*, const void*) override { return true; }
};

struct Fixture {
  CShadedMesh mesh;
  std::vector<std::unique_ptr<CMeshInstance>> instances;
  Fixture() {
    for (int i = 0; i < 5; ++i) {
      COrientation place;
      place.position.Set(100.0f + 10.0f * float(i), 0, 0);
      auto instance = std::make_unique<CMeshInstance>();
      instance->Init(&mesh, &place, nullptr);
      instances.push_back(std::move(instance));
    }
  }
};

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  CImposterSet set;
  set.Init(3, 4, 8, 5.0f, 0.1f, "");
  for (auto& instance : fixture.instances) set.AddObject(instance.get());
  std::vector<uint8_t> bytes;
  PutU32(bytes, 1);
  PutU32(bytes, set.ComputeChecksum());
  PutU32(bytes, uint32_t(set.GetObjects().size()));
  bytes.insert(bytes.end(), data, data + size);
  if (set.LoadCacheFromBytes(bytes.data(), bytes.size())) {
    CCamera camera;
    set.Select(nullptr, camera, nullptr, 0.0f);
    AllBoxes all;
    set.UpdateAlphaCheck(all, 0.2f, 1.0f);
    set.Tick(0.5f);
    set.UpdateObject(fixture.instances[1].get());
    set.RemoveObject(fixture.instances[2].get());
    set.Select(nullptr, camera, nullptr, 0.1f);
    set.Tick(0.5f);
  }
  for (auto& instance : fixture.instances) set.RemoveObject(instance.get());
  return 0;
}
