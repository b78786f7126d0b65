/*
 * Turns short sequence descriptions into table records in memory. Each description becomes a run
 * of neighbouring records: the composite, its clip, then its event ranges. The composite stores
 * how many records of the run follow it, so the order of the appends matters.
 */
#include "AnimationFixtures.h"

#include <cmath>
#include <cstring>

namespace vntest {

AnimSequenceRecord MakeSequenceRecord(const char* name, int32_t kind, uint32_t playMode, uint32_t startFrame,
                                      uint32_t frameCount, float framesPerSecond, float length,
                                      uint32_t extra) {
  AnimSequenceRecord r;
  std::strncpy(r.m_Name, name, sizeof(r.m_Name) - 1);
  r.m_Kind = kind;
  r.m_PlayMode = playMode;
  r.m_StartFrame = startFrame;
  r.m_FrameCount = frameCount;
  r.m_FramesPerSecond = framesPerSecond;
  r.m_Length = length;
  // A zero length stores 0 here instead of dividing by zero.
  r.m_InverseLength = length != 0.0f ? 1.0f / length : 0.0f;
  r.m_Extra = extra;
  return r;
}

void AddSequence(CAnimSequenceTable& table, const SequenceSpec& s) {
  // Rounds instead of truncating: 1.25 at 30 frames per second is 37.5, stored as 38.
  const auto frames = static_cast<uint32_t>(std::lround(s.m_Length * s.m_FramesPerSecond));
  // The clip plus the events: two events give 3.
  const auto subs = static_cast<uint32_t>(1 + s.m_Events.size());
  table.m_Records.push_back(MakeSequenceRecord(s.m_Name, kSequenceComposite, s.m_PlayMode, s.m_StartFrame,
                                               frames, s.m_FramesPerSecond, s.m_Length, subs));
  table.m_Records.push_back(MakeSequenceRecord(s.m_ChildNode, kSequenceClip, s.m_PlayMode, s.m_StartFrame,
                                               frames, s.m_FramesPerSecond, s.m_Length, 0));
  for (const EventSpan& e : s.m_Events) {
    // For an event range the extra value carries the event's id, not a count.
    table.m_Records.push_back(MakeSequenceRecord("", kSequenceEventRange, s.m_PlayMode, e.m_StartFrame,
                                                 e.m_FrameCount, s.m_FramesPerSecond, s.m_Length, e.m_Id));
  }
}

CAnimSequenceTable MakeSequenceTable(std::initializer_list<SequenceSpec> sequences) {
  CAnimSequenceTable table;
  for (const SequenceSpec& s : sequences) AddSequence(table, s);
  return table;
}

}  // namespace vntest
