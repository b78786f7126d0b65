/*
 * Drives nodes from an animation sequence. Advance moves one shared clock and invalidates the
 * targets; when a node is evaluated, GetTrackTime converts that clock to the time of the node's
 * own key track. Transform and fade share that conversion, so they stay in step.
 */
#include "render/scene/KeySequenceXForm.h"

#include <cstdio>

#include "render/device/KeyTrack.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/XFormNode.h"

CKeySequenceXForm::CKeySequenceXForm(const CAnimSequenceTable* table, const AnimSequenceRecord* record,
                                     float time, float speed)
    : CXFormControlOp(kXFormOpKeySequence, 0),
      m_pTable(table),
      m_pRecord(record),
      m_Time(time),
      m_Speed(speed) {
  InvalidateTargets();
}

void CKeySequenceXForm::Reset(const CAnimSequenceTable* table, const AnimSequenceRecord* record, float time,
                              float speed) {
  m_pTable = table;
  m_pRecord = record;
  m_Time = time;
  m_Speed = speed;
  m_WholeSubtree = 0;
}

const char* CKeySequenceXForm::GetName() {
  if (m_pRecord == nullptr) return "Key Sequence XForm";
  // The precision caps the read at the size of the name field, so a name that fills it needs no
  // terminator.
  std::snprintf(s_NameBuffer, sizeof(s_NameBuffer), "Key Sequence XForm, \"%.*s\", t:%f",
                static_cast<int>(sizeof(m_pRecord->m_Name)), m_pRecord->m_Name, static_cast<double>(m_Time));
  return s_NameBuffer;
}

// The caller must make sure that the node has a key track, because it is dereferenced here.
bool CKeySequenceXForm::GetTrackTime(const CXFormNode* node, float& out) const {
  if (m_pRecord == nullptr) {
    out = m_Time;
    return true;
  }
  const AnimSequenceRecord* clip = FindSubSequence(m_pTable, m_pRecord, kSequenceClip, 0);
  if (clip == nullptr) return false;
  const float mapped = MapSequenceTime(*clip, m_Time);
  // With start frame 30, a mapped time of 0.5 at 20 frames per second and 0.1 track seconds per
  // frame, the result is (30 + 10) * 0.1 = 4.
  out = (static_cast<float>(clip->m_StartFrame) + mapped * clip->m_FramesPerSecond) *
        node->m_pKeyTrack->m_SecondsPerFrame;
  return true;
}

int32_t CKeySequenceXForm::EvaluateTransform(COrientation& out, CXFormNode* node, int32_t /*index*/) {
  if (node->m_pKeyTrack == nullptr || !node->m_pKeyTrack->HasKeys()) return 0;
  float time = 0.0f;
  // Without a clip, out is left as the caller passed it.
  if (GetTrackTime(node, time)) node->m_pKeyTrack->Evaluate(time, out);
  return 0;
}

float CKeySequenceXForm::EvaluateFade(CXFormNode* node, int32_t /*index*/) {
  if (node->m_pKeyTrack == nullptr) return 1.0f;
  float time = 0.0f;
  // A node without a track or a sequence without a clip counts as fully visible.
  return GetTrackTime(node, time) ? node->m_pKeyTrack->EvaluateFade(time) : 1.0f;
}

void CKeySequenceXForm::Advance(float seconds) {
  if (m_Speed == 0.0f) return;
  // A finished sequence that clamps holds its last pose without further
  // work, unless it flips textures.
  const bool invalidate = m_pRecord == nullptr || m_pRecord->m_PlayMode != 0 ||
                          m_Time <= m_pRecord->m_Length ||
                          FindSubSequence(m_pTable, m_pRecord, kSequenceTextureFlip, 0) != nullptr;
  // The test above uses the time before this step, so the step that crosses the end still
  // invalidates. With length 2, going from 1.9 to 2.1 refreshes the pose and the next call does
  // not.
  m_Time += seconds * m_Speed;
  if (invalidate) InvalidateTargets();
}
