/*
 * Creates a plain windowed device with fixed parameters, taking only the back buffer format from
 * the desktop mode of adapter 0. The mode query comes first, and its failure ends the call before
 * any device is attempted.
 */
#include "platform/gfx/ReferenceDevice.h"

namespace plat::gfx {

Result CreateReferenceDevice(GfxSystem* system, WindowHandle window, Device** device,
                             PresentParameters* params) {
  if (device == nullptr) return kErrInvalidCall;
  *device = nullptr;
  if (system == nullptr) return kErrInvalidCall;
  DisplayMode desktop;
  const Result modeResult = system->GetAdapterDisplayMode(0, &desktop);
  if (Failed(modeResult)) return modeResult;
  PresentParameters p;
  p.backBufferWidth = 640;
  p.backBufferHeight = 480;
  p.backBufferFormat = desktop.format;
  p.backBufferCount = 1;
  p.swapEffect = SwapEffect::Discard;
  p.deviceWindow = window;
  p.windowed = true;
  p.enableAutoDepthStencil = false;
  const Result result = system->CreateDevice(
      0, DeviceType::Reference, window,
      kCreateSoftwareVertexProcessing | kCreateMultithreaded | kCreateFpuPreserve, &p, device);
  // Whatever CreateDevice left there, a failing call hands back null.
  if (Failed(result)) *device = nullptr;
  // Copied after CreateDevice, which gets p by pointer, and filled even when creation failed.
  if (params != nullptr) *params = p;
  return result;
}

}  // namespace plat::gfx
