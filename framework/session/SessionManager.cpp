#include "framework/session/SessionManager.h"

#include <algorithm>

#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/session/Player.h"
#include "framework/session/Team.h"

namespace {
bool IsOnLayerStack(CMessageManager* manager) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return false;
  const LayerStack& layers = world->GetLayers();
  return std::find(layers.begin(), layers.end(), static_cast<CGameActionLayer*>(manager)) != layers.end();
}
}  // namespace

CSessionManager::CSessionManager() {
  SetFlags(true, true, false, false, true, false, false);
  AddFlags(ObjectFlags::InWorldTable);
  m_MessageManager = CMessageManager::GetInstance();
  if (m_MessageManager != nullptr) {
    m_MessageManager->ResetAllLines();
  } else {
    m_MessageManager = new CMessageManager();
    m_OwnsMessageManager = true;
  }
}

CSessionManager::~CSessionManager() {
  // A message manager that sits on the layer stack goes with the stack.
  if (m_OwnsMessageManager && m_MessageManager == CMessageManager::GetInstance() &&
      !IsOnLayerStack(m_MessageManager)) {
    delete m_MessageManager;
  }
}

CMessageManager* CSessionManager::GetMessageManager() const {
  return m_MessageManager == CMessageManager::GetInstance() ? m_MessageManager : nullptr;
}

void CSessionManager::Tick(float seconds) {
  if (CMessageManager* messages = GetMessageManager()) messages->Tick(seconds);
}

CPlayer* CSessionManager::GetLocalPlayer() const {
  return FindPlayer(m_LocalPlayerId);
}

CPlayer* CSessionManager::FindPlayer(ObjectId id) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || id == 0 || id == kInvalidObjectId) return nullptr;
  for (ObjectId player : m_Players) {
    if (player == id) return dynamic_cast<CPlayer*>(world->FindObject(id));
  }
  return nullptr;
}

void CSessionManager::OnPlayerLeft(uint32_t connectionId) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  for (ObjectId id : m_Players) {
    auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
    if (player != nullptr && player->m_ConnectionId == connectionId) player->Disconnect();
  }
}

CTeam* CSessionManager::GetTeam(int index) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || index < 0 || index >= static_cast<int>(m_Teams.size())) return nullptr;
  return dynamic_cast<CTeam*>(world->FindObject(m_Teams[static_cast<size_t>(index)]));
}
