#include "render/terrain/DecorationGDI.h"

namespace {
DecorationGDIFactory s_Factory = nullptr;
}  // namespace

void SetDecorationGDIFactory(DecorationGDIFactory factory) {
  s_Factory = factory;
}

std::unique_ptr<CDecorationGDI> CreateDecorationGDI(const CTerrainDecoration* decoration) {
  if (s_Factory != nullptr) return s_Factory(decoration);
  return std::make_unique<CDecorationGDI>(decoration);
}
