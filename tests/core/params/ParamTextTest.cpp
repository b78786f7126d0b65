/*
 * Checks the text form of parameter values in memory and on disk: the exact bytes written, what
 * the reader tolerates, when defaults apply and what is logged. The fixture registers an Outer
 * group that nests Inner and two vectors. Values go out through WriteParamLine or SaveParamFile
 * and come back through ReadParamText, ParseParamBlock or LoadParamFile. Values with strings or
 * vectors hold pointers, so they are compared by writing both as text instead of by their bytes.
 * Loading goes through a read cache, so a test that writes a file behind the manager's back must
 * drop the cached copy first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ParamTestTypes.h"
#include "TestSupport.h"
#include "core/files/FileUtils.h"
#include "core/params/BoolParamDef.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/NumberParamDef.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"

namespace {

// A block with every kind of member this format writes: scalars, a string,
// a nested group, a vector of integers and a vector of vectors.
class TextFixture : public ::testing::Test {
 protected:
  // Types are built from the inside out, because AddParam and the vector take pointers to types
  // that already exist. The order of Outer's members fixes the child indexes used throughout:
  // Count 0, Speed 1, Name 2, Child 3, Ids 4 and Grid 5. A member added anywhere but at the end
  // shifts them.
  void SetUp() override {
    CParamManager& m = *manager;
    inner = new CMultiParamDef("Inner");
    inner->AddParam(m.Find("Boolean"), "On");
    inner->AddParam(m.Find("String"), "Label");
    ASSERT_TRUE(m.Register(inner));
    // Its name follows from its element type, so it is found later as IntegerVectorVector.
    auto* nested = new CVectorParamDef(m.Find("IntegerVector"));
    ASSERT_TRUE(m.Register(nested));
    outer = new CMultiParamDef("Outer");
    outer->AddParam(m.Find("Integer"), "Count");
    outer->AddParam(m.Find("Number"), "Speed");
    outer->AddParam(m.Find("String"), "Name");
    outer->AddParam(inner, "Child");
    outer->AddParam(m.Find("IntegerVector"), "Ids");
    outer->AddParam(nested, "Grid");
    ASSERT_TRUE(m.Register(outer));
  }

  std::string Written(CParamDef* type, void* value) {
    std::string text;
    manager->WriteParamLine(type, value, text);
    return text;
  }

  void* Child(void* value) { return outer->GetChildValue(value, 3); }
  void* Ids(void* value) { return outer->GetChildValue(value, 4); }
  void* Grid(void* value) { return outer->GetChildValue(value, 5); }

  ScopedParamManager manager;
  // Registered types belong to the manager, so these two pointers are good only while it lives.
  CMultiParamDef* inner = nullptr;
  CMultiParamDef* outer = nullptr;
};

// Takes the file byte for byte, line ends and zero bytes included, so a comparison covers the
// exact content.
std::string FileText(const std::string& path) {
  std::vector<unsigned char> bytes = vntest::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(TextFixture, SavedFileHasTheExactBytesAndLoadsBackEqual) {
  vntest::ScopedTempDir dir;
  CParamDef* rigid = CRigidBodyConstDef::Build();
  void* value = rigid->NewParamValue();
  ASSERT_TRUE(manager->SaveParamFile(rigid, value, "rigid.txt"));
  // The saved file ends with the text's zero byte. It is appended as a string of length one,
  // because a zero inside the literal would end the string there.
  const std::string expected =
      "RigidBodyConstants = {\r\n"
      "\tMaterialType = 0\r\n"
      "\tLinearDamping = 0.05000000\r\n"
      "\tAngularDamping = 0.05000000\r\n"
      "\tMassTotal = 1.00000000\r\n"
      "\tLockStrength = 0.00000000\r\n"
      "\tGravityScalar = 1.00000000\r\n"
      "}\r\n\r\n" +
      std::string(1, '\0');
  EXPECT_EQ(FileText("rigid.txt"), expected);
  EXPECT_TRUE(vntest::TemporaryFiles().empty());

  // Changed values survive a save and a load to eight decimals.
  RigidBodyConstants record{7, 0.125f, 2.5f, 1234.5678f, 0.0f, 3.0f};
  // Neighbouring floats near 1234 are about 0.00012 apart, so eight decimals are enough to get the
  // same bits back. A value such as 1e-9 would be written as 0.00000000 and be lost.
  std::memcpy(value, &record, sizeof(record));
  ASSERT_TRUE(manager->SaveParamFile(rigid, value, "rigid.txt"));
  // The file is found although its name is given in another letter case.
  void* loaded = manager->LoadParamFile(rigid, "RIGID.TXT", false);
  ASSERT_NE(loaded, nullptr);
  // Comparing bytes works because this record is packed and holds numbers only, no pointers.
  EXPECT_EQ(std::memcmp(loaded, value, sizeof(record)), 0);
  rigid->ReleaseParamValue(&loaded);

  // A save replaces what an earlier load left in the read cache.
  record.MaterialType = 8;
  std::memcpy(value, &record, sizeof(record));
  ASSERT_TRUE(manager->SaveParamFile(rigid, value, "rigid.txt"));
  loaded = manager->LoadParamFile(rigid, "rigid.txt", false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::memcmp(loaded, value, sizeof(record)), 0);
  rigid->ReleaseParamValue(&loaded);
  rigid->ReleaseParamValue(&value);
}

TEST_F(TextFixture, NestedGroupsAndVectorsRoundTrip) {
  void* value = outer->NewParamValue();
  // Count is the first member, so the group's address is also the address of Count.
  CIntegerParamDef::Set(value, -12);
  CNumberParamDef::Set(outer->GetChildValue(value, 1), 1e30f);
  // Outside quotes, the slashes would start a comment and the brace a block. Inside them they must
  // come back unchanged.
  CStringParamDef::Set(outer->GetChildValue(value, 2), "big tree // not a comment {");
  CBoolParamDef::Set(Child(value), true);
  CStringParamDef::Set(inner->GetChildValue(Child(value), 1), "x");
  auto* ids = static_cast<CVectorParamDef*>(manager->Find("IntegerVector"));
  ids->InsertElement(Ids(value), 0);
  ids->InsertElement(Ids(value), 1);
  CIntegerParamDef::Set(ids->GetChildValue(Ids(value), 0), 4);
  CIntegerParamDef::Set(ids->GetChildValue(Ids(value), 1), 9);
  auto* grid = static_cast<CVectorParamDef*>(manager->Find("IntegerVectorVector"));
  grid->InsertElement(Grid(value), 0);
  grid->InsertElement(Grid(value), 1);
  // Only the second row gets an element, so the grid also covers an empty vector within a vector.
  ids->InsertElement(grid->GetChildValue(Grid(value), 1), 0);

  std::string text = Written(outer, value);
  const std::string idsLines =
      "\tIds = {\r\n"
      "\t\tNumElements = 2\r\n"
      "\t\tElem0 = 4\r\n"
      "\t\tElem1 = 9\r\n"
      "\t}\r\n";
  EXPECT_NE(text.find(idsLines), std::string::npos) << text;
  EXPECT_NE(text.find("\t\tElem1 = {\r\n\t\t\tNumElements = 1\r\n\t\t\tElem0 = 0\r\n\t\t}\r\n"),
            std::string::npos)
      << text;
  // Numbers are written in full without an exponent. The digits after 1000000015 come from the
  // float nearest to 1e30, not from a rounding error in the writer.
  EXPECT_NE(text.find("Speed = 1000000015047466219876688855040.00000000\r\n"), std::string::npos) << text;

  void* loaded = manager->ReadParamText(outer, text.c_str(), false);
  ASSERT_NE(loaded, nullptr);
  // Writing the loaded value again and comparing texts covers all nested members at once.
  EXPECT_EQ(Written(outer, loaded), text);
  EXPECT_EQ(CVectorParamDef::GetCount(Grid(loaded)), 2u);
  EXPECT_EQ(CVectorParamDef::GetCount(grid->GetChildValue(Grid(loaded), 1)), 1u);
  EXPECT_STREQ(CStringParamDef::Get(outer->GetChildValue(loaded, 2)), "big tree // not a comment {");
  outer->ReleaseParamValue(&loaded);
  outer->ReleaseParamValue(&value);
}

TEST_F(TextFixture, OrderUnknownKeysCommentsAndLetterCaseDoNotMatter) {
  const std::string canonical =
      "Outer = {\r\n\tCount = 3\r\n\tSpeed = 2.5\r\n\tName = \"n\"\r\n"
      "\tChild = {\r\n\t\tOn = true\r\n\t\tLabel = \"l\"\r\n\t}\r\n"
      "\tIds = {\r\n\t\tNumElements = 1\r\n\t\tElem0 = 8\r\n\t}\r\n}\r\n";
  // The Extra block in the first variant stands before the real Count and holds a Count of its
  // own. Reading 99 instead of 3 would mean that the search had gone into a nested block.
  const std::vector<std::string> variants = {
      // members in another order, with keys that name no member
      "Outer = {\r\n\tIds = { NumElements = 1\r\n Elem0 = 8 }\r\n\tUnknown = 17\r\n\tChild = { Label = "
      "\"l\"\r\n"
      "On = TRUE }\r\n\tName = \"n\"\r\n\tSpeed = 2.5\r\n\tExtra = { Count = 99 }\r\n\tCount = 3\r\n}",
      // comment lines and trailing comments; names in other letter case
      "// saved by hand\r\nouter = {\r\n\t// the count\r\n\tcount = 3 // three\r\n\tSPEED = 2.5\r\n"
      "\tname = \"n\"\r\n\tchild = { on = true\r\n label = \"l\" }\r\n\tids = {\r\n numelements = 1\r\n"
      " elem0 = 8\r\n}\r\n}",
      // the first of two equal keys counts
      "Outer = { Count = 3\r\nCount = 4\r\nSpeed = 2.5\r\nName = \"n\"\r\nChild = { On = true\r\nLabel = "
      "\"l\" }\r\n"
      "Ids = { NumElements = 1\r\nElem0 = 8 } }",
  };
  void* expected = manager->ReadParamText(outer, canonical.c_str(), false);
  ASSERT_NE(expected, nullptr);
  // Checked on its own, because the loop would also pass if both sides held nothing but defaults.
  EXPECT_EQ(CIntegerParamDef::Get(expected), 3);
  for (const std::string& text : variants) {
    void* value = manager->ReadParamText(outer, text.c_str(), false);
    ASSERT_NE(value, nullptr) << text;
    EXPECT_EQ(Written(outer, value), Written(outer, expected)) << text;
    outer->ReleaseParamValue(&value);
  }
  outer->ReleaseParamValue(&expected);
}

TEST_F(TextFixture, MissingMembersKeepDefaultsAndNestedKeysStayHidden) {
  // Old contents are put in first to show that parsing resets members the text does not name,
  // rather than keeping what was there.
  void* value = outer->NewParamValue();
  CIntegerParamDef::Set(value, 42);
  CStringParamDef::Set(outer->GetChildValue(value, 2), "old");
  // Count stands only inside the nested block: missing at the outer level.
  EXPECT_TRUE(manager->ParseParamBlock(outer, value, "Outer = { Child = { Count = 5 } Speed = 1 }"));
  // The 0 is the default: neither the old 42 nor the 5 from the nested block.
  EXPECT_EQ(CIntegerParamDef::Get(value), 0);
  EXPECT_STREQ(CStringParamDef::Get(outer->GetChildValue(value, 2)), "");
  EXPECT_FLOAT_EQ(CNumberParamDef::Get(outer->GetChildValue(value, 1)), 1.0f);

  // A text without the entry leaves the value alone.
  CIntegerParamDef::Set(value, 42);
  EXPECT_FALSE(manager->ParseParamBlock(outer, value, "Inner = { On = true }"));
  // A null text counts as a text without the entry.
  EXPECT_FALSE(manager->ParseParamBlock(outer, value, nullptr));
  EXPECT_EQ(CIntegerParamDef::Get(value), 42);
  outer->ReleaseParamValue(&value);
}

TEST_F(TextFixture, ScalarReadingRules) {
  struct Case {
    const char* text;
    bool on;
    const char* label;
  };
  // A boolean is true when its text begins with "true" in any letter case, so "trueish" passes
  // while "1" and "tru" do not. In a quoted string, a backslash at the end of a line joins it to
  // the next. A string without quotes runs up to the closing brace, so it keeps comment marks and
  // its trailing space.
  const std::vector<Case> cases = {
      {"Inner = { On = TRUE }", true, ""},
      {"Inner = { On = trueish }", true, ""},
      {"Inner = { On = 1 }", false, ""},
      {"Inner = { On = tru }", false, ""},
      {"Inner = { Label = \"first\\\r\nsecond\" }", false, "firstsecond"},
      {"Inner = { Label = plain words // kept }", false, "plain words // kept "},
  };
  for (const Case& c : cases) {
    void* value = manager->ReadParamText(inner, c.text, false);
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_EQ(CBoolParamDef::Get(value), c.on) << c.text;
    EXPECT_STREQ(CStringParamDef::Get(inner->GetChildValue(value, 1)), c.label) << c.text;
    inner->ReleaseParamValue(&value);
  }
}

TEST_F(TextFixture, TopLevelNameDecidesTheEntry) {
  EXPECT_EQ(manager->ReadParamText(outer, "Inner = { On = true }", false), nullptr);
  EXPECT_EQ(manager->ReadParamText(outer, nullptr, false), nullptr);
  // The last argument asks for a value with defaults when the text has no matching entry; without
  // it the result is null.
  void* fallback = manager->ReadParamText(outer, "Inner = { On = true }", true);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(CIntegerParamDef::Get(fallback), 0);
  outer->ReleaseParamValue(&fallback);

  void* value = nullptr;
  // Here the text picks the type: its first name is looked up without regard to letter case, the
  // type is returned and a new value is handed to the caller, who must release it.
  EXPECT_EQ(manager->ParseParamText(&value, "INNER = { On = true }"), inner);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(CBoolParamDef::Get(value));
  inner->ReleaseParamValue(&value);
  EXPECT_EQ(manager->ParseParamText(&value, "Nothing = { }"), nullptr);
  EXPECT_EQ(value, nullptr);
}

TEST_F(TextFixture, MissingEndBracketIsLoggedAndWhatIsThereIsRead) {
  vntest::LogCapture log;
  // The text ends before the closing brace. The end of the text then closes the block, and the
  // members read so far count.
  void* value = manager->ReadParamText(outer, "Outer = {\r\n\tCount = 5\r\n\tName = \"cut\"\r\n", false);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(log.Contains("Missing End Bracket on Identifier: Outer\n"));
  EXPECT_EQ(CIntegerParamDef::Get(value), 5);
  EXPECT_STREQ(CStringParamDef::Get(outer->GetChildValue(value, 2)), "cut");
  outer->ReleaseParamValue(&value);
}

TEST_F(TextFixture, SavingCreatesOneFolderLevelAndReportsFailures) {
  vntest::ScopedTempDir dir;
  void* value = inner->NewParamValue();
  vntest::LogCapture log;

  // The folder "made" does not exist yet. Saving creates a single missing level, so the path with
  // two missing levels below fails.
  EXPECT_TRUE(manager->SaveParamFile(inner, value, "made/inner.txt"));
  EXPECT_TRUE(std::filesystem::exists("made/inner.txt"));
  EXPECT_TRUE(manager->SaveParamFile(inner, value, "made\\Inner2.txt"));  // other separator
  EXPECT_FALSE(log.Contains("Error Creating File"));

  EXPECT_FALSE(manager->SaveParamFile(inner, value, "one/two/inner.txt"));
  EXPECT_TRUE(log.Contains("Error Creating File: 'one/two/inner.txt' - Check Path and File Attributes!\n"));
  EXPECT_FALSE(std::filesystem::exists("one/two"));
  EXPECT_FALSE(manager->SaveParamFile(inner, value, nullptr));

  // A write that cannot complete reports failure and keeps the old file.
  vntest::WriteText("kept.txt", "old contents");
  log.Clear();
  {
    // The limit holds only inside this block, so that reading the file back afterwards is not
    // affected.
    vntest::ScopedFileSizeLimit limit(4);  // the new text runs out of room
    EXPECT_FALSE(manager->SaveParamFile(inner, value, "kept.txt"));
  }
  EXPECT_TRUE(log.Contains("Error Creating File: 'kept.txt'"));
  // The old text survives, so a save must not open the target for writing before the new text is
  // complete.
  EXPECT_EQ(FileText("kept.txt"), "old contents");
  inner->ReleaseParamValue(&value);
}

TEST_F(TextFixture, LoadingAMissingFileReportsItAndFallsBack) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  EXPECT_EQ(manager->LoadParamFile(inner, "absent.txt", false), nullptr);
  EXPECT_TRUE(log.Contains("Error Loading File: 'absent.txt' - Check Path and File Exists!\n"));
  EXPECT_TRUE(log.Contains("Current Working Directory: "));
  // The same missing file now gives a value with defaults, since the last argument asks for them.
  void* value = manager->LoadParamFile(inner, "absent.txt", true);
  ASSERT_NE(value, nullptr);
  EXPECT_FALSE(CBoolParamDef::Get(value));
  inner->ReleaseParamValue(&value);
  // Without a type or a name there is nothing to build or load, so the result is null even when
  // defaults are asked for.
  EXPECT_EQ(manager->LoadParamFile(nullptr, "absent.txt", true), nullptr);
  EXPECT_EQ(manager->LoadParamFile(inner, nullptr, true), nullptr);
}

// A file that is there but empty or damaged in its first word would give the
// defaults without a word; it is named once, with what is wrong.
TEST_F(TextFixture, AnEmptyOrDamagedFileIsNamedOnce) {
  vntest::ScopedTempDir dir;
  struct Case {
    const char* name;
    const char* text;
    const char* line;  // null: read without a line
  } cases[] = {
      {"empty", "", "LoadParamFile: 'inner.txt' is empty; its defaults apply.\n"},
      {"blank", " \r\n\t\r\n", "LoadParamFile: 'inner.txt' is empty; its defaults apply.\n"},
      {"damaged first line", "Inn#r = { On = true }",
       "LoadParamFile: 'inner.txt' is damaged or of another kind (it does not start with 'Inner'); its defaults "
       "apply.\n"},
      {"another type's file", "Outer = { Count = 2 }",
       "LoadParamFile: 'inner.txt' is damaged or of another kind (it does not start with 'Inner'); its defaults "
       "apply.\n"},
      {"good", "Inner = { On = true }", nullptr},
      {"good in another letter case", "INNER = { On = true }", nullptr},
  };
  for (const Case& c : cases) {
    vntest::WriteText("inner.txt", c.text);
    // Each case writes the same file directly, not through SaveParamFile, so without this the load
    // could return the text of the case before.
    DropCachedFile("inner.txt");
    vntest::LogCapture log;
    void* value = manager->LoadParamFile(inner, "inner.txt", true);
    ASSERT_NE(value, nullptr) << c.name;
    // On is true only where the file was really read. The damaged file also says true, so false
    // there shows that the defaults were used.
    EXPECT_EQ(CBoolParamDef::Get(value), c.line == nullptr) << c.name;
    inner->ReleaseParamValue(&value);
    if (c.line == nullptr) {
      EXPECT_EQ(log.Text(), "") << c.name;
    } else {
      // The whole captured text is compared, so a second line or a repeated one fails the case.
      EXPECT_EQ(log.Text(), c.line) << c.name;
    }
  }
  // Without defaults asked for, the line says nothing is read.
  vntest::WriteText("inner.txt", "");
  DropCachedFile("inner.txt");
  vntest::LogCapture log;
  // Without defaults the result is null, and the logged line ends differently to say so.
  EXPECT_EQ(manager->LoadParamFile(inner, "inner.txt", false), nullptr);
  EXPECT_EQ(log.Text(), "LoadParamFile: 'inner.txt' is empty; nothing is read.\n");
}
