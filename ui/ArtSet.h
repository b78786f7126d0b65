#pragma once
// A screen's art: sprites from an art-set file. Loading comes with the user
// interface; an art set made empty stays empty.

#include <cstdint>
#include <string>

class CArtSet {
 public:
  CArtSet() = default;
  explicit CArtSet(const char* fileName) : m_FileName(fileName != nullptr ? fileName : "") {}
  ~CArtSet() = default;
  // Brings the art up to the current pixel format when it changed.
  void Reload() {}

  uint8_t m_UsesTextureFonts = 0;  // drawn with texture fonts inside a 3D scene
  std::string m_FileName;
};
