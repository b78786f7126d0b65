/*
 * Keeps a creature's current move state and its latest steering input, and passes rotations on to
 * the scene node of its owner. The constants decide which move state indices are valid, and the
 * constructor and SetMoveState both apply that range test.
 */
#include "physics/CreatureBody.h"

#include "physics/CollisionNodeHooks.h"

CCreatureBody::CCreatureBody(const StaticBodyDesc& desc, const CreatureConstants* constants)
    : m_Desc(desc), m_Constants(constants) {
  m_Type = kCollisionBodyCreature;
  // A start state past the list leaves the creature in none.
  if (m_Constants != nullptr && m_Constants->InitialMoveState >= 0 &&
      static_cast<uint32_t>(m_Constants->InitialMoveState) < GetNumMoveStates())
    m_MoveState = m_Constants->InitialMoveState;
}

uint32_t CCreatureBody::GetNumMoveStates() const {
  // Null constants count as an empty list, so no index is accepted and the state stays -1.
  return m_Constants != nullptr ? m_Constants->MoveStates.Count : 0;
}

void CCreatureBody::SetTransform(const float* transform) {
  if (transform == nullptr || m_Owner == nullptr) return;
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  if (nodes.setLocalTransform == nullptr) return;
  COrientation local;
  // Row 1 takes elements 3, 4 and 5 of the nine floats.
  for (int row = 0; row < 3; ++row)
    local.rows[row] = C3DVector(transform[row * 3], transform[row * 3 + 1], transform[row * 3 + 2]);
  local.position = C3DVector(0.0f, 0.0f, 0.0f);
  nodes.setLocalTransform(m_Owner, local);
}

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

void CCreatureBody::SetMoveState(int32_t index) {
  // An index out of range leaves the current state unchanged.
  if (index >= 0 && static_cast<uint32_t>(index) < GetNumMoveStates()) m_MoveState = index;
}
