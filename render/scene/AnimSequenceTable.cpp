/*
 * Keeps a mesh's animation records in one flat array, finds them by name and maps a playback time
 * into them. A composite's parts are the m_Extra records straight after it, so position in the
 * array carries meaning and records cannot be reordered singly. FindAnimSequence yields a record,
 * FindSubSequence picks a part of it, and GetSequenceEventWeight joins that with MapSequenceTime
 * to test an event. Returned pointers lead into m_Records and do not survive its being resized or
 * read again.
 */
#include "render/scene/AnimSequenceTable.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "platform/dialog/MessageBox.h"

namespace {

// With prefix set, only strlen(query) characters count: "run" matches "RunFast", and an empty
// query matches every name.
int CompareNames(const char* query, const char* name, bool prefix) {
  return prefix ? strncasecmp(query, name, std::strlen(query)) : strcasecmp(query, name);
}

size_t IndexOf(const CAnimSequenceTable& table, const AnimSequenceRecord* record) {
  return size_t(record - table.m_Records.data());
}

bool Contains(const CAnimSequenceTable& table, const AnimSequenceRecord* record) {
  return record != nullptr && record >= table.m_Records.data() &&
         record < table.m_Records.data() + table.m_Records.size();
}

void ReportDamagedTable() {
  DebugPrintf("Num subsequences to high.  Reading into unknown memory.  Very bad.\n");
  plat::dialog::MessageBox(nullptr, "Bad number of subsequences.\n", "oops", plat::dialog::MB_OK);
}

// Binary search over [lo, hi) in which only composites are in name order, so the middle is shifted
// to a composite before comparing. With composites at 0, 3 and 6 of 8 records, middle 4 shifts up
// to 6; if the name sorts earlier, hi becomes 6 and the next probe is 3. A prefix may hit any one
// of several matching neighbours.
const AnimSequenceRecord* FindSorted(const CAnimSequenceTable& table, const char* name, bool prefix) {
  const std::vector<AnimSequenceRecord>& records = table.m_Records;
  size_t lo = 0;
  size_t hi = records.size();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    size_t probe = mid;
    while (probe < hi && records[probe].m_Kind != kSequenceComposite) ++probe;
    if (probe == hi) {
      // No composite at or above the middle: the nearest one below it, and
      // the range ends after it.
      probe = mid;
      while (probe > lo && records[probe].m_Kind != kSequenceComposite) --probe;
      if (records[probe].m_Kind != kSequenceComposite) return nullptr;
      hi = probe + 1;
    }
    const int order = CompareNames(name, records[probe].m_Name, prefix);
    if (order == 0) return &records[probe];
    if (order < 0) {
      hi = probe;
    } else {
      lo = probe + 1;
    }
  }
  return nullptr;
}

}  // namespace

void CAnimSequenceTable::Write(std::vector<uint8_t>& out) const {
  bytefields::PutU16(out, uint16_t(m_Records.size()));
  bytefields::PutU16(out, m_Sorted);
  bytefields::PutBytes(out, m_Records.data(), kRecordBytes * m_Records.size());
}

size_t CAnimSequenceTable::Read(const uint8_t* data, size_t size) {
  *this = CAnimSequenceTable();
  bytefields::Cursor in(data, size);
  const uint16_t count = in.U16();
  const uint16_t sorted = in.U16();
  // The count is checked against the bytes left before resize allocates: 250 bytes hold two
  // records of 100, so a count of 3 is refused.
  if (!in.Ok() || count > in.Left() / kRecordBytes) return 0;
  m_Sorted = sorted;
  m_Records.resize(count);
  in.Bytes(m_Records.data(), kRecordBytes * count);
  // A stored name may fill all 68 bytes; the forced zero keeps later string compares inside the
  // field.
  for (AnimSequenceRecord& record : m_Records) record.m_Name[sizeof(record.m_Name) - 1] = '\0';
  return in.Position();
}

const AnimSequenceRecord* FindAnimSequence(const CAnimSequenceTable* table, const char* name, bool prefix) {
  if (table == nullptr || name == nullptr) return nullptr;
  if (table->m_Sorted != 0) return FindSorted(*table, name, prefix);
  // An unsorted table is scanned over every kind of record, so a sub-sequence can match here,
  // unlike in the sorted search.
  for (const AnimSequenceRecord& record : table->m_Records) {
    if (CompareNames(name, record.m_Name, prefix) == 0) return &record;
  }
  return nullptr;
}

void FindAllAnimSequences(const CAnimSequenceTable* table, const char* prefix,
                          std::vector<const AnimSequenceRecord*>& out) {
  const AnimSequenceRecord* found = FindAnimSequence(table, prefix, true);
  if (found == nullptr) return;
  out.push_back(found);
  const std::vector<AnimSequenceRecord>& records = table->m_Records;
  const size_t at = IndexOf(*table, found);
  // The first hit can lie in the middle of a run of matches, hence a walk each way. Stopping at
  // the first composite that differs relies on matches being neighbours, as name order makes them.
  for (size_t i = at; i-- > 0;) {
    if (records[i].m_Kind != kSequenceComposite) continue;
    if (CompareNames(prefix, records[i].m_Name, true) != 0) break;
    out.push_back(&records[i]);
  }
  for (size_t i = at + 1; i < records.size(); ++i) {
    if (records[i].m_Kind != kSequenceComposite) continue;
    if (CompareNames(prefix, records[i].m_Name, true) != 0) break;
    out.push_back(&records[i]);
  }
}

