// The mesh drawing path: 500 instances of a lit, textured 2,000-triangle
// mesh drawn each frame through the render context, by the renderer's
// vertex buffers or by the context's own vertex pipeline, on the null and
// the OpenGL device. Reports frames per second, vertices transformed per
// frame, the cost of relighting every vertex, and allocations per frame
// once the staging vectors have grown (expected: none). The animated runs
// give the mesh two vertex-animation frames and the instances alternate
// between them, so the buffered path rewrites the shared buffers at every
// draw (its worst case; reported as rewrites per frame).

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr int kInstances = 500;
constexpr uint32_t kColumns = 40, kRows = 25;  // 1,000 quads = 2,000 triangles

// A 4 x 2.5 grid in the plane x = 0 facing -x, one texture across it, one
// lighting vertex per vertex with the corners that use it.
void BuildGrid(CShadedMesh& mesh, CTexture* texture) {
  const uint32_t vertices = (kColumns + 1) * (kRows + 1), faces = 2 * kColumns * kRows;
  mesh.Init("grid", vertices, faces, 1, 1, vertices, 1);
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  for (uint32_t r = 0; r <= kRows; ++r) {
    for (uint32_t c = 0; c <= kColumns; ++c) {
      const uint32_t v = r * (kColumns + 1) + c;
      mesh.m_AllPositions[v].Set(0.0f, 0.1f * float(c) - 2.0f, 0.1f * float(r) - 1.25f);
      mesh.m_TexCoords[v] = {float(c) / kColumns, float(r) / kRows};
    }
  }
  std::vector<std::vector<uint32_t>> references(vertices);
  uint32_t f = 0;
  for (uint32_t r = 0; r < kRows; ++r) {
    for (uint32_t c = 0; c < kColumns; ++c) {
      const uint32_t v0 = r * (kColumns + 1) + c, v1 = v0 + 1, v2 = v1 + kColumns + 1, v3 = v0 + kColumns + 1;
      const uint32_t corners[2][3] = {{v0, v1, v2}, {v0, v2, v3}};
      for (const auto& corner : corners) {
        mesh.m_Faces[f].m_Material = 0;
        for (uint32_t k = 0; k < 3; ++k) {
          mesh.m_FaceIndices[f].m_Vertices[k] = uint16_t(corner[k]);
          mesh.m_Faces[f].m_Corners[k] = {corner[k], corner[k], 0xFFFFFFFFu};
          references[corner[k]].push_back(4 * f + k);
        }
        mesh.m_AllFaceNormals.emplace_back(-1.0f, 0.0f, 0.0f);
        ++f;
      }
    }
  }
  for (uint32_t v = 0; v < vertices; ++v) {
    const uint32_t first = uint32_t(mesh.m_CornerReferences.size());
    mesh.m_CornerReferences.insert(mesh.m_CornerReferences.end(), references[v].begin(), references[v].end());
    mesh.m_LightGroups.push_back({v, first, uint32_t(mesh.m_CornerReferences.size())});
  }
  mesh.SetTexture(0, texture);
  mesh.UpdateBounds();
}

// A second vertex-animation frame: the grid pushed back by a tenth of a unit.
void AddSecondFrame(CShadedMesh& mesh) {
  const size_t vertices = mesh.m_AllPositions.size();
  mesh.m_AllPositions.resize(2 * vertices);
  for (size_t v = 0; v < vertices; ++v) {
    mesh.m_AllPositions[vertices + v] = mesh.m_AllPositions[v];
    mesh.m_AllPositions[vertices + v].x += 0.1f;
  }
  const size_t faces = mesh.m_AllFaceNormals.size();
  mesh.m_AllFaceNormals.resize(2 * faces, C3DVector(-1.0f, 0.0f, 0.0f));
  mesh.m_FrameCount = 2;
  mesh.UpdateBounds();
}

