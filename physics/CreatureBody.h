#pragma once
// The collision body of a walking creature: its constants, its move state
// and the steering inputs of its control. The physics world of this program
// moves nothing, so the body keeps the last inputs it was given.

#include <cstdint>

#include "physics/CollisionBody.h"

class CCreatureBody : public CSimpleBody {
 public:
  // The constants value (null allowed) belongs to the resource table; the
  // move state starts at its InitialMoveState when that names one.
  CCreatureBody(const StaticBodyDesc& desc, const CreatureConstants* constants);

  // Puts the owner at the given rotation (3x3, rows) and no offset.
  void SetTransform(const float* transform) override;

  // Walking input: sideways and forwards.
  void SetMoveInput(float x, float y);
  // Looking input: turn and pitch.
  void SetLookInput(float x, float y);
  // Changes the move state when the index names one.
  void SetMoveState(int32_t index);

  int32_t GetMoveState() const { return m_MoveState; }
  const CreatureConstants* GetConstants() const { return m_Constants; }
  float GetScale() const { return m_Scale; }
  const StaticBodyDesc& GetDesc() const { return m_Desc; }

  float m_Move[2] = {0.0f, 0.0f};
  float m_Look[2] = {0.0f, 0.0f};
  // How many inputs arrived (the creature control gives one a tick).
  uint32_t m_MoveInputs = 0;
  uint32_t m_LookInputs = 0;

 private:
  uint32_t GetNumMoveStates() const;

  StaticBodyDesc m_Desc;
  const CreatureConstants* m_Constants;
  int32_t m_MoveState = -1;
  float m_Scale = 1.0f;
};
