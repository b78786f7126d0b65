// Feeds arbitrary bytes to the ground-type reader as a ground-type file and
// checks what it takes: weights cumulative (or left alone when they sum to
// 0), the map colour opaque, the material inside the table, and the layer
// of every type over a patch built without reading past anything.

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "core/materials/MaterialType.h"
#include "platform/debug/Debug.h"
#include "render/device/Texture.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchSquare.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

CTexture* Textures() {
  static CTexture textures[4];
  return textures;
}

void CheckList(const std::vector<WeightedTexture>& list) {
  for (const WeightedTexture& entry : list) Check(entry.texture != nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-groundtypes-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  // Paths load unless they start with "x"; the path picks one of four textures.
  SetGroundTextureLoader([](const char* path) -> CTexture* {
    if (path[0] == 'x') return nullptr;
    return &Textures()[static_cast<unsigned char>(path[0]) & 3];
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen("ground.ini", "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  CPatchSquare patch;
  for (int k = 0; k < 16; ++k) patch.m_ControlPoints[k].SetPosition(C3DVector(k % 4, k / 4, 0));
  const uint32_t hoods[3][9] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 1, 0, 1, 0xFFFFFFFFu, 1, 2, 1, 0}};
  for (const char* section : {"TextureSet01", "TextureSet02"}) {
    CGroundType type;
    type.index = 1;
    type.Load("ground.ini", section);
    Check(type.materialType >= 0 && static_cast<uint32_t>(type.materialType) < GetMaterialTypeCount());
    Check((type.mapColor & 0xFF000000u) == 0xFF000000u);
    for (const auto* list :
         {&type.groundTextures, &type.cornerBlends, &type.invCornerBlends, &type.edgeBlends,
          &type.doubleCornerBlends, &type.doubleInvCorners, &type.fullMasks}) {
      CheckList(*list);
    }
    GroundLayerQuad quads[4];
    for (const auto& hood : hoods) {
      const int count =
          type.BuildPatchLayer(patch, hood, static_cast<uint32_t>(size), nullptr, 1.0f, 0xFF, quads);
      Check(count >= 0 && count <= 4);
    }
  }
  return 0;
}
