// The string table reads UTF-16LE files of records into one index of narrow
// texts: keys, quoting, line breaks, numbers and dates as the files write
// them, long lines, several files, and missing keys shown as themselves.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UnopenableFiles.h"
#include "platform/font/FontFace.h"
#include "ui/StringTable.h"

using namespace vntest;

namespace {

// UTF-16LE bytes of a text given as UTF-16, with a byte-order mark first
// unless asked not to.
std::vector<unsigned char> Utf16File(const std::u16string& text, bool mark = true) {
  std::vector<unsigned char> out;
  if (mark) out = {0xFF, 0xFE};
  for (char16_t unit : text) {
    out.push_back(static_cast<unsigned char>(unit & 0xFF));
    out.push_back(static_cast<unsigned char>(unit >> 8));
  }
  return out;
}

struct TableCase {
  const char* name;
  std::u16string file;
  bool lineBreakFlag;
  std::function<void(const CStringTable&)> check;
};

TEST(StringTable, RecordsReadAsTheFilesWriteThem) {
  ScopedTempDir dir;
  const std::vector<TableCase> cases = {
      {"the mark is not part of the first key", u"FIELD_ID=\"Title\"\nTEXT=\"Wildfire\"\n", false,
       [](const CStringTable& t) { EXPECT_STREQ(t.GetText("Title"), "Wildfire"); }},
      {"<BR> is a line feed", u"FIELD_ID=\"K\"\r\nTEXT=\"One<BR>Two\"\r\n", false,
       [](const CStringTable& t) { EXPECT_STREQ(t.GetText("K"), "One\nTwo"); }},
      {"<BR> with the flag is CR LF", u"FIELD_ID=\"K\"\nTEXT=\"One<BR>Two\"\n", true,
       [](const CStringTable& t) { EXPECT_STREQ(t.GetText("K"), "One\r\nTwo"); }},
      {"the second TEXT line wins", u"FIELD_ID=\"K\"\nTEXT=\"first\"\nTEXT=\"second\"\n", false,
       [](const CStringTable& t) { EXPECT_STREQ(t.GetText("K"), "second"); }},
      {"inner quotes stay", u"FIELD_ID=\"K\"\nTEXT=\"Say \"hi\" now\"\n", false,
       [](const CStringTable& t) { EXPECT_STREQ(t.GetText("K"), "Say \"hi\" now"); }},
      {"numbers read as wcstol does",
       u"FIELD_ID=\"A\"\nMAX_CHARS=\"12abc\"\nMAX_LINES=\" -3\"\nTIME_CODE=\"x\"\nFIELD_ID=\"B\"\nMAX_CHARS=\"\"\n",
       false,
       [](const CStringTable& t) {
         EXPECT_EQ(t.FindEntry("A")->m_MaxChars, 12);
         EXPECT_EQ(t.FindEntry("A")->m_MaxLines, -3);
         EXPECT_EQ(t.FindEntry("A")->m_TimeCode, 0);
         EXPECT_EQ(t.FindEntry("B")->m_MaxChars, 0);
         EXPECT_EQ(t.FindEntry("B")->m_TimeCode, -1);
       }},
      {"dates keep what was read up to a missing separator",
       u"FIELD_ID=\"Full\"\nLAST_MODIFIED=\"25/12/2002 14:30\"\nFIELD_ID=\"Day\"\nLAST_MODIFIED=\"25/12\"\n"
       u"FIELD_ID=\"None\"\nLAST_MODIFIED=\"25-12-2002\"\nFIELD_ID=\"NoMinute\"\nLAST_MODIFIED=\"1/2/99 7:\"\n",
       false,
       [](const CStringTable& t) {
         const StringTableDate& full = t.FindEntry("Full")->m_LastModified;
         EXPECT_EQ(full.day, 25);
         EXPECT_EQ(full.month, 12);
         EXPECT_EQ(full.year, 102);
         EXPECT_EQ(full.hour, 14);
         EXPECT_EQ(full.minute, 30);
         const StringTableDate& day = t.FindEntry("Day")->m_LastModified;
         EXPECT_EQ(day.day, 25);
         EXPECT_EQ(day.month, 0);
         const StringTableDate& none = t.FindEntry("None")->m_LastModified;
         EXPECT_EQ(none.day, 0);
         const StringTableDate& noMinute = t.FindEntry("NoMinute")->m_LastModified;
         EXPECT_EQ(noMinute.year, 99);
         EXPECT_EQ(noMinute.hour, 7);
         EXPECT_EQ(noMinute.minute, 0);
       }},
      {"a 3,000-character line is one line", u"FIELD_ID=\"Long\"\nTEXT=\"" + std::u16string(3000, u'x') + u"\"\n",
       false, [](const CStringTable& t) { EXPECT_EQ(std::string(t.GetText("Long")), std::string(3000, 'x')); }},
      {"malformed and early lines are ignored",
       u"TEXT=\"orphan\"\nFIELD_ID =\"Spaced\"\nnothing here\nFIELD_ID=\"K\"\nTEXT =\"no\"\nText=\"no\"\nTEXT=\"yes\"\n",
       false,
       [](const CStringTable& t) {
         EXPECT_STREQ(t.GetText("K"), "yes");
         EXPECT_EQ(t.GetEntryCount(), 1u);
       }},
      {"metadata and the version are kept",
       u"FILE_VERSION=\"7\"\nFIELD_ID=\"K\"\nFIELD_CONTEXT=\"ctx\"\nLOC_COMMENT=\"a<BR>b\"\nACTOR=\"Ann\"\n"
       u"ACTOR_COMMENT=\"c<BR>d\"\nTIME_CODE=\"1234\"\n",
       false,
       [](const CStringTable& t) {
         EXPECT_EQ(t.GetVersion(), 7);
         const StringTableEntry* e = t.FindEntry("K");
         EXPECT_EQ(e->m_Context, u"ctx");
         EXPECT_EQ(e->m_LocComment, u"a\nb");
         EXPECT_EQ(e->m_Actor, u"Ann");
         EXPECT_EQ(e->m_ActorComment, u"c\nd");
         EXPECT_EQ(e->m_TimeCode, 1234);
         EXPECT_STREQ(t.GetText("K"), "");  // no TEXT line
       }},
      {"narrow texts are in the Windows Latin code page",
       u"FIELD_ID=\"K\"\nTEXT=\"caf\u00e9 \u20ac5 \u4e2d \U0001F600\"\n", false,
       [](const CStringTable& t) { EXPECT_STREQ(t.GetText("K"), "caf\xe9 \x80" "5 ? ?"); }},
  };
  for (const TableCase& c : cases) {
    WriteBytes("t.eng", Utf16File(c.file));
    CStringTable table;
    table.m_LineBreakFlag = c.lineBreakFlag ? 1 : 0;
    table.Load("t.eng", false);
    SCOPED_TRACE(c.name);
    c.check(table);
  }
}

TEST(StringTable, FilesShareOneIndexAndTheFirstKeyWins) {
  ScopedTempDir dir;
  WriteBytes("a.eng", Utf16File(u"FIELD_ID=\"Same\"\nTEXT=\"from a\"\nFIELD_ID=\"OnlyA\"\nTEXT=\"a\"\n"));
  WriteBytes("b.eng", Utf16File(u"FIELD_ID=\"Same\"\nTEXT=\"from b\"\nFIELD_ID=\"OnlyB\"\nTEXT=\"b\"\n", false));
  CStringTable table;
  table.Load("a.eng", false);
  table.Load("b.eng", false);
  table.Load("missing.eng", false);  // skipped, the table unchanged
  EXPECT_STREQ(table.GetText("Same"), "from a");
  EXPECT_STREQ(table.GetText("OnlyA"), "a");
  EXPECT_STREQ(table.GetText("OnlyB"), "b");
  EXPECT_EQ(table.GetEntryCount(), 3u);
  // A duplicate in one file keeps its first record too.
  WriteBytes("c.eng", Utf16File(u"FIELD_ID=\"Dup\"\nTEXT=\"one\"\nFIELD_ID=\"Dup\"\nTEXT=\"two\"\n"));
  table.Load("c.eng", true);
  EXPECT_STREQ(table.GetText("Dup"), "one");
  EXPECT_EQ(table.GetEntryCount(), 1u);
}

TEST(StringTable, AMissingKeyAnswersItselfAndIsLogged) {
  ScopedTempDir dir;
  WriteBytes("t.eng", Utf16File(u"FIELD_ID=\"Known\"\nTEXT=\"yes\"\n"));
  CStringTable table;
  table.Load("t.eng", false);
  LogCapture log;
  EXPECT_STREQ(table.GetText("nokey"), "nokey");
  EXPECT_TRUE(log.Contains("String table entry \"nokey\" not found.\n"));
  EXPECT_EQ(table.FindEntry("known"), nullptr);  // keys are case-sensitive
  log.Clear();
  EXPECT_STREQ(table.GetText("Known"), "yes");
  EXPECT_FALSE(log.Contains("not found"));
}

}  // namespace

