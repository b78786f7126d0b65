#pragma once
// Key sequences and the transform-operation stack of a scene node, as far as
// cut scenes and attached effects read them: the playing key sequence, its
// elapsed time, whether it has passed its end, and the animation triggers
// whose frame windows switch effects on and off.
//
// Stand-in until the animation code is built: a key sequence is its name,
// its length in seconds, its frame rate and its animation triggers; the stack
// plays at most one sequence, forwards, once.

#include <cstdint>
#include <string>
#include <vector>

// One animation-trigger subsequence: on from its first frame for its frame
// count.
struct CAnimTriggerRecord {
  int32_t id = 0;
  int32_t firstFrame = 0;
  int32_t frameCount = 0;
};

class CKeySequenceXForm {
 public:
  std::string m_AnimName;
  float m_Length = 0.0f;
  float m_FrameRate = 30.0f;
  int32_t m_PlayMode = 0;
  std::vector<CAnimTriggerRecord> m_Triggers;
};

// The key sequences a mesh carries.
struct CKeySequenceTable {
  std::vector<CKeySequenceXForm> m_Sequences;
};

// The named sequence of a table (name compared exactly), or null.
const CKeySequenceXForm* FindAnimSequence(const CKeySequenceTable* table, const char* name);

class CXFormOpStack {
 public:
  // A sequence plays for no effect on triggers during its first moments.
  static constexpr float kTriggerDelay = 0.05f;

  void AddKeySequence(const CKeySequenceXForm* sequence);
  void Advance(float seconds);
  // True when the current key sequence has passed its end (false when none
  // plays).
  bool IsSequenceFinished() const;
  // 1.0 while the playing sequence's current frame lies in the window of one
  // of its triggers with that id; 0.0 otherwise, without a sequence and
  // during its first kTriggerDelay seconds.
  float GetAnimTriggerValue(int32_t id) const;

  const CKeySequenceXForm* GetSequence() const { return m_Sequence; }
  float GetElapsed() const { return m_Elapsed; }
  uint32_t m_ChangeCounter = 0;

 private:
  const CKeySequenceXForm* m_Sequence = nullptr;
  float m_Elapsed = 0.0f;
};
