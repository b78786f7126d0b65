/*
 * Checks how the file and enum parameter types turn text into a stored index and back. A type is
 * found in or registered with the manager, then creates, reads, writes and releases values that
 * callers hold as untyped pointers. In both types -1 stands for text that names nothing, and it
 * has its own written form.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ParamTestTypes.h"
#include "TestSupport.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/FileParamType.h"
#include "core/resources/ResourceTable.h"
#include "platform/fs/FileSystem.h"

namespace {

std::string Write(CParamDef* type, void* value) {
  std::string out;
  type->WriteText(value, out, 2);
  return out;
}

}  // namespace

TEST(FileParamType, PathsReadAsTheirRecordAndWriteBackNormalised) {
  vntest::ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  plat::fs::CreateDirectory("data/Textures");
  // The file has to exist before the read, since a path without a file reads as -1.
  vntest::WriteText("data/Textures/smoke.tga", "x");
  ScopedParamManager manager;
  ScopedResourceTable table;
  CParamDef* type = manager->Find("File");
  ASSERT_EQ(type->GetValueSize(), 4u);

  void* value = type->NewParamValue();
  // A new value names no file. Its written text reads back as -1 too, so the empty state survives
  // a round trip.
  EXPECT_EQ(CFileParamDef::Get(value), -1);
  EXPECT_EQ(Write(type, value), "File Not Found!");
  type->ReadText(value, "Data\\Textures\\Smoke.TGA");
  int32_t index = CFileParamDef::Get(value);
  // Case and slashes are evened out before the lookup, so registering the clean path again must
  // answer the same index.
  EXPECT_EQ(index, table->Register("data/textures/smoke.tga"));
  EXPECT_EQ(Write(type, value), "data/textures/smoke.tga");
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "data/textures/smoke.tga");

  // Another spelling meets the same record; a missing file, a trailing
  // comment or the "not found" text read as no file.
  void* other = type->NewParamValue();
  type->ReadText(other, "DATA/textures/SMOKE.tga");
  EXPECT_EQ(CFileParamDef::Get(other), index);
  for (const char* text :
       {"data/textures/none.tga", "data/textures/smoke.tga // smoke", "File Not Found!", ""}) {
    // The value still holds a good index on the first pass, which shows that a failed read clears
    // it instead of keeping the old file.
    type->ReadText(other, text);
    EXPECT_EQ(CFileParamDef::Get(other), -1) << text;
  }
  type->ReleaseParamValue(&other);

  type->ReleaseParamValue(&value);
}

TEST(EnumParamTypes, NamesReadWithoutRegardToCaseAndWriteAsDeclared) {
  ScopedParamManager manager;
  auto* type = static_cast<CEnumParamDef*>(
      CEnumParamDef::Create("TextureBlendMode", {"Normal", "Additive", "Darken", "Lighten"}));
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(manager->Find("TextureBlendMode"), type);
  EXPECT_EQ(manager->Find("Enum"), nullptr);
  EXPECT_EQ(type->GetTypeId(), 11);
  // A second creation answers the registered type.
  EXPECT_EQ(CEnumParamDef::Create("textureblendmode", {"Other"}), type);
  EXPECT_EQ(type->GetNumItems(), 4u);

  struct Case {
    const char* text;
    int32_t index;
    const char* written;
  } cases[] = {
      {"additive", 1, "Additive"},         {"LIGHTEN", 3, "Lighten"},    {"Normal", 0, "Normal"},
      {"Additive // glow", -1, "INVALID"}, {"Additive ", -1, "INVALID"}, {"", -1, "INVALID"},
      {"INVALID", -1, "INVALID"},
  };
  void* value = type->NewParamValue();
  // Unlike a file value, a new enum value starts at 0, the first item.
  EXPECT_EQ(CEnumParamDef::Get(value), 0);
  // The whole text must match a name, so one trailing space or a comment gives -1.
  for (const Case& c : cases) {
    type->ReadText(value, c.text);
    EXPECT_EQ(CEnumParamDef::Get(value), c.index) << c.text;
    EXPECT_EQ(Write(type, value), c.written) << c.text;
  }
  // 4 is the first index past the end; the negative ones need their own check.
  for (int32_t bad : {4, -1, 1000, INT32_MIN}) EXPECT_STREQ(type->GetItemName(bad), "INVALID") << bad;
  type->ReleaseParamValue(&value);

  auto* empty = static_cast<CEnumParamDef*>(CEnumParamDef::Create("Nothing", {}));
  void* none = empty->NewParamValue();
  std::string display;
  // A new value is 0, which is already out of range when there are no items.
  empty->GetDisplayText(none, display);
  EXPECT_EQ(display, "INVALID");
  empty->ReadText(none, "Nothing");
  EXPECT_EQ(CEnumParamDef::Get(none), -1);
  empty->ReleaseParamValue(&none);
}
