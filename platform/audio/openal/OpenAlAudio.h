#pragma once
// The OpenAL Soft back end of the sound device.

#include <cstdint>
#include <memory>

#include "platform/audio/Audio.h"

namespace plat::audio {

// Opens the default output; when none opens, OpenAL Soft's null output. Null
// when OpenAL cannot start.
std::unique_ptr<Device> OpenOpenAlDevice();

// A device whose mix goes to memory instead of an output: the caller renders
// it, a run of frames at a time on its own thread, so what it plays does not
// depend on the clock or on how busy the machine is. For checking the mix.
class LoopbackDevice : public Device {
 public:
  // The next frames of the mix as 16-bit stereo, at the device's rate.
  virtual void Render(int16_t* stereo, uint32_t frames) = 0;
};

// Null when OpenAL has no loopback device.
std::unique_ptr<LoopbackDevice> OpenOpenAlLoopbackDevice(uint32_t rate);

}  // namespace plat::audio
