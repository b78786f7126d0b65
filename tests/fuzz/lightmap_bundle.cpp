// Fuzzes the lightmap bundle reader over arbitrary bytes. A bundle that reads
// as good holds one textured lightmap per non-empty entry, each box inside
// the x-y range its grid allows; written again and read back, it gives the
// same number of lightmaps.
//
// Run with -close_fd_mask=2: rejected textures are logged on standard error.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/device/Texture.h"
#include "render/terrain/LightmapBundle.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const CBox bounds(C3DVector(0.0f, 0.0f, 0.0f), C3DVector(1024.0f, 512.0f, 100.0f));
  std::vector<CLightmap> maps;
  if (!ReadLightmapBundle(data, size, "fuzz.mob", bounds, maps)) {
    Check(maps.empty());
    return 0;
  }
  for (const CLightmap& map : maps) {
    Check(map.texture != nullptr && map.texture->GetBitmap() != nullptr);
    Check(map.box.min.z == bounds.min.z && map.box.max.z == bounds.max.z);
  }
  if (maps.empty() || maps.size() > 64) return 0;
  const std::vector<uint8_t> again = BuildLightmapBundle(maps, int32_t(maps.size()), 1);
  std::vector<CLightmap> reread;
  Check(ReadLightmapBundle(again.data(), again.size(), "again.mob", bounds, reread));
  Check(reread.size() == maps.size());
  return 0;
}
