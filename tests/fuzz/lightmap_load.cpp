// Feeds arbitrary bytes to a mesh's lightmap load, as its "_LtMap.mob"
// bundle or as its loose ".lit" files, under either lighting shift and with
// shadow maps on or off. The first bytes pick the lightmap count N (1 to 4),
// the form, the shift and the shadow-map choice. Whatever the bytes, a load
// that succeeds gives whole sets (N lightmaps each from a bundle, at most N
// from loose files), the instance draws with set 0 or with its colours, and
// the last instance's end frees the entry. Loose files that load become a
// bundle that loads again with the same number of sets.
//
// Run with -close_fd_mask=2: rejected textures are logged on standard error.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/files/FileUtils.h"
#include "core/settings/Settings.h"
#include "platform/debug/Debug.h"
#include "render/device/LightingModulation.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneHost.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Says which check failed on standard output (standard error is closed
// in runs), then stops.
void CheckAt(bool condition, int line) {
  if (condition) return;
  std::printf("lightmap_load: check at line %d failed\n", line);
  std::fflush(stdout);
  __builtin_trap();
}
#define Check(condition) CheckAt((condition), __LINE__)

CSettings& Settings() {
  static CSettings settings;
  return settings;
}

// Two triangles whose faces take lightmaps 0 and 1 mod n.
std::unique_ptr<CShadedMesh> MakeMesh(uint32_t n) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->m_VertexCount = 4;
  mesh->m_FaceCount = 2;
  mesh->m_AllPositions = {C3DVector(0, 0, 0), C3DVector(0, 1, 0), C3DVector(1, 0, 0), C3DVector(1, 1, 0)};
  mesh->m_FaceIndices = {MeshFaceIndices{{0, 1, 2}}, MeshFaceIndices{{1, 3, 2}}};
  mesh->m_Faces.assign(2, MeshFace());
  mesh->UpdateBounds();
  mesh->m_FileName = "B.mesh";
  mesh->CreateVertexSet(CShadedMesh::kLightmapSet, 2, false);
  CMeshDataLayer* set = mesh->GetLightmapSet();
  set->m_LightmapCount = n;
  set->m_Faces[1].m_Key = uint16_t(1 % n);
  for (uint32_t e = 0; e < set->m_CornerCount; ++e) {
    const float uv[2] = {0.25f * float(e % 4), 0.5f};
    std::memcpy(set->m_Data.data() + e * 8, uv, 8);
  }
  return mesh;
}

void WriteFile(const char* name, const uint8_t* data, size_t size) {
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  DropCachedFile(name);
}

size_t SetCount(const CLightmapRegistry& registry) {
  return registry.GetEntries().empty() ? 0 : registry.GetEntries().front().sets.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-lightmaps-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  SetSettings(&Settings());
  // Instances load their lightmaps from the registry, as in the program.
  SceneHost host;
  host.lightmaps = []() -> CMeshLightmapProvider* { return GetLightmapRegistry(); };
  InstallSceneHost(host);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t n = 1 + (data[0] & 3);
  const bool loose = (data[0] & 4) != 0;
  const bool doubleMode = (data[0] & 8) != 0;
  const bool shadowMaps = (data[0] & 16) != 0;
  // Loose files: the bytes split at the second byte's share of them, the
  // first part file 00 of set 0, the rest file 01 (or file 00 of set 1).
  const size_t split = size_t(data[1]) * (size - 2) / 255;
  data += 2;
  size -= 2;

  // The files of the last input go, and with them what the read cache kept.
  for (const char* name : {"B_LtMap.mob", "B_LtMap_00.lit", "B_LtMap_01.lit", "B_set1_LtMap_00.lit"}) {
    std::remove(name);
    DropCachedFile(name);
  }
  if (loose) {
    WriteFile("B_LtMap_00.lit", data, split);
    WriteFile(n == 1 ? "B_set1_LtMap_00.lit" : "B_LtMap_01.lit", data + split, size - split);
  } else {
    WriteFile("B_LtMap.mob", data, size);
  }
  Settings().GetData().m_FeatureFlags = shadowMaps ? kFeatureOption : 0;
  if (doubleMode)
    UseDoubleLightingModulation();
  else
    UseStandardLightingModulation();

  size_t sets = 0;
  {
    CLightmapRegistry registry;
    auto mesh = MakeMesh(n);
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh.get(), nullptr, nullptr);
    const bool loaded = (mesh->m_SourceFlags & 0x6u) != 0;
    if (!loaded) {
      Check(mesh->GetLightmapSet() == nullptr && instance->m_Lightmaps.empty() && registry.GetEntries().empty());
    } else if (!shadowMaps) {
      // Moved into the colours: nothing stays in use.
      Check(instance->m_Lightmaps.empty() && registry.GetEntries().empty() && mesh->GetLightmapSet() == nullptr);
    } else {
      Check(registry.GetEntries().size() == 1);
      const LightmapEntry& entry = registry.GetEntries().front();
      Check(!entry.sets.empty() && instance->m_Lightmaps.size() == entry.sets.front().size());
      for (const LightmapSet& set : entry.sets) {
        Check(loose ? set.size() <= n : set.size() == n);
        for (const LightmapTexture& texture : set) {
          Check(texture != nullptr);
          const CTextureBitmap* bitmap = texture->GetBitmap();
          // Whatever loaded holds the current shift now.
          if (bitmap != nullptr && bitmap->HasTexels())
            Check((texture->GetFlags() & kLightmapShiftMask) >> kLightmapShiftBits == (doubleMode ? 1u : 0u));
        }
      }
      for (uint32_t f = 0; f < mesh->m_FaceCount; ++f) (void)instance->GetTriangleLightmap(f);
      sets = entry.sets.size();
    }
    instance.reset();
    Check(registry.GetEntries().empty());
  }
  // The bundle the loose files became loads with as many sets.
  if (loose && sets != 0) {
    CLightmapRegistry registry;
    auto mesh = MakeMesh(n);
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh.get(), nullptr, nullptr);
    Check(SetCount(registry) >= 1 && SetCount(registry) <= sets);
  }
  UseStandardLightingModulation();
  return 0;
}
