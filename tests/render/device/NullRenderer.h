/*
 * Gives a test a real renderer on a null graphics system, so that device state and calls can be
 * inspected without a display. The fixture's constructor creates the system and installs a factory
 * that hands it out; the test may then change the system's settings, and Start builds the renderer
 * on it. State() and its shorthands read what the renderer has set on the null device.
 */
#pragma once
// A renderer on a null graphics system that the test configures (caps,
// texture memory) before it calls Start.

#include <gtest/gtest.h>

#include <memory>

#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"

namespace vntest {

// The factory is a plain function pointer and can carry no state, so the system lives here. Being
// static in an inline function, the slot is one for the whole program.
inline plat::gfx::GfxSystem*& NullSystemSlot() {
  static plat::gfx::GfxSystem* system = nullptr;
  return system;
}

// The caller gets a reference of its own to release; the slot keeps the one from creation.
inline plat::gfx::GfxSystem* HandOutNullSystem() {
  plat::gfx::GfxSystem* system = NullSystemSlot();
  if (system != nullptr) system->AddRef();
  return system;
}

class NullRendererTest : public ::testing::Test {
 protected:
  NullRendererTest() {
    NullSystemSlot() = plat::gfx::null::CreateNullGfxSystem();
    System()->SetRecordCalls(true);
    SetGfxSystemFactory(&HandOutNullSystem);
  }
  // The order matters: the renderer goes first, then the device layer with its reference, and the
  // slot's own reference last, so the system outlives its users.
  ~NullRendererTest() override {
    m_Renderer.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    NullSystemSlot()->Release();
    NullSystemSlot() = nullptr;
  }

  static plat::gfx::null::NullGfxSystem* System() { return plat::gfx::null::AsNullSystem(NullSystemSlot()); }

  // A windowed 640 x 480 32-bit renderer.
  CD3DRasterizer& Start(uint32_t width = 640, uint32_t height = 480) {
    m_Renderer = std::make_unique<CD3DRasterizer>();
    CSettingsData mode;
    mode.m_Width = width;
    mode.m_Height = height;
    mode.m_BitsPerPixel = 32;
    mode.m_Fullscreen = 0;
    EXPECT_TRUE(m_Renderer->Init(nullptr, mode, false));
    return *m_Renderer;
  }
  // Valid only after Start, since it goes through m_Renderer; the same holds for State, RS and
  // TSS.
  plat::gfx::null::NullDevice* Device() const {
    return plat::gfx::null::AsNullDevice(m_Renderer->GetDevice());
  }
  const plat::gfx::StateBlock& State() const { return Device()->State(); }
  uint32_t RS(plat::gfx::RenderState state) const { return State().RenderStateValue(state); }
  uint32_t TSS(uint32_t stage, plat::gfx::TextureStageState type) const {
    return State().StageValue(stage, type);
  }

  std::unique_ptr<CD3DRasterizer> m_Renderer;
};

}  // namespace vntest
