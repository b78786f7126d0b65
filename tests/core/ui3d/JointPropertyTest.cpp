/*
 * Checks the lookup that pulls one value out of a property text whose entries are split by commas
 * or line breaks. A table of texts and keys goes through GetJointProperty, and a second test reads
 * number lists through GetJointPropertyFloats. Outputs hold leftover values before the calls, so a
 * failed lookup has to show that it clears them or fills in the default.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/ui3d/JointProperty.h"

namespace {

struct PropertyCase {
  const char* text;
  const char* key;
  bool found;
  const char* value;
};

TEST(JointProperty, FindsWholeEntryKeysAndReadsTheirValues) {
  // Keys match without regard to case and only as a whole, so "state" is not found inside
  // "default_state". Quotes and angle brackets shield the commas within them, and an entry without
  // "=" is found with an empty value.
  const PropertyCase cases[] = {
      {"type = button, ID = Ok", "type", true, "button"},
      {"type = button, ID = Ok", "id", true, "Ok"},
      {"ID=Start", "ID", true, "Start"},
      {"  id   =   Start  ", "ID", true, "Start"},
      {"ID", "ID", true, ""},
      {"rclickback, num_states = 3", "rclickback", true, ""},
      {"rclickback, num_states = 3", "num_states", true, "3"},
      {"default_state = 1", "state", false, ""},
      {"ParentID = Main", "ID", false, ""},
      {"ParentID = Main", "ParentID", true, "Main"},
      // a key that is only the front of a longer one is passed over
      {"IDs = 2, ID = 3", "ID", true, "3"},
      {"type = button\nID = Ok", "ID", true, "Ok"},
      {"text = \"a, b\", ID = x", "text", true, "a, b"},
      {"text = \"a,\nb  \"", "text", true, "a,\nb"},
      {"colour = <1, 0.5, 0>", "colour", true, "1, 0.5, 0"},
      {"name = \"open", "name", true, "open"},
      {"", "ID", false, ""},
      {"type = button", "", false, ""},
  };
  for (const PropertyCase& c : cases) {
    std::string value = "left over";
    EXPECT_EQ(GetJointProperty(c.text, c.key, &value), c.found) << c.text << " / " << c.key;
    EXPECT_EQ(value, c.value) << c.text << " / " << c.key;
  }
  std::string value = "left over";
  EXPECT_FALSE(GetJointProperty(nullptr, "ID", &value));
  EXPECT_EQ(value, "");
  EXPECT_FALSE(GetJointProperty("ID = 1", nullptr, &value));
  // A null output turns the call into a plain test for presence.
  EXPECT_TRUE(GetJointProperty("ID = 1", "ID", nullptr));
}

TEST(JointProperty, NumberListsFillMissingEntriesWithTheDefault) {
  float out[4] = {};
  EXPECT_TRUE(GetJointPropertyFloats("colour = <1, 0.5, 0>", "colour", out, 4, 1.0f));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 0.5f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);

  // Without brackets the value ends at the first comma.
  EXPECT_TRUE(GetJointPropertyFloats("colour = 1, 0.5, 0", "colour", out, 4, 7.0f));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], 7.0f);
  EXPECT_FLOAT_EQ(out[2], 7.0f);
  EXPECT_FLOAT_EQ(out[3], 7.0f);

  // The key is missing, yet the array is still filled, here with 9, so callers can use it without
  // checking the result.
  EXPECT_FALSE(GetJointPropertyFloats("size = 2", "colour", out, 3, 9.0f));
  EXPECT_FLOAT_EQ(out[0], 9.0f);
  EXPECT_FLOAT_EQ(out[2], 9.0f);

  // More numbers than asked for: the rest are not read.
  float two[3] = {0, 0, 42.0f};
  EXPECT_TRUE(GetJointPropertyFloats("p = <3, 4, 5>", "p", two, 2, 0.0f));
  EXPECT_FLOAT_EQ(two[1], 4.0f);
  EXPECT_FLOAT_EQ(two[2], 42.0f);
}

}  // namespace
