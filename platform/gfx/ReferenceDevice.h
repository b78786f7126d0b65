#pragma once
// A bare device for measuring the machine: windowed 640 by 480 in the
// desktop format of adapter 0, one back buffer, no depth surface, software
// vertex processing. The settings' performance test and the renderer's
// device wrapper both make it this way.

#include "platform/gfx/Device.h"

namespace plat::gfx {

// params receives the parameters as created (may be null). The device is a
// new reference, or null with the failing result.
Result CreateReferenceDevice(GfxSystem* system, WindowHandle window, Device** device,
                             PresentParameters* params = nullptr);

}  // namespace plat::gfx
