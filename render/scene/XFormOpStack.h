#pragma once
// The animation side of a mesh instance as the attached effects read it,
// until the animation code stands: key sequences with their play modes and
// animation-trigger spans, and the instance's stack of transform operations
// (key sequences and blends) with the change counter that tells its readers
// to rebuild what they derived from it. Nothing here moves a node.

#include <cstdint>
#include <string>
#include <vector>

// Play modes of a key sequence.
inline constexpr int32_t kPlayOnceForwards = 0;
inline constexpr int32_t kPlayLoop = 1;
inline constexpr int32_t kPlayBackAndForth = 2;
inline constexpr int32_t kPlayLoopBackwards = 3;
inline constexpr int32_t kPlayOnceBackwards = 4;

// Kinds of transform operations.
inline constexpr int32_t kXFormOpKeySequence = 3;
inline constexpr int32_t kXFormOpBlend = 4;
inline constexpr int32_t kXFormOpAutoBlend = 5;

// A span of frames of a sequence during which an animation trigger is on.
struct AnimTriggerSpan {
  int32_t m_Id = 0;
  int32_t m_FirstFrame = 0;
  int32_t m_FrameCount = 0;
};

class CKeySequenceXForm {
 public:
  std::string m_Name;
  int32_t m_PlayMode = kPlayOnceForwards;
  float m_Length = 1.0f;  // seconds
  float m_FramesPerSecond = 30.0f;
  bool m_HasData = true;
  std::vector<AnimTriggerSpan> m_AnimTriggers;

  // The sequence's local time for the elapsed time under the play mode.
  double Evaluate(float elapsed, int32_t mode) const;
};

// One operation of the stack: a key sequence with its elapsed time, or a
// blend with a stored (kind 4) or running (kind 5) weight.
struct XFormOp {
  int32_t m_Kind = kXFormOpKeySequence;
  CKeySequenceXForm* m_Sequence = nullptr;
  float m_Elapsed = 0.0f;
  float m_Weight = 1.0f;

  float GetBlendWeight() const { return m_Weight; }
};

class CXFormOpStack {
 public:
  // Bottom first; the top is the last entry.
  std::vector<XFormOp> m_Ops;
  uint32_t m_ChangeCounter = 1;

  int32_t GetTopIndex() const { return static_cast<int32_t>(m_Ops.size()) - 1; }
  void Push(const XFormOp& op) {
    m_Ops.push_back(op);
    ++m_ChangeCounter;
  }
  void RemoveAt(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(m_Ops.size())) return;
    m_Ops.erase(m_Ops.begin() + index);
    ++m_ChangeCounter;
  }
  void Clear() {
    m_Ops.clear();
    ++m_ChangeCounter;
  }
  // The top-most key sequence operation, or null.
  const XFormOp* GetCurrentSequenceOp() const;
  bool IsSequenceFinished() const;
  // 1.0 while the current sequence's frame lies in one of its spans with that
  // id (and it has played for 0.05 s at least), else 0.0.
  float GetAnimTriggerValue(int32_t id) const;
};
