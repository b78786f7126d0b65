#pragma once
// A mesh's animation sequences: named frame ranges of its key tracks with the
// way time runs through them, and their sub-sequences (the clip that drives
// the nodes, texture-frame ranges, texture flips and event ranges). A
// composite record is followed directly by its sub-sequence records.

#include <cstddef>
#include <cstdint>
#include <vector>

// Kinds of sequence records.
inline constexpr int32_t kSequenceFrameRange = 0;
inline constexpr int32_t kSequenceClip = 1;
inline constexpr int32_t kSequenceTextureFlip = 2;
inline constexpr int32_t kSequenceEventRange = 3;
inline constexpr int32_t kSequenceComposite = 4;

// One record, laid out as stored.
struct AnimSequenceRecord {
  char m_Name[68] = {};  // a clip sub-sequence names the child node it drives
  int32_t m_Kind = kSequenceFrameRange;
  uint32_t m_PlayMode = 0;  // 0 clamp, 1 loop, 2 back and forth, 3 loop backwards, 4 once backwards
  uint32_t m_StartFrame = 0;
  uint32_t m_FrameCount = 0;
  float m_FramesPerSecond = 0.0f;
  float m_Length = 0.0f;  // seconds
  float m_InverseLength = 0.0f;
  // Composite: its sub-sequence count; event range: the event id; texture
  // flip: the material-animation entry.
  uint32_t m_Extra = 0;
};
static_assert(sizeof(AnimSequenceRecord) == 100, "sequence records are read as they are stored");

class CAnimSequenceTable {
 public:
  static constexpr size_t kRecordBytes = sizeof(AnimSequenceRecord);

  // Non-zero when the composite records are in ascending name order (case
  // ignored), which allows a binary search.
  uint16_t m_Sorted = 0;
  std::vector<AnimSequenceRecord> m_Records;

  size_t GetSerializedSize() const { return 4 + kRecordBytes * m_Records.size(); }
  void Write(std::vector<uint8_t>& out) const;
  // Reads the stored table from data[0, size); answers the bytes taken, or
  // 0 (the table left empty) when its records do not fit.
  size_t Read(const uint8_t* data, size_t size);
};

// The first record named q (case ignored; with prefix, the first strlen(q)
// characters only), or null. A sorted table is searched over its composites.
const AnimSequenceRecord* FindAnimSequence(const CAnimSequenceTable* table, const char* name, bool prefix);
// Every composite whose name starts with the prefix: the one found first,
// then the earlier ones nearest first, then the later ones nearest first.
void FindAllAnimSequences(const CAnimSequenceTable* table, const char* prefix,
                          std::vector<const AnimSequenceRecord*>& out);
// The next composite after the record, or null.
const AnimSequenceRecord* FindNextAnimSequenceOfType4(const CAnimSequenceTable* table,
                                                      const AnimSequenceRecord* record);
// The record itself when it is of the kind and index is 0; else the index-th
// sub-sequence of that kind of a composite; null when there is none or the
// table is damaged (a sub-sequence kind out of range, or sub-sequences that
// run past the table's end).
const AnimSequenceRecord* FindSubSequence(const CAnimSequenceTable* table, const AnimSequenceRecord* record,
                                          int32_t kind, uint32_t index);
// The time within the record under the play mode.
float MapSequenceTime(const AnimSequenceRecord& record, float time, uint32_t mode);
inline float MapSequenceTime(const AnimSequenceRecord& record, float time) {
  return MapSequenceTime(record, time, record.m_PlayMode);
}
// 1.0 when an event range of the composite with that id holds the frame the
// time maps to, else 0.0.
float GetSequenceEventWeight(const CAnimSequenceTable* table, const AnimSequenceRecord* record, uint32_t id,
                             float time);
