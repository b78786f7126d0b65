#pragma once
// The terrain's lightmap bundle: a chunked archive beside the terrain file
// ("<terrain>_LT.mob") of lightmap textures that cover the terrain's bounds
// in a regular grid. Entry i is the cell of column i mod columns and row
// i / columns, named "x,y/columns,rows".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Box.h"

class CTexture;

struct LightmapTextureDeleter {
  void operator()(CTexture* texture) const;
};

// One lightmap: its texture and the part of the terrain it covers (the cell's
// x-y rectangle over the bounds' full height range).
struct CLightmap {
  std::unique_ptr<CTexture, LightmapTextureDeleter> texture;
  CBox box;
};

// A cell as an entry's name gives it: x, then after the first ',' y, then
// after the next '/' the column count, then after the next ',' the row count;
// a missing part leaves it and the parts after it at their defaults.
struct LightmapCell {
  int32_t x = 0;
  int32_t y = 0;
  int32_t columns = 1;
  int32_t rows = 1;
};
LightmapCell ParseLightmapName(const char* name);
std::string MakeLightmapName(int32_t x, int32_t y, int32_t columns, int32_t rows);

// The rectangle of cell (x, y) of a columns x rows grid over the bounds.
CBox GetLightmapBox(const CBox& bounds, int32_t x, int32_t y, int32_t columns, int32_t rows);

// The bundle's name for a terrain file: its extension (from the last '.')
// replaced by "_LT.mob".
std::string GetLightmapBundleName(const char* terrainFile);

// Reads a bundle image: one lightmap per entry, the counts taken from the
// first entry's name (below 1 they become 1), an unnamed entry covering the
// whole bounds. False, and nothing added, when the directory or an entry
// does not lie within the bytes or an entry is not a texture. fileName is
// what the textures remember as their source.
bool ReadLightmapBundle(const uint8_t* data, size_t size, const char* fileName, const CBox& bounds,
                        std::vector<CLightmap>& out);
// The bundle file; false when it does not exist or cannot be read.
bool LoadLightmapBundle(const char* fileName, const CBox& bounds, std::vector<CLightmap>& out);

// The bundle's image of columns x rows lightmaps in entry order, each written
// with compression mode 3.
std::vector<uint8_t> BuildLightmapBundle(const std::vector<CLightmap>& maps, int32_t columns, int32_t rows);
// Writes the bundle (creating its folder). Without lightmaps the file is
// deleted. The bundle is written under a temporary name and renamed, so a
// failed or short write leaves no cut bundle; it answers false and logs
// "Error Creating File: '...".
bool WriteLightmapBundle(const char* fileName, const std::vector<CLightmap>& maps, int32_t columns,
                         int32_t rows);