const AnimSequenceRecord* FindNextAnimSequenceOfType4(const CAnimSequenceTable* table,
                                                      const AnimSequenceRecord* record) {
  if (table == nullptr || !Contains(*table, record)) return nullptr;
  for (size_t i = IndexOf(*table, record) + 1; i < table->m_Records.size(); ++i) {
    if (table->m_Records[i].m_Kind == kSequenceComposite) return &table->m_Records[i];
  }
  return nullptr;
}

// The index counts only parts of the wanted kind: among clip, event, event, event 1 is the third
// part.
const AnimSequenceRecord* FindSubSequence(const CAnimSequenceTable* table, const AnimSequenceRecord* record,
                                          int32_t kind, uint32_t index) {
  if (table == nullptr || !Contains(*table, record)) return nullptr;
  if (record->m_Kind == kind && index == 0) return record;
  if (record->m_Kind != kSequenceComposite) return nullptr;
  const size_t first = IndexOf(*table, record) + 1;
  uint32_t seen = 0;
  for (uint32_t k = 0; k < record->m_Extra; ++k) {
    // The walk stays within the table whatever the count claims.
    if (first + k >= table->m_Records.size()) {
      ReportDamagedTable();
      return nullptr;
    }
    const AnimSequenceRecord& sub = table->m_Records[first + k];
    if (sub.m_Kind < kSequenceFrameRange || sub.m_Kind > kSequenceComposite) {
      ReportDamagedTable();
      return nullptr;
    }
    if (sub.m_Kind == kind) {
      if (seen == index) return &sub;
      ++seen;
    }
  }
  return nullptr;
}

float MapSequenceTime(const AnimSequenceRecord& record, float time, uint32_t mode) {
  const float length = record.m_Length;
  const float x = time * record.m_InverseLength;
  switch (mode) {
    // Holds at the start of the last frame, not at the end: 3 seconds at 10 frames per second stop
    // at 2.9. A zero rate has no frame time to subtract, so the full length is the limit.
    case 0: {
      const float limit =
          record.m_FramesPerSecond != 0.0f ? length - 1.0f / record.m_FramesPerSecond : length;
      return std::max(0.0f, std::min(time, limit));
    }
    case 1:
      // floor also rounds negative values down, so with length 2, time 5 gives 1.0 and time -0.5
      // gives 1.5.
      return (x - std::floor(x)) * length;
    case 2: {
      const float k = std::floor(x);
      const float f = x - k;
      // Odd passes run backwards: length 2 and time 2.5 are a quarter into pass 1, giving 1.5. A
      // negative odd k leaves -1, which is still not 0.
      return std::fmod(k, 2.0f) == 0.0f ? f * length : (1.0f - f) * length;
    }
    case 3:
      return (1.0f - (x - std::floor(x))) * length;
    case 4:
      return std::max(0.0f, std::min(length - time, length));
    default:
      return std::max(0.0f, std::min(time, length));
  }
}

float GetSequenceEventWeight(const CAnimSequenceTable* table, const AnimSequenceRecord* record, uint32_t id,
                             float time) {
  if (table == nullptr || !Contains(*table, record)) return 0.0f;
  for (uint32_t k = 0;; ++k) {
    const AnimSequenceRecord* event = FindSubSequence(table, record, kSequenceEventRange, k);
    if (event == nullptr) return 0.0f;
    if (event->m_Extra != id) continue;
    // The clip is the nearest record before the run of event ranges.
    size_t at = IndexOf(*table, event);
    while (at > 0 && table->m_Records[at].m_Kind == kSequenceEventRange) --at;
    const AnimSequenceRecord& clip = table->m_Records[at];
    if (clip.m_Kind == kSequenceEventRange) continue;
    // The event's own play mode is applied to the clip's length and rate.
    const float mapped = MapSequenceTime(clip, time, event->m_PlayMode);
    // Compared as whole numbers in double precision: a hostile rate or time
    // can lie far beyond any integer type.
    const double frame = std::trunc(double(mapped * clip.m_FramesPerSecond + float(clip.m_StartFrame)));
    // The range is half open: a clip starting at frame 10 with 30 frames per second is at frame 25
    // after 0.5 seconds, inside an event of 10 frames from 20, while frame 30 is outside. Adding
    // as double keeps the end from wrapping at 32 bits.
    if (frame >= double(event->m_StartFrame) && frame < double(event->m_StartFrame) + event->m_FrameCount)
      return 1.0f;
  }
}
