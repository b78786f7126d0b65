// A scene of 1,000 textured, lit and fogged meshes of 500 triangles each,
// drawn a frame at a time through both graphics back ends. Reports frames
// per second and the state changes the scene issues per frame; the null
// device's frame time is the device layer's own cost.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx/Backends.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/gl/GlDevice.h"

namespace {

using namespace plat::gfx;

// Init builds one grid mesh and a set of striped textures on the chosen device, Frame replays the
// same state calls and a thousand draws over them, and RunScene times Frame and turns its call
// counts into counters. Init has to succeed before Frame may run. A failed Init leaves what it had
// created in the members, and the destructor releases just that, because the pointers start as
// null.
constexpr int kMeshes = 1000;
// The grid has 26 x 11 = 286 vertices, so 16-bit indices are enough.
constexpr int kColumns = 25, kRows = 10;  // 250 quads = 500 triangles
constexpr int kTextures = 16;
constexpr uint32_t kFvf = 0x112;  // position, normal, one UV pair

// The field order has to match kFvf, and the size, eight floats or 32 bytes, is the stride given
// to SetStreamSource.
struct Vertex {
  float x, y, z, nx, ny, nz, u, v;
};

// Projection for row vectors in a left-handed space; zf must differ from zn. Depth runs from 0 at
// zn to 1 at zf: with 1 and 200, z = 200 gives (200 * 200 - 200) / 199 = 200, and dividing by w =
// z = 200 gives 1.
Matrix PerspectiveLH(float fovY, float aspect, float zn, float zf) {
  const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  Matrix m{};
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

// Counts the state calls of the scene so both back ends report the same
// measure.
struct Counted {
  Device* d;
  uint64_t changes = 0;
  // Counts the call whatever its result, also when the value was already set.
  void RS(RenderState s, uint32_t v) { d->SetRenderState(s, v), ++changes; }
  void TSS(uint32_t st, TextureStageState s, uint32_t v) { d->SetTextureStageState(st, s, v), ++changes; }
};

// Holds one reference to each object it creates and gives them back in the destructor, so a Scene
// must not be copied.
struct Scene {
  GfxSystem* system = nullptr;
  Device* device = nullptr;
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  std::vector<Texture*> textures;
  uint32_t vertexCount = 0;

  bool Init(bool null) {
    if (null) {
      system = null::CreateNullGfxSystem();
    } else {
      // Without a display SDL is told to render offscreen. This has to be set before the system is
      // created, and the last argument replaces a value already in the environment.
      if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
      system = gl::CreateGlGfxSystem();
    }
    if (!system) return false;
    PresentParameters p;
    p.backBufferWidth = 640;
    p.backBufferHeight = 480;
    p.backBufferFormat = Format::X8R8G8B8;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    if (Failed(
            system->CreateDevice(0, DeviceType::Hal, nullptr, kCreateHardwareVertexProcessing, &p, &device)))
      return false;
    // One grid mesh shared by every instance.
    std::vector<Vertex> vertices;
    // Both loops include their end, since a row of 25 quads needs 26 vertices.
    for (int y = 0; y <= kRows; ++y)
      for (int x = 0; x <= kColumns; ++x) {
        const float fx = x / float(kColumns), fy = y / float(kRows);
        // The sheet bends through about one sine wave across its width, but all normals point
        // straight at the viewer, along -z.
        vertices.push_back({fx - 0.5f, fy - 0.5f, 0.1f * std::sin(fx * 6.28f), 0, 0, -1, fx, fy});
      }
    std::vector<uint16_t> indices;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) {
        // a and b lie on one row, c and d on the next. The last quad (x = 24, y = 9) has a = 258
        // and d = 285, the last of the 286 vertices.
        const uint16_t a = static_cast<uint16_t>(y * (kColumns + 1) + x), b = static_cast<uint16_t>(a + 1),
                       c = static_cast<uint16_t>(a + kColumns + 1), d = static_cast<uint16_t>(c + 1);
        indices.insert(indices.end(), {a, b, c, b, d, c});
      }
    vertexCount = static_cast<uint32_t>(vertices.size());
    const uint32_t vbytes = static_cast<uint32_t>(vertices.size() * sizeof(Vertex));
    const uint32_t ibytes = static_cast<uint32_t>(indices.size() * 2);
    if (Failed(device->CreateVertexBuffer(vbytes, kUsageWriteOnly, kFvf, Pool::Managed, &vb)) ||
        Failed(device->CreateIndexBuffer(ibytes, kUsageWriteOnly, Format::Index16, Pool::Managed, &ib)))
      return false;
    uint8_t* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vbytes);
    vb->Unlock();
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices.data(), ibytes);
    ib->Unlock();
    for (int t = 0; t < kTextures; ++t) {
      Texture* tex = nullptr;
      if (Failed(device->CreateTexture(64, 64, 0, 0, Format::A8R8G8B8, Pool::Managed, &tex))) return false;
      // Fills each mip level by its own size; the smaller levels hold only the start of the
      // gradient.
      for (uint32_t level = 0; level < tex->GetLevelCount(); ++level) {
        SurfaceDesc desc;
        tex->GetLevelDesc(level, &desc);
        LockedRect lr;
        tex->LockRect(level, &lr, nullptr, 0);
        for (uint32_t y = 0; y < desc.height; ++y)
          for (uint32_t x = 0; x < desc.width; ++x) {
            // Red is masked because it wraps: x = 60 in texture 2 gives 240 + 32 = 272, stored as
            // 16. Blue needs no mask, as 15 * 15 = 225 is its largest value.
            const uint32_t c = 0xFF000000u | ((x * 4 + t * 16) & 255) << 16 | ((y * 4) & 255) << 8 | (t * 15);
            std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 4, &c, 4);
          }
        tex->UnlockRect(level);
      }
      // Only a finished texture enters the list the destructor releases.
      textures.push_back(tex);
    }
    return true;
  }

  // Unbinds the resources first, then releases them before the device, and the device before the
  // system that made it.
  ~Scene() {
    if (device) {
      device->SetTexture(0, nullptr);
      device->SetStreamSource(0, nullptr, 0);
      device->SetIndices(nullptr, 0);
    }
    for (Texture* t : textures) t->Release();
    if (vb) vb->Release();
    if (ib) ib->Release();
    if (device) device->Release();
    if (system) system->Release();
  }

  // One frame; answers the state calls it made.
  uint64_t Frame(int frame) {
    Counted c{device};
    device->BeginScene();
    // The clear colour equals the fog colour, so fogged meshes fade into the background.
    device->Clear(0, nullptr, kClearTarget | kClearZBuffer, 0xFF304050u, 1.0f, 0);
    const Matrix proj = PerspectiveLH(1.0f, 640.0f / 480.0f, 1.0f, 200.0f);
    Matrix view = Matrix::Identity();
    // The distance grows from 5.00 to 5.99 over 100 frames and then starts again, so the view
    // matrix differs from one frame to the next.
    view.m[3][2] = 5.0f + 0.01f * (frame % 100);
    // The calls ahead of the mesh loop come to 19 and each mesh adds 3, so a frame counts 19 + 3 *
    // 1000 = 3019 changes. Clear, the draws and Present are not counted.
    device->SetTransform(TransformState::Projection, &proj), ++c.changes;
    device->SetTransform(TransformState::View, &view), ++c.changes;
    c.RS(RenderState::Lighting, 1);
    c.RS(RenderState::FogEnable, 1);
    c.RS(RenderState::FogVertexMode, static_cast<uint32_t>(FogMode::Linear));
    c.RS(RenderState::FogColor, 0xFF304050u);
    // Render states take a uint32_t, so the distances are passed as float bits. Meshes stand about
    // 15 to 52 units from the eye, inside the fog range of 10 to 60.
    c.RS(RenderState::FogStart, FloatBits(10.0f));
    c.RS(RenderState::FogEnd, FloatBits(60.0f));
    c.RS(RenderState::CullMode, static_cast<uint32_t>(Cull::None));
    c.TSS(0, TextureStageState::MinFilter, 2);
    c.TSS(0, TextureStageState::MagFilter, 2);
    c.TSS(0, TextureStageState::MipFilter, 2);
    Light sun;
    sun.type = LightType::Directional;
    sun.diffuse = {0.9f, 0.85f, 0.8f, 1};
    sun.direction = {0.3f, -0.5f, 0.8f};
    Light lamp;
    lamp.type = LightType::Point;
    lamp.diffuse = {0.5f, 0.4f, 0.2f, 1};
    lamp.position = {0, 0, 10};
    lamp.range = 30;
    lamp.attenuation0 = 1;
    lamp.attenuation1 = 0.05f;
    device->SetLight(0, &sun), ++c.changes;
    device->SetLight(1, &lamp), ++c.changes;
    device->LightEnable(0, true), ++c.changes;
    device->LightEnable(1, true), ++c.changes;
    device->SetVertexShader(kFvf), ++c.changes;
    // Every mesh uses the same buffers, so they are bound once, outside the loop.
    device->SetStreamSource(0, vb, sizeof(Vertex)), ++c.changes;
    device->SetIndices(ib, 0), ++c.changes;
    for (int i = 0; i < kMeshes; ++i) {
      Matrix world = Matrix::Identity();
      world.m[0][0] = world.m[1][1] = world.m[2][2] = 1.5f;
      // Places the meshes on 40 columns by 25 rows in seven depth layers: mesh 85 gets x = 5 - 20
      // = -15, y = 2 - 12 = -10 and z = 10 + 6 = 16.
      world.m[3][0] = static_cast<float>(i % 40) - 20.0f;
      world.m[3][1] = static_cast<float>((i / 40) % 25) - 12.0f;
      world.m[3][2] = 10.0f + static_cast<float>(i % 7) * 6.0f;
      device->SetTransform(TransformState::World, &world), ++c.changes;
      // Meshes come sorted by texture, as the renderer sorts them.
      device->SetTexture(0, textures[(i * kTextures) / kMeshes]), ++c.changes;
      Material m{};
      // Green falls from 0.9 to about 0.6 over the meshes, so no two neighbours share a material.
      m.diffuse = {1.0f, 0.9f - 0.0003f * static_cast<float>(i), 0.8f, 1.0f};
      m.ambient = {0.3f, 0.3f, 0.3f, 1.0f};
      device->SetMaterial(&m), ++c.changes;
      device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, vertexCount, 0, kColumns * kRows * 2);
    }
    device->EndScene();
    device->Present();
    return c.changes;
  }
};

