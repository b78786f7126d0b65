#pragma once
// Every text the player reads, by key. A string file is UTF-16LE text (a
// byte-order mark optional) of records: lines of a keyword, an equals sign and
// a quoted value, each record started by its FIELD_ID. The table keeps every
// record's texts and metadata and answers the narrow text (Windows Latin code
// page) of a key; records of several files share one index, and the first
// record loaded under a key is the one looked up.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// A record's modification date and time as written (month 1 to 12, year
// since 1900).
struct StringTableDate {
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;
  int32_t month = 0;
  int32_t year = 0;
  int32_t daylightSaving = 0;
  int32_t second = 0;
};

struct StringTableEntry {
  std::u16string m_FieldId;
  std::u16string m_Text;
  std::u16string m_Context;
  std::u16string m_LocComment;
  std::u16string m_Actor;
  std::u16string m_ActorComment;
  int32_t m_MaxChars = 0;
  int32_t m_MaxLines = 0;
  int32_t m_TimeCode = -1;
  StringTableDate m_LastModified;
  // The text in the table's code page, made once when the TEXT line is read.
  std::string m_NarrowText;
};

class CStringTable {
 public:
  CStringTable();
  ~CStringTable();
  CStringTable(const CStringTable&) = delete;
  CStringTable& operator=(const CStringTable&) = delete;

  // Adds the records of a string file (after emptying the table when asked).
  // A file that cannot be opened is skipped without a message.
  void Load(const char* path, bool clearFirst);
  void Clear();
  // Adds the records of one UTF-16 text held in memory (a table built into a
  // program), after emptying the table when asked. Lines end at line feeds;
  // a byte-order mark before the first line is dropped. Null adds nothing.
  void ParseStringTableBuffer(const char16_t* text, bool clearFirst);
  // Chooses the line break "<BR>" stands for (true: carriage return and line
  // feed); a rebuild turns the texts already held over to it.
  void SetLineBreakStyle(bool crlf, bool rebuild);
  // Writes every text's line breaks in the current style and makes its
  // narrow form again.
  void RebuildNarrowCache();
  // The record of a key (exact, case-sensitive); null, with a log line, when
  // there is none.
  StringTableEntry* FindEntry(const char* key) const;
  // The key's narrow text; the key itself when it is missing (so a missing
  // text shows as its key); empty for a record without a TEXT line.
  const char* GetText(const char* key) const;

  int32_t GetVersion() const { return m_Version; }
  const std::string& GetPath() const { return m_Path; }
  size_t GetEntryCount() const { return m_Index.size(); }

  // Set: "<BR>" becomes a carriage return and a line feed, else a line feed.
  uint8_t m_LineBreakFlag = 0;
  uint32_t m_CodePage = 0;

 private:
  // h = h x 5 + c over the key's signed bytes.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const;
  };
  using Index = std::unordered_map<std::string, std::unique_ptr<StringTableEntry>, KeyHash, std::equal_to<>>;

  void ApplyLine(std::u16string_view line, StringTableEntry*& current, std::unique_ptr<StringTableEntry>& unindexed);
  std::u16string ReplaceLineBreaks(std::u16string_view text) const;

  std::string m_Path;
  int32_t m_Version = 0;
  Index m_Index;
};
