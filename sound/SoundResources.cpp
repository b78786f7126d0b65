#include "sound/SoundResources.h"

#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"
#include "sound/OggFile.h"
#include "sound/WaveFile.h"

namespace {

// The "_hi" variant of a sound when the quality asks for it and it exists.
void* LoadWave(const char* path) {
  std::string name = path;
  std::string chosen = name;
  if (GetSoundQuality() > 0.1f && name.size() >= 4) {
    std::string high = ReplaceTail(name, 4, "_hi.wav");
    if (plat::fs::Exists(high)) chosen = high;
  }
  uint32_t size = 0;
  uint8_t* bytes = ReadFileRange(chosen.c_str(), &size, 0);
  if (bytes == nullptr) return nullptr;
  // A file too short for its header stays silent; one whose samples are
  // fewer than its header says (cut short, or a size from elsewhere) plays
  // what it holds. Either way the file is named.
  if (size < kWaveHeaderSize) {
    DebugPrintf("Wave file '%s' is %u bytes, shorter than its %u-byte header; it is silent.\n", chosen.c_str(),
                size, kWaveHeaderSize);
  } else if (const uint32_t claimed = uint32_t(bytes[40]) | uint32_t(bytes[41]) << 8 |
                                      uint32_t(bytes[42]) << 16 | uint32_t(bytes[43]) << 24;
             claimed > size - kWaveHeaderSize) {
    DebugPrintf("Wave file '%s' says it holds %u bytes of samples but has %u; those are played.\n",
                chosen.c_str(), claimed, size - kWaveHeaderSize);
  }
  auto sound = std::make_unique<CWaveFile>();
  sound->Load(bytes, size);
  ReleaseFileBuffer(bytes);
  return sound.release();
}

void* LoadOgg(const char* path) {
  std::string name = path;
  std::string chosen = name;
  if (GetSoundQuality() == 1.0f && name.size() >= 4) {
    std::string high = ReplaceTail(name, 4, "_hi.ogg");
    if (plat::fs::Exists(high)) chosen = high;
  }
  auto sound = std::make_unique<COggFile>();
  sound->Load(chosen.c_str(), 0);
  return sound.release();
}

}  // namespace

void RegisterSoundResources() {
  // The table holds the objects as plain pointers and gives them back here.
  RegisterResourceLoader(kResourceWav, {LoadWave, [](void* object) {
                                          std::unique_ptr<CWaveFile> sound(static_cast<CWaveFile*>(object));
                                        }});
  RegisterResourceLoader(kResourceOgg, {LoadOgg, [](void* object) {
                                          std::unique_ptr<COggFile> sound(static_cast<COggFile*>(object));
                                        }});
}
