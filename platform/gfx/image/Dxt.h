#pragma once
// Block compression of 4x4 texel blocks: DXT1 (two 5:6:5 end points and
// 2-bit indices, 8 bytes, with one-bit alpha in the three-colour mode) and
// DXT3 (explicit 4-bit alpha followed by a DXT1 colour block always in
// four-colour mode, 16 bytes).

#include <cstdint>

namespace plat::gfx::image {

// texels: 16 A8R8G8B8 values, row by row.
void DecodeDxt1Block(const uint8_t* block, uint32_t* texels);
void DecodeDxt3Block(const uint8_t* block, uint32_t* texels);

// DXT1: texels whose alpha is below 128 become transparent black (the
// three-colour mode) when the block has any; all others are encoded in the
// four-colour mode.
void EncodeDxt1Block(const uint32_t* texels, uint8_t* block);
void EncodeDxt3Block(const uint32_t* texels, uint8_t* block);

}  // namespace plat::gfx::image
