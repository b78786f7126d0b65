// Painting one 256 x 256 section texture: a 4 x 4-patch section of two
// blended ground types with 20 ground drawers (footprints and shadows) and
// two shadow-casting lights, on a renderer that takes the triangles and
// draws nothing, so the figure is the compositor's own cost.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/device/Light.h"
#include "render/device/RasterizerInterface.h"
#include "render/scene/DirectionalLight.h"
#include "render/scene/LightList.h"
#include "render/scene/SceneHost.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Paints one terrain section through the real grid and render context while the rasterizer at the
// far end only adds up triangles. The setup builds the patches, gives them two ground types, puts
// a light list behind the scene host and registers the drawers; only then does the timed loop
// repaint section 0. The grid calls back into the drawers, which send their quads to the context
// it was given. The scene host and the light pointer are shared state, so the benchmark puts both
// back at its end.
class NullRenderer : public CRasterizerInterface {
 public:
  NullRenderer() {
    m_Surface.m_Width = 256;
    m_Surface.m_Height = 256;
  }
  CSurfaceLock* GetSurfaceLock() override { return &m_Surface; }
  CSurfaceLock* LockBackBuffer() override { return nullptr; }
  void* Reserved7() override { return nullptr; }
  bool SetTextureRenderTarget(CTexture*, uint32_t, uint32_t, bool) override { return true; }
  void DrawPrimitives(const CTLVertex*, uint32_t, const uint16_t*, uint32_t triangles, CTexture*, CTexture*,
                      uint32_t) override {
    m_TriangleCount += triangles;
  }
  CSurfaceLock m_Surface;
};

// The scene host's light hook takes no argument, so the benchmark's local list reaches it through
// this pointer; it is valid only while CompositeSection runs.
CLightList* s_Lights = nullptr;
CLightList* WorldLights() {
  return s_Lights;
}

// A square footprint with a square shadow beside it.
class BenchDrawer : public CGroundDrawInterface {
 public:
  BenchDrawer(float x, float y, uint32_t key) : m_X(x), m_Y(y), m_Key(key) {
    m_Draws = 1;
    m_HasShadow = 1;
  }
  uint32_t GetDrawOrder() override { return m_Key; }
  void Draw(CRenderContext* context) override { Square(context, 0.0f, 0xFF806040u); }
  // The shadow is the same 6-unit square moved by 3 on both axes, so footprint and shadow together
  // span x to x + 9.
  void DrawShadow(CRenderContext* context, void*) override { Square(context, 3.0f, 0xFF000000u); }
  void Square(CRenderContext* context, float shift, uint32_t colour) {
    const float x = m_X + shift, y = m_Y + shift;
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    context->DrawQuad(C3DVector(x, y, 0), C3DVector(x + 6, y, 0), C3DVector(x + 6, y + 6, 0),
                      C3DVector(x, y + 6, 0), colour, true, nullptr, nullptr, uv);
  }
  float m_X, m_Y;
  uint32_t m_Key;
};

void CompositeSection(benchmark::State& state) {
  NullRenderer renderer;
  CRenderContext context;
  context.Init(&renderer, nullptr);
  CRenderablePatchGrid grid(1, 0, 512, 289, 256, 256);
  const float dimensions[3] = {64, 64, 10};
  grid.BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
  for (int i = 0; i < 2; ++i) {
    auto type = std::make_unique<CGroundType>();
    type->index = i;
    grid.AddGroundType(std::move(type));
  }
  // A checkerboard, so that every patch blends with its neighbours.
  for (CRenderablePatchSquare* patch : grid.GetPatchList())
    patch->SetGroundType(int32_t((patch->GetIndex() + patch->GetIndex() / 4) % 2), false);
  // The world's lights: two that cast ground shadows.
  CLightList lights(nullptr);
  // Set before the host is installed, so that WorldLights has a list to return from the first
  // call.
  s_Lights = &lights;
  const SceneHost kept = GetSceneHost();
  // A copy with only the light hook replaced keeps the other services as they were.
  SceneHost host = kept;
  host.lightList = WorldLights;
  InstallSceneHost(host);
  for (const C3DVector& direction : {C3DVector(0.5f, 0.3f, -0.8f), C3DVector(-0.4f, 0.2f, -0.9f)}) {
    auto light = std::make_unique<CDirectionalLight>();
    COrientation frame;
    frame.SetIdentity();
    frame.LookAt(direction, true);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    light->SetUp(white, frame, kLightFlagLights | kLightFlagShadows, 0.0f, 0.0f, 0.0f, 0.0f);
    lights.AddLight(std::move(light));
  }
  std::vector<std::unique_ptr<BenchDrawer>> drawers;
  for (int i = 0; i < 20; ++i) {
    // The remainders stay at 55 or below, so a drawer's 9-unit extent ends at 64 at most, the
    // grid's width. Drawer 5 stands at x = 65 % 56 = 9, y = 145 % 56 = 33, with key 0.
    const float x = float((i * 13) % 56), y = float((i * 29) % 56);
    drawers.push_back(std::make_unique<BenchDrawer>(x, y, uint32_t(i % 5)));
    grid.ModifyTerrain(drawers.back().get(), CBox(C3DVector(x, y, 0), C3DVector(x + 9, y + 9, 4)), true,
                       true);
  }
  CPatchSectionRecord& section = const_cast<CPatchSectionRecord&>(grid.GetSections()[0]);
  grid.FitSectionFrame(section);
  grid.ComputeSectionUVs(section);
  for (auto _ : state) grid.RenderSectionTexture(&context, 0);
  state.counters["triangles"] =
      benchmark::Counter(double(renderer.m_TriangleCount), benchmark::Counter::kAvgIterations);
  // The grid was given raw pointers, so the drawers are taken out before the vector frees them.
  for (auto& d : drawers) grid.RemoveGroundDrawInterface(d.get());
  InstallSceneHost(kept);
  s_Lights = nullptr;
}
BENCHMARK(CompositeSection)->Unit(benchmark::kMicrosecond);

}  // namespace
