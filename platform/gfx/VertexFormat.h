#pragma once
// Where each vertex component lies: for FVF codes (fixed-function drawing)
// and for vertex-shader declarations (stream registers). Shared by both back
// ends so they read vertices alike.

#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace plat::gfx {

struct FvfLayout {
  uint32_t stride = 0;
  bool transformed = false;  // x, y, z, 1/w in screen space
  int32_t position = -1;     // byte offsets, -1 when absent
  int32_t normal = -1;
  int32_t pointSize = -1;
  int32_t diffuse = -1;
  int32_t specular = -1;
  uint32_t texCoordCount = 0;
  int32_t texCoord[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // two floats each
};

// False for codes the layer does not draw (blend weights, texture
// coordinate sets of other than two floats, no position).
bool DescribeFvf(uint32_t fvf, FvfLayout* layout);

struct VertexElement {
  uint32_t stream = 0;
  uint32_t offset = 0;  // bytes from the vertex start in its stream
  uint32_t reg = 0;     // input register v0..v15
  VsdType type = VsdType::Float1;
};

// Bytes a declaration type takes in a vertex.
uint32_t VsdTypeSize(VsdType type);

// Reads declaration tokens up to kVsdEnd (stream, data and skip tokens; at
// most 256 tokens). False for other tokens, a register beyond v15, a data
// token before any stream token or a missing end.
bool ParseVertexDeclaration(const uint32_t* tokens, std::vector<VertexElement>* elements,
                            std::vector<uint32_t>* copy = nullptr);

// A skip token: `count` 32-bit words of the vertex that no register reads.
inline constexpr uint32_t VsdSkip(uint32_t count) {
  return (kVsdTokenStreamData << kVsdTokenShift) | 0x10000000u | ((count & 0xF) << 16);
}

}  // namespace plat::gfx
