#include "units/Creature.h"

#include "framework/input/InputMan.h"
#include "framework/world/GameWorld.h"
#include "physics/CreatureBody.h"

CCreature::CCreature() = default;

CCreature::~CCreature() = default;

void CCreature::SetCreatureBody(CCreatureBody* body) {
  m_CreatureBody = body;
}

void CCreature::CreateMeshInstance(CShadedMesh* mesh, int32_t instanceOption, int32_t attachOption) {
  CBody::CreateMeshInstance(mesh, instanceOption, attachOption, true);
}

void CCreature::Tick(float seconds) {
  if (IsLocalAvatar()) {
    float move[2] = {0.0f, 0.0f};
    float look[2] = {0.0f, 0.0f};
    CGameWorld* world = GetGameWorld();
    CInputMan* input = world != nullptr ? world->GetInputMan() : nullptr;
    if (m_ControlScale > 0.0f && input != nullptr) {
      auto value = [input](int32_t control) { return input->GetControlValue(control); };
      move[0] = (value(kMoveRight) - value(kMoveLeft)) * m_ControlScale;
      move[1] = (value(kMoveForward) - value(kMoveBack)) * m_ControlScale;
      look[0] = (value(kLookRight) - value(kLookLeft)) * m_ControlScale;
      look[1] = (value(kLookUp) - value(kLookDown)) * m_ControlScale;
    }
    if (m_CreatureBody != nullptr) {
      m_CreatureBody->SetMoveInput(move[0], move[1]);
      m_CreatureBody->SetLookInput(look[0], look[1]);
    }
  }
  CBody::Tick(seconds);
}
