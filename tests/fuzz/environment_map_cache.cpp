// Arbitrary bytes as the level's "CachedEnvironmentMaps.mob": either the
// whole file (an archive or not) or the header entry of an archive that
// also holds the faces of three maps, chosen by the first byte. The manager
// of three reflection records keeps the file or rewrites it; either way its
// header entry then names the level's count and key, and a frame over a
// renderer whose cube maps are handles loads or renders every map.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/math/Orientation.h"
#include "platform/debug/Debug.h"
#include "render/device/RasterizerInterface.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/HandleCubeFaces.h"

namespace {

constexpr char kFile[] = "CachedEnvironmentMaps.mob";
// The same four words go to AllocateMaps and to the header check afterwards, so a header that
// carries another key counts as stale.
const uint32_t kKey[4] = {1, 2, 3, 4};

// Cube maps as handles; faces load when their six chunks hold four bytes.
class HandleRasterizer : public CRasterizerInterface, public CCubeMapStore {
 public:
  CSurfaceLock* GetSurfaceLock() override { return &m_Surface; }
  CSurfaceLock* LockBackBuffer() override { return nullptr; }
  void* Reserved7() override { return nullptr; }
  void DrawPrimitives(const CTLVertex*, uint32_t, const uint16_t*, uint32_t, CTexture*, CTexture*,
                      uint32_t) override {}
  int32_t CreateCustomTexture(CTextureBitmap*, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool, bool, bool,
                              bool) override {
    // Handles count up from 0 and start as not produced, so creating a map is not enough to pass
    // the final check.
    m_States[m_Next] = kTextureStateNotProduced;
    return m_Next++;
  }
  uint32_t GetCustomTextureState(int32_t entry) override {
    const auto it = m_States.find(entry);
    // A handle that was never created, such as -1, reports no device copy and so fails the final
    // check too.
    return it != m_States.end() ? it->second : kTextureStateNoDeviceCopy;
  }
  bool SetTextureRenderTarget(CTexture*, uint32_t cube, uint32_t face, bool) override {
    // One face is enough to mark the whole cube valid; a face number of 6 or more leaves the state
    // alone.
    if (face < 6) m_States[int32_t(cube)] = kTextureStateValid;
    return true;
  }
  void SaveCustomTexture(int32_t, const char*) override {}
  plat::gfx::BaseTexture* GetCustomDeviceTexture(int32_t) override { return nullptr; }
  bool SaveCustomTextureToChunk(int32_t entry, const CChunkFileRef& ref) override {
    return vntest::SaveHandleFaces(entry, ref);
  }
  bool LoadCustomTextureFromChunk(int32_t entry, const CChunkFileRef& ref) override {
    // A failed load leaves the state as it was, so the map still has to be rendered.
    if (!vntest::LoadHandleFaces(ref)) return false;
    m_States[entry] = kTextureStateValid;
    return true;
  }

  CSurfaceLock m_Surface;
  std::map<int32_t, uint32_t> m_States;
  int32_t m_Next = 0;
};

// The mesh is declared before the instances that are given its address, so it is destroyed after
// them.
struct Fixture {
  CShadedMesh mesh;
  std::vector<std::unique_ptr<CMeshInstance>> instances;
  Fixture() {
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The joint's payload is six floats of box corners (24 bytes), then the text with its closing
    // zero (11 bytes), 35 in all.
    std::vector<uint8_t> payload(24, 0);
    const float box[6] = {-1, -1, -1, 1, 1, 1};
    std::memcpy(payload.data(), box, sizeof(box));
    const char text[] = "reflection";
    payload.insert(payload.end(), text, text + sizeof(text));
    mesh.AddJoint(rotation, C3DVector(), kJointBox, uint32_t(payload.size()), payload.data(), false, -1);
    for (int i = 0; i < 3; ++i) {
      COrientation place;
      place.position.Set(10.0f * float(i), 0, 0);
      instances.push_back(std::make_unique<CMeshInstance>());
      instances.back()->Init(&mesh, &place, nullptr);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // mkdtemp fills in the X's in place, so this must be a writable array. The chdir then makes the
  // relative kFile land in the new folder.
  char folder[] = "/tmp/vn-fuzz-envmaps-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  const bool wholeFile = (data[0] & 1) != 0;
  ++data;
  --size;
  // Inputs share one folder, so the file the previous input left there goes first.
  std::remove(kFile);
  if (wholeFile) {
    FILE* file = std::fopen(kFile, "wb");
    if (file == nullptr) return 0;
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  } else {
    const uint32_t face = 0x11223344u;
    // One header entry plus 3 maps of 6 faces makes 19 chunks. All start as the same four-byte
    // face, the size that loads; entry 0 is then replaced by the input, which may be empty.
    std::vector<const void*> chunks(19, &face);
    std::vector<uint32_t> sizes(19, 4), indices(19);
    chunks[0] = data;
    sizes[0] = uint32_t(size);
    for (uint32_t i = 0; i < 19; ++i) indices[i] = i;
    if (!WriteChunkArchive(kFile, 19, chunks.data(), sizes.data(), indices.data())) return 0;
  }

  HandleRasterizer rasterizer;
  CEnvironmentContext environment;
  CRenderContext context;
  context.Init(&rasterizer, &environment);
  context.m_Camera.m_Orientation.SetIdentity();
  context.m_Camera.m_Orientation.position.Set(-30.0f, 0.0f, 0.0f);
  context.m_Camera.SetFov(1.0f);
  CReflectionManager manager;
  manager.Init(&context, nullptr, nullptr);
  // The reflections go in before AllocateMaps, since the header is checked against a count of 3.
  for (auto& instance : fixture.instances) manager.AddReflection(instance.get(), 0);
  manager.AllocateMaps(-1, kFile, kKey);

  CChunkFileRef header;
  header.Set(kFile, 0);
  uint32_t headerSize = 0;
  uint8_t* bytes = header.Read(&headerSize);
  // Checked before Update, so AllocateMaps itself must leave a current header, and before the
  // buffer is released.
  if (!IsEnvironmentCacheCurrent(bytes, headerSize, 3, kKey)) std::abort();
  if (bytes != nullptr) ReleaseFileBuffer(bytes);

  manager.Update(false);
  for (int32_t r = 0; r < 3; ++r) {
    if (rasterizer.GetCustomTextureState(manager.GetMapTexture(r)) != kTextureStateValid) std::abort();
    // Needed beside the state check, because a single rendered face already makes a handle valid.
    if (manager.m_Maps[size_t(r)].Faces != 6) std::abort();
  }
  return 0;
}
