/*
 * Holds the fixed tables behind the material index: a name and a property record for each. Both
 * tables are addressed by the same number, and the lookups turn a bad index or unknown name into 0
 * instead of failing. The names are constant data, while the records are built once, on the first
 * request, and then handed out by reference.
 */
#include "core/materials/MaterialType.h"

#include <strings.h>

#include <array>

namespace {
// The position is the index, and the case numbers in MakeRecords and kMaterialWater (16, "WATER")
// rely on it. A raised count without a new name would leave a null pointer here for strcasecmp to
// read.
constexpr const char* kNames[kMaterialTypeCount] = {
    "CONCRETE", "SANDSTONE", "GRANITE", "LOOSE_ROCK",    "GRAVEL",      "SAND",        "DIRT",    "GRASS",
    "MUD",      "SNOW",      "ICE",     "WOOD",          "METAL_SOLID", "METAL_GRATE", "PLASTIC", "GLASS",
    "WATER",    "LAVA",      "ENERGY",  "DEFAULT_WHEEL", "CARPET",      "LEAVES",      "RUBBER"};

std::array<MaterialTypeRecord, kMaterialTypeCount> MakeRecords() {
  std::array<MaterialTypeRecord, kMaterialTypeCount> records;
  for (uint16_t i = 0; i < kMaterialTypeCount; ++i) {
    // Hard surfaces unless listed below.
    MaterialTypeRecord record(2.0f, 1.5f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f, i);
    // Indices 0 to 2 and 20 to 22 have no case and keep the values set above; a new material does
    // too until it gets one.
    switch (i) {
      case 3:
        record = MaterialTypeRecord(0.5f, 0.2f, 0.2f, 5.0f, 1.0f, 0.16f, 0.05f, i);
        break;
      case 4:
      case 6:
        record = MaterialTypeRecord(0.5f, 0.2f, 0.2f, 5.0f, 1.0f, 0.08f, 0.01f, i);
        break;
      case 5:
        record = MaterialTypeRecord(0.5f, 0.2f, 0.2f, 5.0f, 1.0f, 0.05f, 0.1f, i);
        break;
      case 7:
        record = MaterialTypeRecord(0.5f, 0.2f, 0.2f, 5.0f, 1.0f, 0.12f, 0.001f, i);
        break;
      case 8:
        record = MaterialTypeRecord(0.3f, 0.01f, 0.0f, 8.0f, 1.0f, 0.0f, 0.1f, i);
        break;
      case 9:
        record = MaterialTypeRecord(0.5f, 0.01f, 0.0f, 8.0f, 1.0f, 0.0f, 0.1f, i);
        break;
      case 10:
        record = MaterialTypeRecord(0.1f, 0.01f, 0.7f, 10.0f, 1.0f, 0.001f, 0.0f, i);
        break;
      case 11:
        record = MaterialTypeRecord(0.5f, 0.2f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f, i);
        break;
      case 12:
        record = MaterialTypeRecord(0.8f, 0.5f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f, i);
        break;
      case 13:
        record = MaterialTypeRecord(1.2f, 0.8f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f, i);
        break;
      case 14:
      case 15:
      case 16:
      case 17:
      case 18:
        record = MaterialTypeRecord(0.5f, 0.2f, 0.2f, 1.0f, 1.0f, 0.001f, 0.0f, i);
        break;
      case 19:
        record = MaterialTypeRecord(10.0f, 0.7f, 0.5f, 8.0f, 1.0f, 0.002f, 0.0f, i);
        break;
      default:
        break;
    }
    records[i] = record;
  }
  return records;
}

// Filled before any caller can ask (a static of this file, built on first use).
const std::array<MaterialTypeRecord, kMaterialTypeCount>& Records() {
  // The language runs this initialiser once, even with several threads calling, and the references
  // handed out stay valid until the program's static objects are destroyed.
  static const std::array<MaterialTypeRecord, kMaterialTypeCount> records = MakeRecords();
  return records;
}
}  // namespace

// The record carries its own table position, so it still tells its material when passed on alone.
MaterialTypeRecord::MaterialTypeRecord(float a, float b, float c, float d, float e, float f, float g,
                                       uint16_t ownIndex)
    : values{a, b, c, d, e, f, g}, reserved(0), index(ownIndex) {}

uint32_t GetMaterialTypeCount() {
  return kMaterialTypeCount;
}

const char* GetMaterialTypeName(uint32_t index) {
  // The index is unsigned, so a negative number passed in arrives as a huge one and also gets
  // entry 0.
  return kNames[index < kMaterialTypeCount ? index : 0];
}

const MaterialTypeRecord& GetMaterialTypeRecord(uint32_t index) {
  return Records()[index < kMaterialTypeCount ? index : 0];
}

// Whole names are compared, so "sand" gives 5 and not the earlier "SANDSTONE". A result of 0 does
// not tell a match with "CONCRETE" from a failed search.
uint32_t FindMaterialType(const char* name) {
  if (name == nullptr) return 0;
  for (uint32_t i = 0; i < kMaterialTypeCount; ++i) {
    if (strcasecmp(kNames[i], name) == 0) return i;
  }
  return 0;
}
