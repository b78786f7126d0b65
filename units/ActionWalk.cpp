/*
 * Splits a walk into a start and a poll; Finished updates the navigation only while there is a
 * walk left to make.
 */
#include "units/ActionWalk.h"

#include <strings.h>

#include <cstring>

#include "render/scene/MeshInstance.h"
#include "units/NavInterface.h"
#include "units/VNUnit.h"

bool CActionWalk::Start(CVNUnit* unit, const C3DVector& point, float speedScale, float altitude,
                        int32_t flag) {
  C3DVector goal = point;
  const C3DVector position = unit->GetPosition();
  const float dx = goal.x - position.x, dy = goal.y - position.y;
  // Height does not count: offsets of 1.2 and 1.5 give 3.69, below 4, and count as arrived.
  m_Arrived = dx * dx + dy * dy < 4.0f;
  if (m_Arrived) return true;
  if (unit->GetNavInterface()->MoveTo(goal, speedScale, altitude, flag)) return true;
  // Set despite the failure, so Finished ends the step instead of polling a route that was never
  // made.
  m_Arrived = true;
  return false;
}

bool CActionWalk::Finished(CVNUnit* unit, float seconds) {
  return m_Arrived || unit->GetNavInterface()->Update(seconds);
}

bool SequenceBeginsWith(const CVNUnit* unit, const char* prefix) {
  CXFormNode* node = unit->GetSceneNode();
  if (node == nullptr) return false;
  const AnimSequenceRecord* sequence = node->m_OpStack.GetCurrentSequence();
  if (sequence == nullptr) return false;
  return strncasecmp(sequence->m_Name, prefix, std::strlen(prefix)) == 0;
}
