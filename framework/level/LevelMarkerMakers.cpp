/*
 * Keeps a fixed, program-wide table that pairs a joint type with its maker, filled by the setter
 * and searched by the getter.
 */
#include "framework/level/LevelMarkerMakers.h"

#include <array>

namespace {
struct MakerEntry {
  uint32_t type = 0;
  LevelMarkerMaker maker = nullptr;
};
// Two joint types take makers today; a few spare places cost nothing.
std::array<MakerEntry, 8> s_Makers{};
}  // namespace

void SetLevelMarkerMaker(uint32_t jointType, LevelMarkerMaker maker) {
  MakerEntry* free = nullptr;
  for (MakerEntry& entry : s_Makers) {
    if (entry.maker != nullptr && entry.type == jointType) {
      entry.maker = maker;
      return;
    }
    // Only noted for now: a later place may still hold this type, and a second entry for it must
    // not arise.
    if (entry.maker == nullptr && free == nullptr) free = &entry;
  }
  if (maker != nullptr && free != nullptr) *free = MakerEntry{jointType, maker};
}

LevelMarkerMaker GetLevelMarkerMaker(uint32_t jointType) {
  for (const MakerEntry& entry : s_Makers)
    if (entry.maker != nullptr && entry.type == jointType) return entry.maker;
  return nullptr;
}
