/*
 * Checks how single-value parameter types turn text into a stored value and that value back into
 * text. A value is an untyped pointer: NewParamValue creates it with the type's default, ReadText
 * fills it, the typed Get or the two text methods look at it, and ReleaseParamValue comes last.
 * The named types are looked up in a ScopedParamManager. String table results also depend on the
 * shared hooks, which are set back before the test ends.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ParamTestTypes.h"
#include "core/params/BoolParamDef.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/ParamHooks.h"
#include "core/params/NumberParamDef.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"

// A new limited value starts at zero brought into its range: 0 for 0 to 1, 2 for 2 to 5 and -1 for
// -5 to -1. Text without a number ends at that same value, so "junk" gives -1.
TEST(ScalarParam, LimitedNumbersClampWhatTheyRead) {
  struct Case {
    float lower, upper;
    const char* text;
    float expected;
    float defaultValue;
  };
  const std::vector<Case> cases = {
      {0.0f, 1.0f, "1.5", 1.0f, 0.0f},      {0.0f, 1.0f, "-2", 0.0f, 0.0f},
      {0.0f, 1.0f, "1", 1.0f, 0.0f},        {2.0f, 5.0f, "3.25 // x", 3.25f, 2.0f},
      {-5.0f, -1.0f, "junk", -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    CLimitNumberParamDef type(c.lower, c.upper);
    EXPECT_STREQ(type.GetTypeName(), "Number");
    EXPECT_EQ(type.GetTypeId(), kParamTypeNumber);
    void* value = type.NewParamValue();
    EXPECT_EQ(CNumberParamDef::Get(value), c.defaultValue) << c.text;
    type.ReadText(value, c.text);
    EXPECT_EQ(CNumberParamDef::Get(value), c.expected) << c.text;
    type.ReleaseParamValue(&value);
  }
}

TEST(ScalarParam, WrittenAndDisplayedForms) {
  ScopedParamManager manager;
  struct Case {
    const char* type;
    const char* read;
    const char* written;
    const char* display;
  };
  // "1" is not a true Boolean, while "TRUE" is, whatever its case. An integer beyond 32 bits stops
  // at 2147483647 instead of wrapping. Numbers are written with eight decimals but displayed with
  // three, and a quote inside a string is written unescaped.
  const std::vector<Case> cases = {
      {"Boolean", "TRUE", "true", "true"},
      {"Boolean", "1", "false", "false"},
      {"Integer", "  -17 apples", "-17", "-17"},
      {"Integer", "99999999999", "2147483647", "2147483647"},
      {"Number", "0.1234567", "0.12345670", "0.123"},
      {"Number", "abc", "0.00000000", "0.000"},
      {"String", "a \"b", "\"a \"b\"", "a \"b"},
  };
  for (const Case& c : cases) {
    CParamDef* type = manager->Find(c.type);
    void* value = type->NewParamValue();
    type->ReadText(value, c.read);
    std::string written;
    type->WriteText(value, written, 3);
    EXPECT_EQ(written, c.written) << c.type << " " << c.read;
    std::string display;
    type->GetDisplayText(value, display);
    EXPECT_EQ(display, c.display) << c.type << " " << c.read;
    type->ReleaseParamValue(&value);
  }
}

TEST(ScalarParam, StringTableIdsReadAsKeysOnlyWhileTheNavigatorIsOpen) {
  ScopedParamManager manager;
  CParamDef* type = manager->Find("StringTableID");
  void* value = type->NewParamValue();
  EXPECT_STREQ(CStringParamDef::Get(value), "TableIDNotSet");
  type->ReadText(value, "UI_Title");
  // No string table without a game world.
  EXPECT_STREQ(CStringParamDef::Get(value), "String Entry Not Found!");
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "Not Found!");
  // While the edit navigator is open keys are kept as they are.
  GetParamHooks().showStringKeys = true;
  type->ReadText(value, "UI_Title");
  EXPECT_STREQ(CStringParamDef::Get(value), "UI_Title");
  GetParamHooks().showStringKeys = false;
  // With a string table the key's text is read and shown.
  GetParamHooks().lookupString = [](const char* key, std::string& out) {
    if (std::string(key) != "UI_Title") return false;
    out = "Wildfire";
    return true;
  };
  type->ReadText(value, "UI_Title");
  EXPECT_STREQ(CStringParamDef::Get(value), "Wildfire");
  // A key (as the editor keeps it) displays as its text.
  GetParamHooks().showStringKeys = true;
  // The key is stored while the switch is on and displayed after it is off, so the display itself
  // has to look the key up.
  type->ReadText(value, "UI_Title");
  GetParamHooks().showStringKeys = false;
  display.clear();
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "Wildfire");
  type->ReadText(value, "UI_Missing");
  EXPECT_STREQ(CStringParamDef::Get(value), "String Entry Not Found!");
  // The hooks are shared, so a lookup left in place could change what later tests read.
  GetParamHooks().lookupString = nullptr;
  type->ReleaseParamValue(&value);
}
