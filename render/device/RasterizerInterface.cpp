/*
 * Keeps the current renderer in one global pointer, without owning the object.
 */
#include "render/device/RasterizerInterface.h"

namespace {
CRasterizerInterface* g_Rasterizer = nullptr;
}  // namespace

CRasterizerInterface* GetRasterizer() {
  return g_Rasterizer;
}

void SetRasterizer(CRasterizerInterface* renderer) {
  g_Rasterizer = renderer;
}
