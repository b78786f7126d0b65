#pragma once
// The collision body of a walking creature: it takes the steering inputs.
// The physics world of this program moves nothing, so the body keeps the
// last inputs it was given.

#include <cstdint>

#include "physics/PhysicsWorld.h"

class CCreatureBody : public CCollisionBody {
 public:
  // Walking input: sideways and forwards.
  void SetMoveInput(float x, float y);
  // Looking input: turn and pitch.
  void SetLookInput(float x, float y);

  float m_Move[2] = {0.0f, 0.0f};
  float m_Look[2] = {0.0f, 0.0f};
  uint32_t m_MoveInputs = 0;
  uint32_t m_LookInputs = 0;
};