// A table built into a program: one UTF-16 text in memory, cut at line feeds,
// read by the same record rules as a file; the line-break style chosen before
// or after the texts are in.
TEST(StringTable, ATableInMemoryReadsAsAFile) {
  const std::u16string text =
      u"\xFEFF"
      u"FILE_VERSION=\"11\"\r\nFIELD_ID=\"A\"\r\nTEXT=\"One<BR>Two\"\r\nFIELD_ID=\"B\"\nTEXT=\"Last\"";
  CStringTable table;
  table.SetLineBreakStyle(true, true);
  table.ParseStringTableBuffer(text.c_str(), false);
  EXPECT_EQ(table.GetVersion(), 11);
  EXPECT_STREQ(table.GetText("A"), "One\r\nTwo");
  EXPECT_STREQ(table.GetText("B"), "Last");  // no line end after the last line

  // A rebuild turns the texts held over to the other style and back.
  table.SetLineBreakStyle(false, true);
  EXPECT_STREQ(table.GetText("A"), "One\nTwo");
  table.SetLineBreakStyle(true, false);
  EXPECT_STREQ(table.GetText("A"), "One\nTwo");
  table.RebuildNarrowCache();
  EXPECT_STREQ(table.GetText("A"), "One\r\nTwo");

  // Adding keeps what is there; clearing first does not; null adds nothing.
  const std::u16string more = u"FIELD_ID=\"C\"\nTEXT=\"Third\"\n";
  table.ParseStringTableBuffer(more.c_str(), false);
  EXPECT_EQ(table.GetEntryCount(), 3u);
  table.ParseStringTableBuffer(more.c_str(), true);
  EXPECT_EQ(table.GetEntryCount(), 1u);
  table.ParseStringTableBuffer(nullptr, false);
  EXPECT_EQ(table.GetEntryCount(), 1u);
}

