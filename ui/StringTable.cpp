#include "ui/StringTable.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/diag/DebugLog.h"
#include "platform/font/FontFace.h"
#include "platform/fs/FileSystem.h"

namespace {

// Units of one piece of a line, as the wide-character line reader the files
// were written for hands them out.
constexpr size_t kPieceUnits = 1023;

// The largest string file read: the game's hold a few hundred kilobytes; a
// file far beyond that is not one, and is not read into memory.
constexpr size_t kMaxStringFileBytes = 8u << 20;

// Reads UTF-16LE units from a file in blocks and hands out pieces of a line:
// at most kPieceUnits units, ending after the first U+000A.
class CUtf16LineReader {
 public:
  explicit CUtf16LineReader(plat::fs::File& file) : m_File(file) {}

  // Appends the next piece; false at the end of the file (nothing appended).
  bool ReadPiece(std::u16string& out) {
    size_t taken = 0;
    while (taken < kPieceUnits) {
      if (m_Pos + 1 >= m_Fill && !Refill()) break;
      const char16_t unit = char16_t(m_Block[m_Pos] | (m_Block[m_Pos + 1] << 8));
      m_Pos += 2;
      out.push_back(unit);
      ++taken;
      if (unit == u'\n') break;
    }
    return taken > 0;
  }
  bool AtEnd() const { return m_Ended && m_Pos + 1 >= m_Fill; }

 private:
  bool Refill() {
    if (m_Ended) return false;
    // A lone byte left over from the last block starts the next one.
    const size_t kept = m_Fill - m_Pos;
    if (kept > 0) m_Block[0] = m_Block[m_Pos];
    const size_t read = m_File.Read(m_Block + kept, sizeof(m_Block) - kept);
    m_Pos = 0;
    m_Fill = kept + read;
    if (read == 0) m_Ended = true;
    return m_Fill >= 2;
  }

  plat::fs::File& m_File;
  uint8_t m_Block[8192];
  size_t m_Pos = 0;
  size_t m_Fill = 0;
  bool m_Ended = false;
};

bool IsSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// A base-10 number as wcstol reads it (white space, a sign, digits up to the
// first other character; 0 without digits), held to the 32-bit range.
int32_t ParseNumber(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return int32_t(value);
}

// "day/month/year hour:minute": each field is kept once the separator after
// it is found (the minute once anything follows the colon); the rest stays.
void ParseDate(std::u16string_view text, StringTableDate& date) {
  size_t slash = text.find(u'/');
  if (slash == std::u16string_view::npos) return;
  date.day = ParseNumber(text.substr(0, slash));
  const size_t slash2 = text.find(u'/', slash + 1);
  if (slash2 == std::u16string_view::npos) return;
  date.month = ParseNumber(text.substr(slash + 1, slash2 - slash - 1));
  const size_t space = text.find(u' ', slash2 + 1);
  if (space == std::u16string_view::npos) return;
  int32_t year = ParseNumber(text.substr(slash2 + 1, space - slash2 - 1));
  if (year > 1900) year -= 1900;
  date.year = year;
  const size_t colon = text.find(u':', space + 1);
  if (colon == std::u16string_view::npos) return;
  date.hour = ParseNumber(text.substr(space + 1, colon - space - 1));
  if (colon + 1 < text.size()) date.minute = ParseNumber(text.substr(colon + 1));
  date.second = 0;
  date.daylightSaving = 0;
}

}  // namespace

size_t CStringTable::KeyHash::operator()(std::string_view key) const {
  size_t h = 0;
  for (char c : key) h = h * 5 + size_t(static_cast<signed char>(c));
  return h;
}

CStringTable::CStringTable() : m_Index(100) {}

CStringTable::~CStringTable() = default;

void CStringTable::Clear() {
  m_Index.clear();
  m_Version = 0;
}

std::u16string CStringTable::ReplaceLineBreaks(std::u16string_view text) const {
  const std::u16string_view lineBreak = m_LineBreakFlag != 0 ? u"\r\n" : u"\n";
  std::u16string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(u"<BR>"); at != std::u16string_view::npos; at = text.find(u"<BR>", from)) {
    out.append(text.substr(from, at - from));
    out.append(lineBreak);
    from = at + 4;
  }
  out.append(text.substr(from));
  return out;
}

