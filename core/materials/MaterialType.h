#pragma once
// The surface materials of the physics layer, addressed everywhere by index:
// ground types name theirs, collision polygons and body constants carry one,
// and the path graph leaves out water. Each material has one record of seven
// back-end property values.

#include <cstdint>

struct MaterialTypeRecord {
  MaterialTypeRecord() = default;
  MaterialTypeRecord(float a, float b, float c, float d, float e, float f, float g, uint16_t index);

  float values[7] = {};  // handed to the physics back end unchanged
  uint16_t reserved = 0;
  uint16_t index = 0;
};

inline constexpr uint32_t kMaterialTypeCount = 23;
inline constexpr uint32_t kMaterialWater = 16;

uint32_t GetMaterialTypeCount();
// "CONCRETE" for an index beyond the table.
const char* GetMaterialTypeName(uint32_t index);
// The first record for an index beyond the table.
const MaterialTypeRecord& GetMaterialTypeRecord(uint32_t index);
// Index of the first name equal without regard to case; 0 ("CONCRETE") when
// no name is.
uint32_t FindMaterialType(const char* name);
