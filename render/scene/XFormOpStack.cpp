#include "render/scene/XFormOpStack.h"

#include <cmath>
#include <cstring>

const CKeySequenceXForm* FindAnimSequence(const CKeySequenceTable* table, const char* name) {
  if (table == nullptr || name == nullptr) return nullptr;
  for (const CKeySequenceXForm& sequence : table->m_Sequences) {
    if (sequence.m_AnimName == name) return &sequence;
  }
  return nullptr;
}

void CXFormOpStack::AddKeySequence(const CKeySequenceXForm* sequence) {
  m_Sequence = sequence;
  m_Elapsed = 0.0f;
  ++m_ChangeCounter;
}

void CXFormOpStack::Advance(float seconds) {
  if (m_Sequence != nullptr) m_Elapsed += seconds;
}

bool CXFormOpStack::IsSequenceFinished() const {
  return m_Sequence != nullptr && m_Elapsed > m_Sequence->m_Length;
}

float CXFormOpStack::GetAnimTriggerValue(int32_t id) const {
  if (m_Sequence == nullptr || m_Elapsed < kTriggerDelay) return 0.0f;
  const float frame = std::floor(m_Elapsed * m_Sequence->m_FrameRate);
  for (const CAnimTriggerRecord& trigger : m_Sequence->m_Triggers) {
    if (trigger.id != id) continue;
    if (static_cast<float>(trigger.firstFrame) <= frame &&
        frame < static_cast<float>(trigger.firstFrame + trigger.frameCount))
      return 1.0f;
  }
  return 0.0f;
}