void RunScene(benchmark::State& state, bool null) {
  Scene scene;
  if (!scene.Init(null)) {
    state.SkipWithError(null ? "null back end did not start" : "no OpenGL context");
    return;
  }
  // Null for the null device, which then reports no OpenGL counters.
  auto* gl = dynamic_cast<gl::GlDevice*>(scene.device);
  // Read after Init, so the differences below leave out the setup calls.
  const uint64_t glBefore = gl ? gl->Stats().stateChanges : 0;
  const uint64_t glCallsBefore = gl ? gl->Stats().glStateCalls : 0;
  uint64_t frames = 0, changes = 0;
  for (auto _ : state) {
    changes += scene.Frame(static_cast<int>(frames));
    ++frames;
  }
  if (gl && frames) {
    // Calls that changed a value, as the OpenGL device saw them.
    state.counters["effective_changes_per_frame"] =
        static_cast<double>(gl->Stats().stateChanges - glBefore) / static_cast<double>(frames);
    // A running total of the device, not a per-frame figure.
    state.counters["programs"] = static_cast<double>(gl->Stats().programsBuilt);
    // GL calls the device made to set state (binds, enables, uniforms).
    state.counters["gl_state_calls_per_frame"] =
        static_cast<double>(gl->Stats().glStateCalls - glCallsBefore) / static_cast<double>(frames);
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["state_changes_per_frame"] =
      benchmark::Counter(frames ? static_cast<double>(changes) / static_cast<double>(frames) : 0.0);
  state.counters["triangles_per_frame"] = kMeshes * kColumns * kRows * 2;
}

void BM_SceneNull(benchmark::State& state) {
  RunScene(state, true);
}
void BM_SceneGl(benchmark::State& state) {
  RunScene(state, false);
}

// Wall time sets the run length and the fps rate, so waiting in Present counts too.
BENCHMARK(BM_SceneNull)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SceneGl)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
