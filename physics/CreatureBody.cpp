#include "physics/CreatureBody.h"

void CCreatureBody::SetMoveInput(float x, float y) {
  m_Move[0] = x;
  m_Move[1] = y;
  ++m_MoveInputs;
}

void CCreatureBody::SetLookInput(float x, float y) {
  m_Look[0] = x;
  m_Look[1] = y;
  ++m_LookInputs;
}
