/*
 * Supplies the default behaviour of game objects and follows the chain of controller ids that
 * links an object to the player or team above it. An object stores just its controller's id, so
 * each step is a fresh lookup through the world or the session, and a missing world, session or
 * object ends the walk. TransferControl rewrites a link further up the chain where there is one,
 * while ReleaseControl, also run by the destructor, cuts the object's own link.
 */
#include "framework/world/GameObject.h"

#include "core/diag/DebugLog.h"
#include "framework/world/GameWorld.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"

namespace {

// Controller chains are short; a chain that loops back on itself (a fault of
// whoever set the ids) must not hang the tick.
constexpr int kMaxChainLength = 256;

// Both 0 and kInvalidObjectId mark the end of a chain.
bool NamesNoController(ObjectId id) {
  return id == 0 || id == kInvalidObjectId;
}

}  // namespace

CGameObject::~CGameObject() {
  ReleaseControl();
}

void CGameObject::OnAddToWorld(bool) {}

bool CGameObject::HandleMessage(ObjectId, const ObjectMessage*) {
  // False means refused; CGameWorld::HandleMessage logs it, and drops an object it has just made
  // for that message.
  return false;
}

ObjectMessage* CGameObject::GetStateMessage(bool) {
  // Null means there is no state to send, so NotifyNewObject announces nothing for such an object.
  return nullptr;
}

float CGameObject::GetUpdatePriority() {
  return 1.0f;
}

void CGameObject::Tick(float) {}

const char* CGameObject::GetName() {
  return "<Game Object>";
}

void CGameObject::SetFlags(bool networked, bool announceToAll, bool flag8, bool announceToController,
                           bool replicateDestroy, bool levelTicked, bool nonCritical) {
  auto set = [this](uint32_t bit, bool on) {
    if (on) {
      m_Flags |= bit;
    } else {
      m_Flags &= ~bit;
    }
  };
  // A networked object is level-ticked whatever the levelTicked argument says. Bits not named
  // here, such as Dead or InWorldTable, keep their value.
  if (networked) {
    m_Flags |= ObjectFlags::Networked | ObjectFlags::LevelTicked;
  } else {
    m_Flags &= ~ObjectFlags::Networked;
    set(ObjectFlags::LevelTicked, levelTicked);
  }
  set(ObjectFlags::AnnounceToAll, announceToAll);
  set(ObjectFlags::Flag8, flag8);
  set(ObjectFlags::AnnounceToController, announceToController);
  set(ObjectFlags::ReplicateDestroy, replicateDestroy);
  set(ObjectFlags::NonCritical, nonCritical);
}

CTeam* CGameObject::FindControllingTeam() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return nullptr;
  // Starts at the controller, not at the object itself: for a player controlled by a team the
  // first step already finds the team.
  ObjectId id = m_ControllerId;
  for (int step = 0; step < kMaxChainLength && !NamesNoController(id); ++step) {
    CGameObject* object = world->FindObject(id);
    if (object == nullptr) return nullptr;
    if (auto* team = dynamic_cast<CTeam*>(object)) return team;
    id = object->m_ControllerId;
  }
  return nullptr;
}

ObjectId CGameObject::FindControllingPlayerId() {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  if (session == nullptr) return kInvalidObjectId;
  CGameObject* object = this;
  for (int step = 0; step < kMaxChainLength && object != nullptr; ++step) {
    ObjectId controller = object->m_ControllerId;
    if (NamesNoController(controller)) return kInvalidObjectId;
    // The nearest controller that the session knows as a player wins; other controllers are only
    // passed through.
    if (session->FindPlayer(controller) != nullptr) return controller;
    object = world->FindObject(controller);
  }
  return kInvalidObjectId;
}

// Hands over the whole chain by changing its topmost link below a player. If A is controlled by B,
// and B by player 5, then TransferControl(7) on A sets B's controller to 7 and A stays with B.
void CGameObject::TransferControl(ObjectId playerId) {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  CGameObject* object = this;
  for (int step = 0; step < kMaxChainLength; ++step) {
    ObjectId controller = object->m_ControllerId;
    // A session was reached through the world, so past this test the world is not null. Without a
    // session the object itself gets the new controller.
    if (session == nullptr || NamesNoController(controller) || session->FindPlayer(controller) != nullptr)
      break;
    CGameObject* next = world->FindObject(controller);
    if (next == nullptr) break;
    object = next;
  }
  object->m_ControllerId = playerId;
  object->m_Flags |= ObjectFlags::StateChanged;
}

void CGameObject::ReleaseControl() {
  if (!NamesNoController(m_ControllerId)) {
    CGameWorld* world = GetGameWorld();
    CGameObject* controller = world != nullptr ? world->FindObject(m_ControllerId) : nullptr;
    // A controller that is not a player is not told; the object just forgets its id below.
    if (auto* player = dynamic_cast<CPlayer*>(controller)) {
      DebugPrintf("CControllableObject: Removing Control by Player ID %d! (this ID = %d)\n",
                  static_cast<int>(player->GetId()), static_cast<int>(m_Id));
      player->RemoveControlledObject(m_Id);
    }
  }
  m_ControllerId = kInvalidObjectId;
}

bool CGameObject::IsLocalAvatar() {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  CPlayer* local = session != nullptr ? session->GetLocalPlayer() : nullptr;
  CGameObject* avatar = local != nullptr ? local->GetAvatar() : nullptr;
  // Compared by id, and only when the local player has an avatar.
  return avatar != nullptr && avatar->GetId() == m_Id;
}

void CControllableObject::HandleControlEvent(const UIInputEvent&) {}
ObjectMessage* CControllableObject::GetControlMessage() {
  return nullptr;
}
ObjectMessage* CControllableObject::GetControllerStateMessage() {
  return nullptr;
}

