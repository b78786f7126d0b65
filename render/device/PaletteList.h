#pragma once
// The device palettes of the palettized textures: numbered slots of 256
// entries on the device. Equal palettes share one slot; a slot whose users
// are all gone is reused by the next new palette.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Types.h"

namespace plat::gfx {
class Device;
}

struct PaletteRecord256 {
  plat::gfx::PaletteEntry m_Entries[plat::gfx::kPaletteEntryCount] = {};
  int32_t m_RefCount = 0;
};

class CPaletteList {
 public:
  CPaletteList() = default;
  CPaletteList(const CPaletteList&) = delete;
  CPaletteList& operator=(const CPaletteList&) = delete;
  ~CPaletteList() { ReleaseAll(); }

  // colours: count entries of 0xAARRGGBB (blue in the first byte). Answers
  // the device palette number.
  uint32_t Add(uint32_t count, const uint32_t* colours, plat::gfx::Device* device);
  // Gives one reference back.
  void Release(uint32_t number);
  // Deletes every record (the device's palettes go with the device objects);
  // the numbering starts again at 0.
  void ReleaseAll() { m_Records.clear(); }

  size_t GetCount() const { return m_Records.size(); }
  const PaletteRecord256* GetRecord(uint32_t number) const {
    return number < m_Records.size() ? m_Records[number].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<PaletteRecord256>> m_Records;
};
