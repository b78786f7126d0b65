#include "sound/OggFile.h"

#include "core/diag/DebugLog.h"
#include "sound/ActiveSound.h"

bool COggFile::Load(const void* path, uint32_t) {
  m_Path = path != nullptr ? static_cast<const char*>(path) : "";
  return CSoundFile::Load(m_Path.c_str(), 0);
}

std::unique_ptr<CActiveSound> COggFile::CreateActiveSound(ActiveSoundDesc&, CSoundMan*) {
  DebugPrintf("COggFile: streamed sound is not played: %s\n", m_Path.c_str());
  return nullptr;
}
