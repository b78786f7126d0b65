/*
 * Checks how parameter types lay out and own their values: member offsets inside a group, the
 * single registration of a constants block that must match its C++ record, and members hidden from
 * the editor but still read and written as text. Each test first makes a ScopedParamManager,
 * because FindParamType looks in the manager that is current. Values are plain byte blocks that
 * come from NewParamValue and go back through ReleaseParamValue, which also clears the caller's
 * pointer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ParamTestTypes.h"
#include "TestSupport.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"

TEST(ParamDef, GroupLaysMembersEndToEndWithoutGaps) {
  ScopedParamManager manager;
  CMultiParamDef group("Mixed");
  group.AddParam(FindParamType("Integer"), "I");
  group.AddParam(FindParamType("Boolean"), "B");
  group.AddParam(FindParamType("Number"), "N");
  group.AddParam(FindParamType("String"), "S");
  group.AddParam(FindParamType("IntegerVector"), "V");
  EXPECT_EQ(group.GetTypeId(), kParamTypeGroup);
  // The sizes are those of Integer, Boolean, Number, String and the vector, so the members start
  // at 0, 4, 5, 9 and 17. The 8 is a pointer, which ties this test to 64-bit builds.
  EXPECT_EQ(group.GetValueSize(), 4u + 1u + 4u + 8u + 12u);

  void* value = group.NewParamValue();
  auto* bytes = static_cast<uint8_t*>(value);
  EXPECT_EQ(group.GetChildValue(value, 0), value);
  EXPECT_EQ(group.GetChildValue(value, 2), bytes + 5);  // the Number follows the byte-sized Boolean
  EXPECT_EQ(group.GetChildValue(value, 3), bytes + 9);
  EXPECT_EQ(group.GetChildValue(value, 4), bytes + 17);
  EXPECT_EQ(group.GetChildValue(value, 5), nullptr);
  EXPECT_EQ(group.GetNumChildren(value), 5u);
  EXPECT_EQ(group.GetChildType(value, 1), FindParamType("Boolean"));

  // The unaligned string pointer at byte 9 holds the default text.
  EXPECT_STREQ(CStringParamDef::Get(bytes + 9), "");
  CStringParamDef::Set(bytes + 9, "moved");
  std::string label;
  group.GetChildLabel(value, 3, label);
  group.GetDisplayText(value, label);
  EXPECT_EQ(label, "S: <Mixed>");

  group.ReleaseParamValue(&value);
  EXPECT_EQ(value, nullptr);
  group.ReleaseParamValue(&value);  // a null value is left alone
}

TEST(ParamDef, ConstantsBlockIsBuiltOnceAndRecordFitsItsValue) {
  ScopedParamManager manager;
  size_t before = manager->GetNumTypes();
  CParamDef* first = CRigidBodyConstDef::Build();
  // The second call finds the type by name and returns it, so the type count grows by one only.
  CParamDef* second = CRigidBodyConstDef::Build();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(manager->GetNumTypes(), before + 1);
  EXPECT_EQ(static_cast<CMultiParamDef*>(first)->GetNumMembers(), 6u);
  // This has to hold before the memcpy below, which copies the record's full size out of the
  // value.
  ASSERT_TRUE(CheckParamRecordSize(first, sizeof(RigidBodyConstants), "RigidBodyConstants"));
  {
    vntest::LogCapture log;
    EXPECT_FALSE(CheckParamRecordSize(first, 20, "ShortRecord"));
    EXPECT_TRUE(
        log.Contains("CParamDef: Record ShortRecord has 20 bytes but values of RigidBodyConstants have 24!"));
  }

  void* value = first->NewParamValue();
  RigidBodyConstants record;
  std::memcpy(&record, value, sizeof(record));
  EXPECT_EQ(record.MaterialType, 0);
  EXPECT_FLOAT_EQ(record.LinearDamping, 0.05f);
  EXPECT_FLOAT_EQ(record.MassTotal, 1.0f);
  EXPECT_FLOAT_EQ(record.GravityScalar, 1.0f);
  first->ReleaseParamValue(&value);
}

TEST(ParamDef, HiddenMembersAreHiddenFromTheEditorOnly) {
  ScopedParamManager manager;
  // Made with new because the manager keeps a type it has accepted; the test must not delete it.
  auto* group = new CMultiParamDef("WithHidden");
  group->AddParam(FindParamType("Number"), "Shown", "help text");
  group->AddParam(FindParamType("Number"), "Derived", nullptr, true);
  ASSERT_TRUE(manager->Register(group));
  EXPECT_FALSE(group->IsChildHidden(nullptr, 0));
  EXPECT_TRUE(group->IsChildHidden(nullptr, 1));
  EXPECT_STREQ(group->GetChildHelp(nullptr, 0), "help text");
  EXPECT_STREQ(group->GetChildHelp(nullptr, 1), "");

  void* value = manager->ReadParamText(group, "WithHidden = { Shown = 1\r\nDerived = 2 }", false);
  ASSERT_NE(value, nullptr);
  std::string text;
  manager->WriteParamLine(group, value, text);
  EXPECT_EQ(text, "WithHidden = {\r\n\tShown = 1.00000000\r\n\tDerived = 2.00000000\r\n}\r\n\r\n");
  group->ReleaseParamValue(&value);
}
