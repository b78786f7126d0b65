// The renderer's frame on the null device: 10,000 world-space lines a frame
// through the line batch, and the device states a frame of 2,000 textured
// screen-space quads over 50 textures of mixed flags sends (render states,
// stage states and texture binds counted from the device's call log).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "core/math/3DVector.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/EnvironmentContext.h"

namespace {

// Runs whole frames through a CD3DRasterizer on the null device, so the cost measured is the
// renderer's own work and not a graphics driver's. Both benchmarks get their renderer here, and a
// null result, returned when Init fails, makes them skip with an error. Lines3D is read for its
// time per line, StateChangesPerFrame for the number of calls that reach the device. The headless
// variable is set before the renderer is created and initialised.
std::unique_ptr<CD3DRasterizer> StartRenderer() {
  setenv("VN_HEADLESS", "1", 1);
  auto renderer = std::make_unique<CD3DRasterizer>();
  CSettingsData mode;
  mode.m_Width = 800;
  mode.m_Height = 600;
  mode.m_BitsPerPixel = 32;
  if (!renderer->Init(nullptr, mode, false)) return nullptr;
  return renderer;
}

void Lines3D(benchmark::State& state) {
  auto renderer = StartRenderer();
  if (renderer == nullptr) {
    state.SkipWithError("no renderer");
    return;
  }
  // A scene's environment with its default fog: every line end takes the fog
  // state's factor.
  CEnvironmentContext environment;
  renderer->SetEnvironment(&environment);
  for (auto _ : state) {
    renderer->BeginScene();
    for (int i = 0; i < 10000; ++i) {
      const float f = static_cast<float>(i);
      renderer->DrawLine3D(C3DVector(f, 0, 0), C3DVector(f, 1, 1), 0xFFFF0000u, 0xFF00FF00u);
    }
    renderer->EndScene();
    // Emptied every frame so that the device's log cannot grow with the number of iterations.
    plat::gfx::null::AsNullDevice(renderer->GetDevice())->ClearCalls();
  }
  // The environment is declared after the renderer and so is destroyed before it; detaching it
  // keeps the renderer from holding a dangling pointer.
  renderer->SetEnvironment(nullptr);
  // Rate and invert together give elapsed time divided by lines: a 2 ms frame comes out as 200 ns
  // per line.
  state.counters["ns_per_line"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 10000.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(Lines3D)->Unit(benchmark::kMillisecond);

void StateChangesPerFrame(benchmark::State& state) {
  auto renderer = StartRenderer();
  if (renderer == nullptr) {
    state.SkipWithError("no renderer");
    return;
  }
  std::vector<uint32_t> texels(64 * 64, 0x80808080u);
  std::vector<std::unique_ptr<CTexture>> textures;
  for (uint32_t i = 0; i < 50; ++i) {
    auto texture = std::make_unique<CTexture>();
    texture->Create(texels.data(), 4, 64, 64, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "bench", true);
    const uint32_t flags[] = {0, 0x10000, 0x300000, 0x1, 0x40000 | 0x80000};
    texture->SetFlagWord(texture->GetFlags() | flags[i % 5]);
    // The cycles of 5, 3 and 4 repeat together only after 60 textures, so no two of the 50 share
    // the same combination. The largest i * 5 is 245, which still fits the uint8_t.
    texture->SetFlags(i % 3 == 0 ? 0x200 : 0x100, static_cast<uint8_t>(i * 5), 0, i % 4 == 0);
    textures.push_back(std::move(texture));
  }
  CTLVertex quad[4];
  for (CTLVertex& v : quad) v.diffuse = 0xFFFFFFFFu;
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  auto* device = plat::gfx::null::AsNullDevice(renderer->GetDevice());
  device->RecordCalls(true);
  double sent = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    device->ClearCalls();
    renderer->BeginScene();
    for (int i = 0; i < 2000; ++i) {
      // Only the first corner changes, to a partly transparent white on every seventh quad.
      quad[0].diffuse = i % 7 == 0 ? 0xC0FFFFFFu : 0xFFFFFFFFu;
      // 7 and 50 share no factor, so all 50 textures come up before one repeats, and neighbouring
      // quads always differ in texture.
      renderer->DrawPrimitives(quad, 4, indices, 2, textures[(i * 7) % 50].get(), nullptr, 0);
    }
    renderer->EndScene();
    // Counted after EndScene, so calls sent when the scene closes are included. Recording and
    // counting fall within the timed loop, so the frame time includes them.
    sent +=
        static_cast<double>(device->CountCalls("SetRenderState") +
                            device->CountCalls("SetTextureStageState") + device->CountCalls("SetTexture"));
    ++frames;
  }
  state.counters["states_per_frame"] = frames != 0 ? sent / static_cast<double>(frames) : 0.0;
}
BENCHMARK(StateChangesPerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
