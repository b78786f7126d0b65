#include "framework/session/Player.h"

#include <algorithm>

#include "framework/world/GameWorld.h"

void CPlayer::RemoveControlledObject(ObjectId id) {
  auto it = std::find(m_ControlledObjects.begin(), m_ControlledObjects.end(), id);
  if (it == m_ControlledObjects.end()) return;
  int index = static_cast<int>(it - m_ControlledObjects.begin());
  m_ControlledObjects.erase(it);
  if (m_CurrentObject == index) {
    m_CurrentObject = -1;
  } else if (m_CurrentObject > index) {
    --m_CurrentObject;
  }
}

CGameObject* CPlayer::GetAvatar() const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || m_CurrentObject < 0 ||
      m_CurrentObject >= static_cast<int>(m_ControlledObjects.size())) {
    return nullptr;
  }
  return world->FindObject(m_ControlledObjects[static_cast<size_t>(m_CurrentObject)]);
}
