/*
 * Turns the elapsed time of the topmost entry that has a key sequence into a position within that
 * sequence, and answers whether it has ended and whether a trigger is active. Both questions look
 * up the same entry, so entries below it have no effect. The code only reads the entries and never
 * advances their time.
 */
#include "render/scene/XFormOpStack.h"

#include <cmath>

double CKeySequenceXForm::Evaluate(float elapsed, int32_t mode) const {
  const double length = m_Length > 0.0f ? m_Length : 0.0;
  if (length <= 0.0) return 0.0;
  const double t = elapsed < 0.0f ? 0.0 : elapsed;
  switch (mode) {
    case kPlayLoop:
      return std::fmod(t, length);
    case kPlayBackAndForth: {
      // With length 2 and elapsed 3 the phase is 3, past the turn at 2, so the position is 4 - 3 =
      // 1 on the way back.
      const double phase = std::fmod(t, 2.0 * length);
      return phase <= length ? phase : 2.0 * length - phase;
    }
    case kPlayLoopBackwards:
      return length - std::fmod(t, length);
    case kPlayOnceBackwards:
      return t >= length ? 0.0 : length - t;
    default:
      return t >= length ? length : t;
  }
}

const XFormOp* CXFormOpStack::GetCurrentSequenceOp() const {
  for (int32_t i = GetTopIndex(); i >= 0; --i) {
    if (m_Ops[i].m_Kind == kXFormOpKeySequence && m_Ops[i].m_Sequence != nullptr) return &m_Ops[i];
  }
  return nullptr;
}

bool CXFormOpStack::IsSequenceFinished() const {
  const XFormOp* op = GetCurrentSequenceOp();
  if (op == nullptr) return true;
  const int32_t mode = op->m_Sequence->m_PlayMode;
  // Repeating modes never finish, whereas a stack without a sequence counts as finished.
  if (mode != kPlayOnceForwards && mode != kPlayOnceBackwards) return false;
  return op->m_Elapsed >= op->m_Sequence->m_Length;
}

float CXFormOpStack::GetAnimTriggerValue(int32_t id) const {
  const XFormOp* op = GetCurrentSequenceOp();
  if (op == nullptr || !op->m_Sequence->m_HasData || op->m_Elapsed < 0.05f) return 0.0f;
  const CKeySequenceXForm& sequence = *op->m_Sequence;
  const double t = sequence.Evaluate(op->m_Elapsed, sequence.m_PlayMode);
  const auto frame = static_cast<int64_t>(std::floor(t * sequence.m_FramesPerSecond));
  for (const AnimTriggerSpan& span : sequence.m_AnimTriggers) {
    if (span.m_Id != id) continue;
    // The end is exclusive: first frame 10 with count 5 covers frames 10 to 14.
    if (span.m_FirstFrame <= frame && frame < static_cast<int64_t>(span.m_FirstFrame) + span.m_FrameCount)
      return 1.0f;
  }
  return 0.0f;
}
