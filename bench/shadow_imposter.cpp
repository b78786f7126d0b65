// The terrain shadow imposter's per-frame upkeep:
// - BM_ShadowImposterUpdate/N: CShadowImposter::Update with 16,384 quads
//   (plants on a 16 x 16 grid of 16-unit patches, each lit by the sun)
//   after the first fill, N plants changed per frame (AddObjectQuads). The
//   renderer fills the changed vertices as the buffer manager does, asking
//   each vertex's position, normal, colour and texture coordinates.
//   Counters: vertices sent per changed quad (must be 4) and heap
//   allocations per frame (must be 0).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/DirectionalLight.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/ShadowImposter.h"
#include "tests/support/PlacedPlant.h"
#include "tests/support/WorldLights.h"

namespace {

// Counts the vertices a refresh asks for, reading them as a fill would.
class FillingRenderer : public CRasterizerInterface {
 public:
  CSurfaceLock* GetSurfaceLock() override { return &m_Surface; }
  CSurfaceLock* LockBackBuffer() override { return nullptr; }
  void* Reserved7() override { return nullptr; }
  void DrawPrimitives(const CTLVertex*, uint32_t, const uint16_t*, uint32_t, CTexture*, CTexture*,
                      uint32_t) override {}
  void UpdateSourceVertices(CRenderableSource* source, uint32_t part, uint32_t first,
                            uint32_t count) override {
    for (uint32_t v = first; v < first + count; ++v) {
      C3DVector p, n;
      uint32_t colour = 0;
      float uv[2];
      source->GetVertexPosition(part, v, &p);
      source->GetVertexNormal(part, v, &n);
      source->GetVertexChannel(part, v, kChannelColour, &colour);
      source->GetVertexChannel(part, v, kChannelTexture0, uv);
      benchmark::DoNotOptimize(p);
      benchmark::DoNotOptimize(uv);
      ++vertices;
    }
  }
  uint64_t vertices = 0;

 private:
  CSurfaceLock m_Surface;
};

struct Woodland {
  std::unique_ptr<CDirectionalLight> sun =
      vntest::MakeSunLight(1, 1, 1, C3DVector(0.6f, 0.0f, -0.8f), kLightFlagLights | kLightFlagShadows);
  CTerrainDecorationInfo kind = vntest::MakePlantKind(0.5f, 1.0f);
  std::unique_ptr<CRenderablePatchGrid> grid;
  std::vector<CTerrainDecoration*> plants;
  std::unique_ptr<CShadowImposter> imposter;

  Woodland() {
    grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 16, 16);
    grid->SetCornerHeights(std::vector<float>(17 * 17, 0.0f));
    for (uint32_t i = 0; i < kMaxShadowQuads; ++i) {
      const float x = 0.5f + float(i % 128) * 2.0f, y = 0.5f + float(i / 128) * 2.0f;
      CTerrainDecoration* d = vntest::PlacePlant(*grid, &kind, C3DVector(x, y, 0), 1.0f);
      grid->ModifyTerrain(d->GetGDI(), CBox(C3DVector(x, y, 0), C3DVector(x, y, 0)), false, false);
      d->GetGDI()->m_HasShadow = 1;
      d->m_Instance->InitLightState(true, 0.05f, 1.0f, true);
      auto entry = std::make_unique<CLightShadowState>();
      entry->m_pLight = sun.get();
      entry->m_Weight = 1.0f;
      static_cast<CCachedLightState*>(d->m_Instance->m_pLightState)->m_Entries.push_back(std::move(entry));
    }
    // The records, once placed (a patch's slots move as they grow).
    for (CRenderablePatchSquare* patch : grid->GetPatchList())
      for (CTerrainDecoration& d : patch->GetDecorations())
        if (d.m_Instance != nullptr) plants.push_back(&d);
    imposter = std::make_unique<CShadowImposter>(grid.get(), sun.get(), 64, 256);
  }
};

void BM_ShadowImposterUpdate(benchmark::State& state) {
  static Woodland woodland;
  FillingRenderer renderer;
  SetRasterizer(&renderer);
  const uint32_t changed = uint32_t(state.range(0));
  CShadowImposter& imposter = *woodland.imposter;
  // The first fill, as the renderer's buffering does it.
  renderer.UpdateSourceVertices(&imposter, 0, 0, imposter.m_VertexCount);
  uint32_t next = 0;
  auto change = [&] {
    for (uint32_t i = 0; i < changed; ++i) {
      imposter.AddObjectQuads(woodland.plants[next]->GetGDI());
      next = (next + 97) % uint32_t(woodland.plants.size());
    }
  };
  change();
  imposter.Update(nullptr);
  renderer.vertices = 0;
  uint64_t frames = 0;
  const uint64_t before = g_Allocations.load();
  for (auto _ : state) {
    change();
    imposter.Update(nullptr);
    ++frames;
  }
  const double n = double(frames != 0 ? frames : 1);
  state.counters["allocs_per_frame"] = double(g_Allocations.load() - before) / n;
  state.counters["vertices_per_changed_quad"] = double(renderer.vertices) / (n * double(changed));
  state.counters["quads"] = double(imposter.GetQuads().size());
  SetRasterizer(nullptr);
}
BENCHMARK(BM_ShadowImposterUpdate)->Arg(1)->Arg(64)->Arg(1024);

}  // namespace
