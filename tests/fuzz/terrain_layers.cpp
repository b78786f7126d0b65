// Builds a terrain from an arbitrary height layer and ground map, as a
// level's "ProceduralTerrain" and "ProceduralGroundMap" give them: the
// input holds the grid's patch counts, the terrain's extent, the two
// images' sizes and their pixels. A grid of more patches than a tree holds
// is refused; any other is built, takes its ground types and is written as
// the ground cache writes it, then read back.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/Texture.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Takes bytes from the front of the input; zeros once it runs out.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  uint8_t Byte() { return m_At < m_Size ? m_Data[m_At++] : 0; }
  float Float() {
    uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
    float value;
    std::memcpy(&value, bytes, 4);
    return value;
  }
  std::vector<uint32_t> Pixels(uint32_t count) {
    std::vector<uint32_t> out(count);
    for (uint32_t& p : out)
      p = uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 | 0xFF000000u;
    return out;
  }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_At = 0;
};

std::unique_ptr<CTexture> Image(Reader& in, const char* name) {
  const uint32_t width = 1 + in.Byte() % 32, height = 1 + in.Byte() % 32;
  std::vector<uint32_t> pixels = in.Pixels(width * height);
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name, true);
  return texture;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t shape = in.Byte();
  int32_t columns = 1 + in.Byte() % 48, rows = 1 + in.Byte() % 48;
  // Now and then a grid past the limit, or counts that are not counts.
  if (shape & 1) columns = 256 + int32_t(in.Byte());
  if (shape & 2) rows = 256 + int32_t(in.Byte());
  if (shape & 4) columns = -columns;
  float dimensions[3] = {in.Float(), in.Float(), in.Float()};
  std::unique_ptr<CTexture> layer = Image(in, "height");
  std::unique_ptr<CTexture> map = Image(in, "groundmap");

  CRenderablePatchGrid grid(C3DVector(0, 0, 0), 1.0f, 0, 0);
  for (uint32_t colour : {0xFF102030u, 0xFF405060u}) {
    auto type = std::make_unique<CGroundType>();
    type->mapColor = colour;
    grid.AddGroundType(std::move(type));
  }
  grid.BuildPatchTreeFromLayers(layer.get(), dimensions, columns, rows);
  const int64_t patches = CRenderablePatchGrid::CountLayerPatches(columns, rows);
  // A ground needs a width and depth, and coordinates that stay finite.
  const auto usable = [](float v, bool positive) {
    return std::isfinite(v) && std::fabs(v) <= 1e9f && (!positive || v > 0.0f);
  };
  const bool extent =
      usable(dimensions[0], true) && usable(dimensions[1], true) && usable(dimensions[2], false);
  Check(grid.GetPatchList().size() == (extent && patches <= CPatchNode::kMaxLeaves ? size_t(patches) : 0u));
  grid.ApplyGroundTypeMap(map.get());
  for (const CRenderablePatchSquare* patch : grid.GetPatchList()) {
    const int32_t type = patch->GetGroundType();
    Check(type >= 0 && type < 2);
  }

  std::FILE* file = std::tmpfile();
  if (file == nullptr) return 0;
  grid.LoadDecorations(std::make_unique<CTerrainDecorationReader>());
  const bool written = grid.SerializeTerrain(file, true);
  Check(written);
  std::rewind(file);
  CRenderablePatchGrid back(C3DVector(0, 0, 0), 1.0f, 0, 0);
  back.LoadDecorations(std::make_unique<CTerrainDecorationReader>());
  if (back.SerializeTerrain(file, false)) Check(back.GetPatchList().size() == grid.GetPatchList().size());
  std::fclose(file);
  return 0;
}