void CStringTable::ApplyLine(std::u16string_view line, StringTableEntry*& current,
                             std::unique_ptr<StringTableEntry>& unindexed) {
  size_t equals = line.find(u"=\"");
  if (equals == std::u16string_view::npos) return;
  const std::u16string_view key = line.substr(0, equals);
  const size_t start = equals + 2;
  size_t end = line.rfind(u'"');
  std::u16string_view value;
  if (end >= start) {
    value = line.substr(start, end - start);
  } else {
    // No closing quotation mark: the value runs to the line end.
    value = line.substr(start);
    while (!value.empty() && (value.back() == u'\n' || value.back() == u'\r')) value.remove_suffix(1);
  }

  if (key == u"FILE_VERSION") {
    m_Version = ParseNumber(value);
    return;
  }
  if (key == u"FIELD_ID") {
    auto entry = std::make_unique<StringTableEntry>();
    entry->m_FieldId = value;
    std::string narrow;
    plat::font::WideToNarrow(value, narrow, m_CodePage);
    current = entry.get();
    auto [at, inserted] = m_Index.try_emplace(std::move(narrow));
    if (inserted) {
      at->second = std::move(entry);
      unindexed.reset();
    } else {
      // A key loaded before keeps its record; this one is read and dropped.
      unindexed = std::move(entry);
    }
    return;
  }
  if (current == nullptr) return;
  StringTableEntry& entry = *current;
  if (key == u"TEXT") {
    entry.m_Text = ReplaceLineBreaks(value);
    plat::font::WideToNarrow(entry.m_Text, entry.m_NarrowText, m_CodePage);
  } else if (key == u"FIELD_CONTEXT") {
    entry.m_Context = value;
  } else if (key == u"MAX_CHARS") {
    entry.m_MaxChars = ParseNumber(value);
  } else if (key == u"MAX_LINES") {
    entry.m_MaxLines = ParseNumber(value);
  } else if (key == u"LOC_COMMENT") {
    entry.m_LocComment = ReplaceLineBreaks(value);
  } else if (key == u"LAST_MODIFIED") {
    ParseDate(value, entry.m_LastModified);
  } else if (key == u"ACTOR") {
    entry.m_Actor = value;
  } else if (key == u"ACTOR_COMMENT") {
    entry.m_ActorComment = ReplaceLineBreaks(value);
  } else if (key == u"TIME_CODE") {
    entry.m_TimeCode = ParseNumber(value);
  }
}

