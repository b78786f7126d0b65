/*
 * Checks the material table from both directions, name to index and index to record, including the
 * fallback to entry 0 for input that matches nothing.
 */
#include <gtest/gtest.h>

#include "core/materials/MaterialType.h"

TEST(MaterialTypeTest, NamesAreFoundWithoutRegardToCaseAndUnknownNamesAreConcrete) {
  const struct {
    const char* name;
    uint32_t index;
  } cases[] = {{"WATER", 16},  {"water", 16},    {"WaTeR", 16}, {"CONCRETE", 0}, {"RUBBER", 22},
               {"leaves", 21}, {"MOON_DUST", 0}, {"", 0},       {nullptr, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FindMaterialType(c.name), c.index) << (c.name != nullptr ? c.name : "(null)");
  }
  EXPECT_EQ(GetMaterialTypeCount(), 23u);
  // The round trip also proves the names distinct: a name used twice would return the same index
  // for both entries.
  for (uint32_t i = 0; i < GetMaterialTypeCount(); ++i)
    EXPECT_EQ(FindMaterialType(GetMaterialTypeName(i)), i);
}

TEST(MaterialTypeTest, IndicesBeyondTheTableGiveTheFirstEntry) {
  EXPECT_STREQ(GetMaterialTypeName(23), "CONCRETE");
  // Compares addresses, not contents, so index 100 must yield the very record of entry 0.
  EXPECT_EQ(&GetMaterialTypeRecord(100), &GetMaterialTypeRecord(0));
  for (uint32_t i = 0; i < GetMaterialTypeCount(); ++i) {
    EXPECT_EQ(GetMaterialTypeRecord(i).index, i);
    EXPECT_EQ(GetMaterialTypeRecord(i).reserved, 0u);
  }
  EXPECT_FLOAT_EQ(GetMaterialTypeRecord(kMaterialWater).values[0], 0.5f);
  EXPECT_FLOAT_EQ(GetMaterialTypeRecord(19).values[0], 10.0f);
  EXPECT_FLOAT_EQ(GetMaterialTypeRecord(3).values[5], 0.16f);
}
