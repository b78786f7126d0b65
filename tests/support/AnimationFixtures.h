#pragma once
// Sequence tables for tests that play animations: a composite record with
// its clip (and optional event ranges), laid out as a mesh stores them.

#include <cstdint>
#include <initializer_list>

#include "render/scene/AnimSequenceTable.h"

namespace vntest {

struct EventSpan {
  uint32_t m_Id;
  uint32_t m_StartFrame;
  uint32_t m_FrameCount;
};

// One playable sequence: a composite of the name followed by a clip that
// drives the node itself (or the named child) at fps over its length.
struct SequenceSpec {
  const char* m_Name;
  uint32_t m_PlayMode = 0;
  float m_Length = 1.0f;
  float m_FramesPerSecond = 30.0f;
  uint32_t m_StartFrame = 0;
  std::initializer_list<EventSpan> m_Events = {};
  const char* m_ChildNode = "";
};

AnimSequenceRecord MakeSequenceRecord(const char* name, int32_t kind, uint32_t playMode, uint32_t startFrame,
                                      uint32_t frameCount, float framesPerSecond, float length,
                                      uint32_t extra);
// Appends the composite and its sub-sequences.
void AddSequence(CAnimSequenceTable& table, const SequenceSpec& sequence);
// The composites in the given order (the table is marked unsorted).
CAnimSequenceTable MakeSequenceTable(std::initializer_list<SequenceSpec> sequences);

}  // namespace vntest