void CStringTable::Load(const char* path, bool clearFirst) {
  if (clearFirst) Clear();
  if (path == nullptr) return;
  m_Path = path;
  // What was wrong with the file, said once, after the records that could be
  // read were taken.
  std::string problem;
  auto report = [&](size_t records) {
    if (problem.empty()) return;
    DebugPrintf("CStringTable: '%s' %s; %zu records read from it.\n", path, problem.c_str(), records);
  };
  // Nothing in the game writes string files, so they are opened read-only.
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    // A file that is not there is an optional one left out; one that is
    // there and does not open is named.
    const int error = plat::fs::GetLastError();
    if (plat::fs::Exists(path)) {
      problem = std::string("cannot be opened (") + std::strerror(error != 0 ? error : EACCES) + ")";
      report(0);
    }
    return;
  }
  const int64_t size = file.Size();
  if (size == 0) {
    problem = "is empty";
    report(0);
    return;
  }
  if (size > int64_t(kMaxStringFileBytes)) {
    problem = "is " + std::to_string(size) + " bytes, more than a string file may hold (" +
              std::to_string(kMaxStringFileBytes) + "); it is not read";
    report(0);
    return;
  }
  if (size > 0 && size % 2 != 0) {
    problem = "has an odd number of bytes (" + std::to_string(size) +
              "): it is cut short or not UTF-16 little-endian text";
  }

  const size_t before = m_Index.size();
  CUtf16LineReader reader(file);
  StringTableEntry* current = nullptr;
  std::unique_ptr<StringTableEntry> unindexed;
  std::u16string line;
  bool first = true;
  size_t lineNumber = 0, firstBadLine = 0, badLines = 0, fieldIds = 0;
  bool swapped = false, cutInValue = false;
  while (true) {
    line.clear();
    if (!reader.ReadPiece(line)) break;
    while (line.back() != u'\n' && !reader.AtEnd()) {
      if (!reader.ReadPiece(line)) break;
    }
    ++lineNumber;
    std::u16string_view text = line;
    if (first && !text.empty() && text.front() == u'\xFFFE') swapped = true;
    if (first && !text.empty() && text.front() == u'\xFEFF') text.remove_prefix(1);
    first = false;
    const size_t equals = text.find(u"=\"");
    if (equals == std::u16string_view::npos) {
      if (text.find_first_not_of(u" \t\r\n") != std::u16string_view::npos) {
        if (badLines++ == 0) firstBadLine = lineNumber;
      }
    } else {
      if (text.substr(0, equals) == u"FIELD_ID") ++fieldIds;
      // The last line of a cut file ends inside its value: no line end and
      // no closing quotation mark.
      cutInValue = text.back() != u'\n' && text.rfind(u'"') == equals + 1;
    }
    ApplyLine(text, current, unindexed);
  }
  const size_t records = m_Index.size() - before;
  if (problem.empty()) {
    if (swapped) {
      problem = "is UTF-16 big-endian (its first two bytes are FE FF); string files are UTF-16 little-endian";
    } else if (fieldIds == 0) {
      problem = "holds no FIELD_ID record: it is damaged or not UTF-16 little-endian text";
    } else if (cutInValue) {
      problem = "ends inside a value: it is cut short";
    } else if (badLines > 0) {
      problem = "has lines that are not key=\"value\" lines (" + std::to_string(badLines) +
                ", the first is line " + std::to_string(firstBadLine) + "): it is damaged";
    }
  }
  report(records);
}

void CStringTable::ParseStringTableBuffer(const char16_t* text, bool clearFirst) {
  if (clearFirst) Clear();
  if (text == nullptr) return;
  std::u16string_view rest(text);
  StringTableEntry* current = nullptr;
  std::unique_ptr<StringTableEntry> unindexed;
  bool first = true;
  while (!rest.empty()) {
    const size_t end = rest.find(u'\n');
    std::u16string_view line = rest.substr(0, end);
    rest = end == std::u16string_view::npos ? std::u16string_view() : rest.substr(end + 1);
    if (first && !line.empty() && line.front() == u'\xFEFF') line.remove_prefix(1);
    first = false;
    ApplyLine(line, current, unindexed);
  }
}

void CStringTable::SetLineBreakStyle(bool crlf, bool rebuild) {
  m_LineBreakFlag = crlf ? 1 : 0;
  if (rebuild) RebuildNarrowCache();
}

void CStringTable::RebuildNarrowCache() {
  for (auto& [key, entry] : m_Index) {
    // Back to the written form first, so a text held in either style comes
    // out in the current one.
    std::u16string& text = entry->m_Text;
    std::u16string written;
    written.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
        written.append(u"<BR>");
        ++i;
      } else if (text[i] == u'\n') {
        written.append(u"<BR>");
      } else {
        written.push_back(text[i]);
      }
    }
    text = ReplaceLineBreaks(written);
    plat::font::WideToNarrow(text, entry->m_NarrowText, m_CodePage);
  }
}

StringTableEntry* CStringTable::FindEntry(const char* key) const {
  if (key == nullptr) return nullptr;
  auto found = m_Index.find(std::string_view(key));
  if (found == m_Index.end()) {
    DebugPrintf("String table entry \"%s\" not found.\n", key);
    return nullptr;
  }
  return found->second.get();
}

const char* CStringTable::GetText(const char* key) const {
  if (key == nullptr) return "";
  const StringTableEntry* entry = FindEntry(key);
  return entry != nullptr ? entry->m_NarrowText.c_str() : key;
}
