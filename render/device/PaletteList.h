#pragma once
// The device palettes of the palettized textures. Until palettes are built
// the list holds no record; releasing empties it and is counted.

#include <cstdint>

class CPaletteList {
 public:
  CPaletteList() = default;
  CPaletteList(const CPaletteList&) = delete;
  CPaletteList& operator=(const CPaletteList&) = delete;

  // Deletes every record (the device's palettes go with the device objects).
  void ReleaseAll() { ++m_ReleaseCount; }
  uint32_t GetReleaseCount() const { return m_ReleaseCount; }

 private:
  uint32_t m_ReleaseCount = 0;
};