struct Stage {
  explicit Stage(bool gl, bool buffered, bool animated) {
    setenv("VN_HEADLESS", "1", 1);
    if (gl) {
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
      if (GetAdapterCount() == 0) return;
    }
    CSettingsData mode;
    mode.m_Width = 800;
    mode.m_Height = 600;
    mode.m_BitsPerPixel = 32;
    if (!renderer.Init(nullptr, mode, false)) return;
    std::vector<uint32_t> texels(64 * 64, 0xFF808080u);
    texture.Create(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "grid", true);
    BuildGrid(mesh, &texture);
    if (animated) AddSecondFrame(mesh);
    if (buffered) {
      // As the mesh loader does: the sections the renderer's buffers take.
      mesh.OptimizeForVertexBuffers(mesh.m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
    }
    context.m_Camera.m_Orientation.SetIdentity();
    context.Init(&renderer, nullptr);
    // A wall of 25 x 20 instances 60 to 80 units ahead.
    for (int i = 0; i < kInstances; ++i) {
      COrientation at;
      at.position.Set(60.0f + float(i % 3), 4.5f * float(i % 25) - 54.0f, 3.0f * float(i / 25) - 30.0f);
      auto instance = std::make_unique<CMeshInstance>();
      // Init hands a buffered mesh to the renderer's buffers.
      instance->Init(&mesh, &at, nullptr);
      instance->InitLightState(true, 0.5f, 2.0f, false);
      if (animated) instance->SetAnimFrame(i % 2);
      instances.push_back(std::move(instance));
    }
    if (renderer.IsSourceUnbuffered(&mesh) == buffered) return;
    // The level's lights: an ambient light and the sun.
    CreateLevelLights(lights);
    environment.m_pLights = &lights;
    context.SetEnvironment(&environment);
    ready = true;
  }
  ~Stage() {
    context.SetEnvironment(nullptr);
    instances.clear();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
  void Frame() {
    context.BeginScene(nullptr, nullptr, true);
    context.Clear(true, true, 0xFF000000u);
    for (auto& instance : instances) context.DrawMesh(instance.get());
    context.Flush();
    context.EndScene();
  }
  CD3DRasterizer renderer;
  CRenderContext context;
  CLightList lights;
  CEnvironmentContext environment;
  CTexture texture;
  CShadedMesh mesh;
  std::vector<std::unique_ptr<CMeshInstance>> instances;
  bool ready = false;
};

// relight: every frame is later than every vertex's relighting interval.
void Draw(benchmark::State& state, bool gl, bool buffered, bool relight, bool animated = false) {
  auto stage = std::make_unique<Stage>(gl, buffered, animated);
  if (!stage->ready) {
    state.SkipWithError(gl ? "no OpenGL renderer" : "no renderer");
    return;
  }
  float now = 0.0f;
  CMeshInstance::SetWorldTime(now);
  stage->Frame();  // the staging vectors grow once
  uint64_t allocations = 0, frames = 0, transformed = 0, lit = 0, rewrites = 0;
  for (auto _ : state) {
    if (relight) now += 10.0f;
    CMeshInstance::SetWorldTime(now);
    const uint64_t before = g_Allocations.load();
    const uint32_t writes = stage->mesh.m_BufferWrites;
    stage->Frame();
    allocations += g_Allocations.load() - before;
    rewrites += stage->mesh.m_BufferWrites - writes;
    transformed += stage->context.m_Stats[kStatMeshVertices];
    lit += stage->context.m_Stats[kStatVerticesLit];
    ++frames;
  }
  const double n = static_cast<double>(frames ? frames : 1);
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["vertices_transformed_per_frame"] = static_cast<double>(transformed) / n;
  state.counters["vertices_lit_per_frame"] = static_cast<double>(lit) / n;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations) / n;
  state.counters["buffer_rewrites_per_frame"] = static_cast<double>(rewrites) / n;
}

void NullBuffered(benchmark::State& state) {
  Draw(state, false, true, false);
}
void NullSoftware(benchmark::State& state) {
  Draw(state, false, false, false);
}
void NullSoftwareRelitEveryFrame(benchmark::State& state) {
  Draw(state, false, false, true);
}
void GlBuffered(benchmark::State& state) {
  Draw(state, true, true, false);
}
void GlSoftware(benchmark::State& state) {
  Draw(state, true, false, false);
}
void NullBufferedAnimated(benchmark::State& state) {
  Draw(state, false, true, false, true);
}
void NullSoftwareAnimated(benchmark::State& state) {
  Draw(state, false, false, false, true);
}
void GlBufferedAnimated(benchmark::State& state) {
  Draw(state, true, true, false, true);
}
BENCHMARK(NullBuffered)->Unit(benchmark::kMillisecond);
BENCHMARK(NullSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(NullSoftwareRelitEveryFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(GlBuffered)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GlSoftware)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NullBufferedAnimated)->Unit(benchmark::kMillisecond);
BENCHMARK(NullSoftwareAnimated)->Unit(benchmark::kMillisecond);
BENCHMARK(GlBufferedAnimated)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
