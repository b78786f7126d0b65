#include "sound/SoundResources.h"

#include <string>

#include "core/files/FileUtils.h"
#include "core/resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"
#include "sound/SoundFileLoader.h"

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
  CWaveFile* sound = CreateWaveFile(chosen.c_str(), bytes, size);
  ReleaseFileBuffer(bytes);
  return sound;
}

void* LoadOgg(const char* path) {
  std::string name = path;
  std::string chosen = name;
  if (GetSoundQuality() == 1.0f && name.size() >= 4) {
    std::string high = ReplaceTail(name, 4, "_hi.ogg");
    if (plat::fs::Exists(high)) chosen = high;
  }
  return CreateOggFile(chosen.c_str());
}

}  // namespace

void RegisterSoundResources() {
  RegisterResourceLoader(kResourceWav,
                         {LoadWave, [](void* object) { DeleteWaveFile(static_cast<CWaveFile*>(object)); }});
  RegisterResourceLoader(kResourceOgg,
                         {LoadOgg, [](void* object) { DeleteOggFile(static_cast<COggFile*>(object)); }});
}
