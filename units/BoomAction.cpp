/*
 * Polls the structure's damage in state 0, sets off the explosion once on the way to state 1, and
 * there waits for the sequence to end.
 */
#include "units/BoomAction.h"

#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"

namespace {

bool IsVisibleRecursive(const CMeshInstance* instance) {
  return instance != nullptr && instance->IsVisibleRecursive();
}

}  // namespace

void CBoomAction::Start(CAIBaseInterface* owner) {
  CAIActionScript::Start(owner);
  // An owner that is not a structure gives null here, and Update then does nothing.
  m_Structure = dynamic_cast<CVNStructure*>(owner);
  m_State = 0;
}

bool CBoomAction::Update(float seconds) {
  (void)seconds;
  if (m_Structure == nullptr) return false;
  switch (m_State) {
    case 0:
      if (m_Structure->GetDamage() < kDamageToExplode) break;
      m_Structure->PlayAnimation("boom", true, 0.2f, 1.0f, 0, 0.05f);
      if (CUnitLevel* level = GetUnitLevel()) {
        level->OnExplosion(m_Structure->GetGroundCentre(), m_BlastRadius, m_IgnitionRadius, m_Strikes, true,
                           true, true, true);
      }
      m_State = 1;
      break;
    case 1:
      if (!m_Structure->IsAnimationFinished()) break;
      // Marked again each update until the world takes the wreck away.
      if (!IsVisibleRecursive(m_Structure->GetSceneNode())) {
        m_Structure->MarkDead();
      } else {
        m_State = 2;
      }
      break;
    default:
      break;
  }
  return false;
}
