#pragma once
// The OpenAL Soft back end of the sound device.

#include <memory>

#include "platform/audio/Audio.h"

namespace plat::audio {

// Opens the default output; when none opens, OpenAL Soft's null output. Null
// when OpenAL cannot start.
std::unique_ptr<Device> OpenOpenAlDevice();

}  // namespace plat::audio
