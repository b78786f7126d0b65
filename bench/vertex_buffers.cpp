// Buffers for 1,000 sources of 500 vertices (queued, built, released), and
// a dynamic shader linked from the fragments against one loaded from its
// compiled cache file. Run from the build folder (it reads data/).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/settings/SettingsData.h"
#include "platform/gfx/Device.h"
#include "render/device/BufferManager.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DynamicShader.h"
#include "render/device/Light.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderInterface.h"
#include "render/device/ShaderLinker.h"

namespace {

// A flat grid of 500 vertices, 25 to a row in 20 rows, in a single section. Its positions and
// channels are computed from the index on request, so the source stores no vertex data of its own.
class CGridSource : public CRenderableSource {
 public:
  CGridSource() {
    m_VertexCount = 500;
    m_TriangleCount = 498;
  }
  uint32_t GetSectionCount() const override { return 1; }
  uint32_t GetSectionFaceCount(uint32_t) const override { return 498; }
  uint32_t GetSectionVertexCount(uint32_t) const override { return 500; }
  void GetSectionTriangle(uint32_t, uint32_t i, uint16_t* out) const override {
    // Each triangle starts one vertex after the one before, so 500 vertices give 498 of them. The
    // last, i = 497, uses 497, 498 and 499, just inside the range.
    out[0] = static_cast<uint16_t>(i);
    out[1] = static_cast<uint16_t>(i + 1);
    out[2] = static_cast<uint16_t>(i + 2);
  }
  // The integer division gives the row: vertex 27 lies at (2, 1, 0).
  void GetVertexPosition(uint32_t, uint32_t i, C3DVector* out) const override {
    *out = C3DVector(static_cast<float>(i % 25), static_cast<float>(i / 25), 0.0f);
  }
  void GetVertexNormal(uint32_t, uint32_t, C3DVector* out) const override { *out = C3DVector(0, 0, 1); }
  bool GetVertexChannel(uint32_t, uint32_t i, uint32_t, void* out) const override {
    // Two floats are written whichever channel is asked for, so out needs room for both. Vertex 27
    // gives 2 / 25 = 0.08 and 1 / 20 = 0.05.
    static_cast<float*>(out)[0] = (i % 25) / 25.0f;
    static_cast<float*>(out)[1] = (i / 25) / 20.0f;
    return true;
  }
};

// Answers fixed values and compiles nothing, so the buffer benchmark needs no fragments; what it
// settles is the kind of buffer its sources ask for.
class CPackedShader : public CShaderInterface {
 public:
  uint32_t GetVertexShader() override { return 1; }
  int32_t GetBufferKind() override { return kBufferPacked24; }
  bool Create() override { return true; }
};

struct Renderer {
  Renderer() {
    // The member below is constructed before this body runs, so the variable is in place for Init
    // but not for the rasterizer's constructor.
    setenv("VN_HEADLESS", "1", 1);
    CSettingsData mode;
    mode.m_Width = 640;
    mode.m_Height = 480;
    mode.m_BitsPerPixel = 32;
    renderer.Init(nullptr, mode, false);
  }
  CD3DRasterizer renderer;
};

void BM_BuffersFor1000Sources(benchmark::State& state) {
  Renderer r;
  // Declared after the renderer and before the shader and sources, so that on return the sources
  // go first, then the shader, the manager and last the device.
  CBufferManager manager;
  manager.SetDevice(r.renderer.GetDevice());
  manager.CreateKinds();
  CPackedShader shader;
  std::vector<std::unique_ptr<CGridSource>> sources;
  std::vector<CRenderableSource*> list;
  for (int i = 0; i < 1000; ++i) {
    sources.push_back(std::make_unique<CGridSource>());
    sources.back()->m_Shader = &shader;
    // The grid's coordinates reach 24 in x and 19 in y, which stay below this range.
    sources.back()->m_PositionRange = 32.0f;
    sources.back()->m_Decompress[3] = 1.0f;
    list.push_back(sources.back().get());
  }
  for (auto _ : state) {
    // Puts the sources back to waiting after the release that ended the previous iteration, so
    // each one queues and builds the full set.
    for (CRenderableSource* s : list) s->m_VertexBufferEntry = kSourceWaitingForBuffer;
    manager.QueueSources(list);
    manager.ProcessQueues();
    manager.ReleaseAll(false);
  }
  // Items are vertices here, 500,000 per iteration.
  state.SetItemsProcessed(state.iterations() * 1000 * 500);
}
BENCHMARK(BM_BuffersFor1000Sources)->Unit(benchmark::kMillisecond);

// Shared by the link, cache and constants benchmarks, so that their figures concern the same
// shader: two bones per vertex and two lights of each kind.
ShaderKey LitSkinnedKey() {
  ShaderKey key;
  key.m_BonesPerVertex = 2;
  key.m_PointLights = key.m_DirectionalLights = 2;
  return key;
}

void BM_LinkDynamicShader(benchmark::State& state) {
  Renderer r;
  if (!IsLinkerLoaded()) {
    state.SkipWithError("no fragments under data/ (run from the build folder)");
    return;
  }
  for (auto _ : state) {
    // A new object each time, so nothing linked by an earlier iteration is held in it. Its
    // construction and destruction are timed too.
    CDynamicShader shader(LitSkinnedKey());
    benchmark::DoNotOptimize(shader.Link());
  }
}
BENCHMARK(BM_LinkDynamicShader)->Unit(benchmark::kMicrosecond);

void BM_LoadDynamicShaderFromCache(benchmark::State& state) {
  Renderer r;
  if (!IsLinkerLoaded()) {
    state.SkipWithError("no fragments under data/ (run from the build folder)");
    return;
  }
  // Run once ahead of the timing, on a temporary, so that the compiled file exists when the loop
  // loads it and the link is not part of the figure.
  CDynamicShader(LitSkinnedKey()).Create();
  for (auto _ : state) {
    CDynamicShader shader(LitSkinnedKey());
    benchmark::DoNotOptimize(shader.LoadCompiled());
  }
}
BENCHMARK(BM_LoadDynamicShaderFromCache)->Unit(benchmark::kMicrosecond);

// One instance's constants: transforms, eye, fog, 2 + 2 lights and a
// 22-bone palette, as a skinned, lit character is drawn.
// A light that only carries what the shader's constants read.
class BenchLight : public CLight {
 public:
  // The weight is the stored one, whatever the position, so no distance or visibility work enters
  // the measurement.
  float ComputeWeight(const C3DVector&, CSpacialHeirarchy*, const COrientation*, bool, uint32_t) override {
    return m_Weight;
  }
  C3DVector& GetContribution(C3DVector& out, const C3DVector*, const C3DVector*,
                             const COrientation*) override {
    out.Set(0.0f, 0.0f, 0.0f);
    return out;
  }
};

class CSkinnedInstance : public CRenderableInstance {
 public:
  // Appends to the caller's list and leaves what is already in it.
  void CollectLights(std::vector<CLight*>* lights) override {
    lights->insert(lights->end(), m_Lights.begin(), m_Lights.end());
  }
  // Null for a joint outside the list. The pointer leads into m_Joints, so resizing that vector
  // would invalidate it.
  const COrientation* GetJointSkinningTransform(int32_t joint) override {
    return joint >= 0 && static_cast<size_t>(joint) < m_Joints.size() ? &m_Joints[joint] : nullptr;
  }
  std::vector<CLight*> m_Lights;
  std::vector<COrientation> m_Joints;
};

void BM_ConstantWritesPerInstance(benchmark::State& state) {
  Renderer r;
  if (!IsLinkerLoaded()) {
    state.SkipWithError("no fragments under data/ (run from the build folder)");
    return;
  }
  CDynamicShader shader(LitSkinnedKey());
  if (!shader.Create()) {
    state.SkipWithError("the shader did not link");
    return;
  }
  // One part using palette 0, which maps each slot to the joint of the same number. The slot count
  // comes from the shader, so a palette of 22 holds 0 to 21.
  CSkinPaletteRecord palette;
  palette.m_MaxBonesPerVertex = 2;
  palette.m_BoneCount = shader.GetPaletteSize();
  palette.m_PartPalette = {0};
  palette.m_Palettes.emplace_back();
  for (uint32_t k = 0; k < palette.m_BoneCount; ++k) palette.m_Palettes[0].push_back(static_cast<int32_t>(k));
  CGridSource source;
  source.m_SkinPalette = &palette;
  // The instance holds plain pointers to the source, the light state and the lights, and the
  // source one to the palette. All are locals that must outlive the loop.
  CSkinnedInstance instance;
  instance.m_pSource = &source;
  int lightState = 0;
  instance.m_pLightState = &lightState;
  instance.m_Joints.resize(palette.m_BoneCount);
  for (COrientation& joint : instance.m_Joints) joint.SetIdentity();
  BenchLight lights[4];
  for (int i = 0; i < 4; ++i) {
    // Lights 0 and 1 are directional, 2 and 3 point lights, matching the two of each in the key.
    lights[i].m_Type = i < 2 ? kLightDirectional : kLightPoint;
    lights[i].m_World.SetIdentity();
    instance.m_Lights.push_back(&lights[i]);
  }
  // Bound once outside the loop, so only the per-instance and per-part work is timed.
  shader.OnBind();
  for (auto _ : state) {
    // A new stamp each time presents the instance as changed, so its constants are not taken for
    // those already written.
    ++instance.m_ChangeStamp;
    shader.SetInstance(&instance);
    shader.SetPart(&instance, 0, nullptr);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConstantWritesPerInstance)->Unit(benchmark::kMicrosecond);

}  // namespace