// A damaged string file gives one line naming it and what is wrong, and the
// records that could be read; a good file gives no such line.
TEST(StringTable, ADamagedFileIsNamedWithWhatIsWrong) {
  ScopedTempDir dir;
  const std::u16string text = u"FILE_VERSION=\"1\"\nFIELD_ID=\"Hello\"\nTEXT=\"Hello there\"\n"
                              u"FIELD_ID=\"Bye\"\nTEXT=\"Goodbye\"\n";
  const std::vector<unsigned char> good = Utf16File(text);
  const std::string ascii = "FILE_VERSION=\"1\"\nFIELD_ID=\"Hello\"\nTEXT=\"Hello there\"\n";
  auto cut = [&](size_t size) { return std::vector<unsigned char>(good.begin(), good.begin() + size); };
  std::vector<unsigned char> bigEndian;
  for (size_t i = 0; i + 1 < good.size(); i += 2) bigEndian.insert(bigEndian.end(), {good[i + 1], good[i]});
  std::vector<unsigned char> flipped = good;
  for (size_t i = 40; i < 60; ++i) flipped[i] ^= 0xFF;
  std::vector<unsigned char> random(4000);
  uint32_t seed = 12345;
  for (unsigned char& b : random) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  std::vector<unsigned char> latin1(ascii.begin(), ascii.end());
  latin1.insert(latin1.end() - 3, 0xE9);
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* what;
  } cases[] = {
      {"cut inside a value", cut(good.size() - 12), "ends inside a value: it is cut short"},
      {"an odd length", cut(good.size() - 1), "has an odd number of bytes"},
      {"UTF-8", std::vector<unsigned char>(ascii.begin(), ascii.end()), "has an odd number of bytes"},
      {"UTF-16BE", bigEndian, "is UTF-16 big-endian"},
      {"Latin-1", latin1, "holds no FIELD_ID record"},
      {"empty", {}, "is empty"},
      {"flipped bytes", flipped, "has lines that are not key=\"value\" lines (1, the first is line 2)"},
      {"random bytes", random, "holds no FIELD_ID record"},
  };
  for (const auto& c : cases) {
    WriteBytes("bad.eng", c.bytes);
    LogCapture log;
    CStringTable table;
    table.Load("bad.eng", true);
    EXPECT_TRUE(log.Contains(std::string("CStringTable: 'bad.eng' ") + c.what)) << c.name << ": " << log.Text();
  }

  // Far larger than any string file: refused before it is read.
  {
    std::vector<unsigned char> huge = good;
    huge.resize(20u << 20, 0);
    WriteBytes("huge.eng", huge);
    LogCapture log;
    CStringTable table;
    table.Load("huge.eng", true);
    EXPECT_TRUE(log.Contains("CStringTable: 'huge.eng' is 20971520 bytes, more than a string file may hold"))
        << log.Text();
    EXPECT_EQ(table.GetEntryCount(), 0u);
  }
  // A file that is there and does not open is named; a missing one is an
  // optional file left out.
  for (const UnopenableFile& c : UnopenableFiles()) {
    std::filesystem::remove_all("locked.eng");
    c.plant("locked.eng");
    LogCapture log;
    CStringTable table;
    table.Load("locked.eng", true);
    EXPECT_TRUE(log.Contains("CStringTable: 'locked.eng' ")) << c.what << ": " << log.Text();
  }
  {
    LogCapture log;
    CStringTable table;
    table.Load("missing.eng", true);
    WriteBytes("good.eng", good);
    table.Load("good.eng", false);
    EXPECT_FALSE(log.Contains("CStringTable:")) << log.Text();
    EXPECT_STREQ(table.GetText("Bye"), "Goodbye");
  }
}
