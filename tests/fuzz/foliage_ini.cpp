// Feeds arbitrary bytes to the foliage description reader as a level's
// foliage.ini, then plants what it describes over a small terrain whose
// foliage map paints the colours it read. Whatever the densities, sizes and
// counts, reading and planting end, every colour entry is sorted, and a
// patch never gets more plants of a kind than placement tries.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/Texture.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationInfo.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-foliage-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen("foliage.ini", "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  auto reader = std::make_unique<CTerrainDecorationReader>();
  reader->Read("foliage.ini", "");
  const uint32_t types = reader->GetNumTypes();
  for (uint32_t i = 0; i + 1 < types; ++i)
    Check(reader->GetType(int32_t(i))->GetKey() <= reader->GetType(int32_t(i + 1))->GetKey());

  // A 2 x 2 map painting the first colours read (black where there are
  // fewer), over a 2 x 2 grid of 16-unit patches.
  uint32_t pixels[4];
  for (uint32_t i = 0; i < 4; ++i)
    pixels[i] = i < types ? (reader->GetType(int32_t(i))->GetKey() & 0xFFFFFFu) | 0xFF000000u : 0xFF000000u;
  CTexture map;
  map.Create(pixels, 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "foliage", true);
  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 16.0f, 2, 2);
  grid.LoadDecorations(std::move(reader));
  std::vector<CRenderablePatchSquare*> patches(grid.GetPatchList().begin(), grid.GetPatchList().end());
  CTexture* maps[1] = {&map};
  const FoliagePlacementTotals before = GetFoliagePlacementTotals();
  grid.PlaceDecorations(patches.data(), uint32_t(patches.size()), maps, 1);
  const FoliagePlacementTotals& after = GetFoliagePlacementTotals();
  // No plant mesh loads here: nothing stands, but every try is counted, and
  // a kind tries at most 1024 times a patch.
  uint64_t plants = 0;
  for (uint32_t i = 0; i < types; ++i)
    plants += grid.GetDecorationReader()->GetType(int32_t(i))->GetNumPlants();
  Check(uint64_t(after.placed - before.placed) + uint64_t(after.discarded - before.discarded) <=
        plants * patches.size() * 1024u);
  return 0;
}
