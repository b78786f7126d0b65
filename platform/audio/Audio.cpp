/*
 * Decides which formats are playable, converts volumes to linear gain and opens the null or the
 * OpenAL device.
 */
#include "platform/audio/Audio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio/null/NullAudio.h"
#include "platform/audio/openal/OpenAlAudio.h"

namespace plat::audio {

bool IsPlayableFormat(const WaveFormat& format) {
  if (format.formatTag != kFormatPcm) return false;
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16) return false;
  if (format.channels != 1 && format.channels != 2) return false;
  if (format.blockAlign != format.channels * (format.bitsPerSample / 8)) return false;
  return format.samplesPerSec >= kFrequencyMin && format.samplesPerSec <= kFrequencyMax;
}

float GainOfVolume(int32_t volume) {
  if (volume <= kVolumeMin) return 0.0f;
  if (volume >= kVolumeMax) return 1.0f;
  // Every 2000 units are a factor of ten: -600 gives about 0.5. The limit above makes -10000 exact
  // silence instead of 0.00001.
  return std::pow(10.0f, float(volume) / 2000.0f);
}

std::unique_ptr<Device> OpenDevice() {
  const char* headless = std::getenv("VN_HEADLESS");
  // Only the exact value 1 selects the null device.
  if (headless != nullptr && std::strcmp(headless, "1") == 0) return std::make_unique<NullDevice>();
  return OpenOpenAlDevice();
}

}  // namespace plat::audio
