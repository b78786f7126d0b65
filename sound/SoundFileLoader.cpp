/*
 * Makes, names and deletes small sound objects that hold a file name and, for a wave, a size; the
 * bytes passed in are not read.
 */
#include "sound/SoundFileLoader.h"

#include <string>

class CWaveFile {
 public:
  std::string m_FileName;
  uint32_t m_Size = 0;
};

class COggFile {
 public:
  std::string m_FileName;
};

CWaveFile* CreateWaveFile(const char* fileName, const uint8_t*, uint32_t size) {
  auto* sound = new CWaveFile();
  // A std::string cannot be built from null, so a missing name becomes "".
  sound->m_FileName = fileName != nullptr ? fileName : "";
  sound->m_Size = size;
  return sound;
}

void DeleteWaveFile(CWaveFile* sound) {
  delete sound;
}

COggFile* CreateOggFile(const char* fileName) {
  auto* sound = new COggFile();
  sound->m_FileName = fileName != nullptr ? fileName : "";
  return sound;
}

void DeleteOggFile(COggFile* sound) {
  delete sound;
}

// The text belongs to the sound and ends with it.
const char* GetWaveFileName(const CWaveFile* sound) {
  return sound != nullptr ? sound->m_FileName.c_str() : "";
}

const char* GetOggFileName(const COggFile* sound) {
  return sound != nullptr ? sound->m_FileName.c_str() : "";
}
