#pragma once
// The renderer's device wrapper and the process-wide graphics system behind
// it: display-mode enumeration, device creation with its presentation
// parameters, the default and current render targets, reset and release.

#include <cstdint>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

// Where drawing goes: colour and depth surfaces (not owned) and the viewport.
struct CRenderTargetRecord {
  plat::gfx::Surface* m_Color = nullptr;
  plat::gfx::Surface* m_Depth = nullptr;
  plat::gfx::Viewport m_Viewport;
};

class CD3DDevice {
 public:
  CD3DDevice() = default;
  CD3DDevice(const CD3DDevice&) = delete;
  CD3DDevice& operator=(const CD3DDevice&) = delete;
  ~CD3DDevice() { ReleaseObjects(false); }

  // Creates the device for the window: full screen in the mode, or in a
  // window of the window's client size in the desktop format. Any previous
  // device is released first. False when no depth format fits or the
  // system refuses.
  bool Create(plat::window::HWND window, bool fullScreen, const plat::gfx::DisplayMode& mode,
              uint32_t adapter, plat::gfx::DeviceType type);
  // A bare device for measuring the machine (see platform/gfx/ReferenceDevice.h).
  bool CreateReferenceDevice(plat::window::HWND window);
  // Releases the surfaces and the device, and with the flag the graphics
  // system too. False when a count left over shows a leak.
  bool ReleaseObjects(bool releaseDirect3D);
  bool Release() { return ReleaseObjects(true); }
  plat::gfx::Result TestCooperativeLevel();
  // Resets the device with the kept parameters and takes the new default
  // surfaces and viewport as current.
  bool Reset();
  bool Present();
  // A box {min x, min y, min z, max x, max y, max z}, or the whole colour
  // surface with depth 0 to 1 when null.
  void SetViewportRect(const float* box);
  bool SetRenderTarget(const CRenderTargetRecord& record);
  bool RestoreDefaultTarget();

  plat::gfx::Device* GetDevice() const { return m_Device; }
  const plat::gfx::Caps& GetCaps() const { return m_Caps; }
  const plat::gfx::PresentParameters& GetPresentParameters() const { return m_Params; }
  const CRenderTargetRecord& GetCurrentTarget() const { return m_Current; }
  const CRenderTargetRecord& GetDefaultTarget() const { return m_Default; }
  bool IsFullScreen() const { return m_FullScreen; }
  // The display mode the device was made in (the desktop's in a window).
  const plat::gfx::DisplayMode& GetDisplayMode() const { return m_Mode; }
  bool IsMixedProcessing() const { return m_MixedProcessing; }

 private:
  void TakeDefaultTarget();
  void DropDefaultTarget();

  plat::window::HWND m_Window = nullptr;
  bool m_FullScreen = false;
  plat::gfx::Device* m_Device = nullptr;
  plat::gfx::PresentParameters m_Params;
  plat::gfx::DisplayMode m_Mode;
  // The default surfaces hold one reference each; the current record only
  // points to surfaces someone else holds.
  CRenderTargetRecord m_Default;
  CRenderTargetRecord m_Current;
  plat::gfx::Caps m_Caps;
  bool m_MixedProcessing = false;
};

// The graphics system: created on first need and shared by every device
// wrapper. CreateDirect3D shows a message box and ends the program with a
// failure status when none can be had.
void CreateDirect3D(plat::window::HWND window);
// The system, or null when none exists yet.
plat::gfx::GfxSystem* GetDirect3D();
// Releases the system (the next need creates a new one).
void ReleaseDirect3D();
// Where new systems come from; null restores plat::gfx::CreateGfxSystem.
// Tests hand in a configured null system this way.
using GfxSystemFactory = plat::gfx::GfxSystem* (*)();
void SetGfxSystemFactory(GfxSystemFactory factory);

// 0 when no system can be created.
uint32_t GetAdapterCount();
// Appends the adapter's full-screen modes of the depth (16: formats of one or
// two bytes per texel; otherwise three or four), with renderTargetOnly only
// those whose display format takes a render-target texture format.
void EnumDisplayModes(uint32_t adapter, uint32_t bitsPerPixel, std::vector<plat::gfx::DisplayMode>& modes,
                      bool renderTargetOnly);
