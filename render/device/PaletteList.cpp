/*
 * Turns caller colours into full 256-entry records and hands out slot numbers that index both the
 * record list and the device's palettes. Add shares a matching record, else refills one without
 * references, else appends. Release only lowers a count, so numbers stay stable until ReleaseAll.
 */
#include "render/device/PaletteList.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/gfx/Device.h"

using plat::gfx::kPaletteEntryCount;

uint32_t CPaletteList::Add(uint32_t count, const uint32_t* colours, plat::gfx::Device* device) {
  auto record = std::make_unique<PaletteRecord256>();
  for (uint32_t i = 0; i < kPaletteEntryCount; ++i) {
    plat::gfx::PaletteEntry& entry = record->m_Entries[i];
    if (i < count && colours != nullptr) {
      // 0xFF102030 gives red 0x10, green 0x20 and blue 0x30; the alpha byte is dropped.
      entry.red = static_cast<uint8_t>(colours[i] >> 16);
      entry.green = static_cast<uint8_t>(colours[i] >> 8);
      entry.blue = static_cast<uint8_t>(colours[i]);
    }
    entry.flags = 255;
  }
  // Records whose count fell to zero match too, which revives the slot without another upload.
  for (size_t n = 0; n < m_Records.size(); ++n) {
    if (std::memcmp(m_Records[n]->m_Entries, record->m_Entries, sizeof(record->m_Entries)) == 0) {
      ++m_Records[n]->m_RefCount;
      return static_cast<uint32_t>(n);
    }
  }
  record->m_RefCount = 1;
  for (size_t n = 0; n < m_Records.size(); ++n) {
    if (m_Records[n]->m_RefCount <= 0) {
      m_Records[n] = std::move(record);
      if (device != nullptr) device->SetPaletteEntries(static_cast<uint32_t>(n), m_Records[n]->m_Entries);
      return static_cast<uint32_t>(n);
    }
  }
  m_Records.push_back(std::move(record));
  DebugPrintf("Adding new palette.\n");
  const auto number = static_cast<uint32_t>(m_Records.size() - 1);
  if (device != nullptr) device->SetPaletteEntries(number, m_Records.back()->m_Entries);
  return number;
}

void CPaletteList::Release(uint32_t number) {
  if (number < m_Records.size()) {
    --m_Records[number]->m_RefCount;
    return;
  }
  DebugPrintf("Removing an invalid Palette.\n");
}
