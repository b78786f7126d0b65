/*
 * Keeps one participant's state and the message traffic around it. HandleMessage is the receiving
 * half: it takes in names, view positions and avatar requests, and CreateAvatar answers a request
 * with the new object's id or a refusal. Tick drives the regular sending: on the host, paced state
 * updates to remote players that reported ready; on a client, the local player's view and
 * controls. The list of controlled ids and the index m_CurrentObject together name the avatar,
 * with -1 for none. The team id has to be set before the player joins the world, because
 * OnAddToWorld looks for the team then.
 */
#include "framework/session/Player.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "core/settings/Settings.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/GameWorld.h"
#include "net/NetServer.h"
#include "platform/debug/Debug.h"

namespace {

CSessionManager* Session() {
  CGameWorld* world = GetGameWorld();
  return world != nullptr ? world->GetSessionManager() : nullptr;
}

bool IsHost() {
  return GetNetworkMode() == kNetworkHost;
}

}  // namespace

CPlayer::CPlayer() {
  m_Flags = ObjectFlags::Networked | ObjectFlags::AnnounceToAll | ObjectFlags::InWorldTable;
  m_ControllerId = kInvalidObjectId;
  // Starting values until Init sets the real rate: 5 levels make a cycle of 32 updates, 0.1 s
  // apart, so 3.2 s in all.
  SetRate(5000.0f, 0.1f, 5);
}

// Takes the id out of both lists also for a player deleted without Destroy, as when the world is
// cleared. Session or team may already be gone, hence the null tests.
CPlayer::~CPlayer() {
  if (CSessionManager* session = Session()) session->RemovePlayerId(m_Id);
  if (CTeam* team = FindControllingTeam()) team->RemovePlayerId(m_Id);
}

void CPlayer::Init(const char* name, ObjectId team, uint32_t connection, uint32_t rate) {
  // The whole array is sent in the state message, so the bytes after a short name must be zero.
  // Copying at most one byte less than the array holds keeps the last zero as terminator, however
  // long the name is.
  std::memset(m_Name, 0, sizeof(m_Name));
  if (name != nullptr) std::memcpy(m_Name, name, strnlen(name, sizeof(m_Name) - 1));
  m_ControllerId = team;
  m_ConnectionRate = rate;
  m_ConnectionId = connection;
  // With ReplicateDestroy set, the host's world tick tells the peers when it removes this player
  // after its death.
  m_Flags |= ObjectFlags::ReplicateDestroy | ObjectFlags::LevelTicked;
  // One sixteenth of the given rate becomes the update budget, cut to a whole number: 80000 gives
  // 5000.
  SetRate(static_cast<float>(static_cast<uint32_t>(static_cast<double>(rate) * 0.0625)), 0.1f, 5);
}

// Starts a new cycle as well: byte count, timer and counter go back to zero, so a change in
// mid-cycle drops what was measured so far.
void CPlayer::SetRate(float bytesPerSecond, float baseInterval, uint32_t levels) {
  m_UpdateBudget = bytesPerSecond;
  m_BaseInterval = baseInterval;
  // A cycle is 2^levels updates; more than 31 levels cannot be counted.
  m_Levels = std::min<uint32_t>(levels, 31);
  m_BytesThisCycle = 0.0f;
  m_UpdateInterval = baseInterval;
  m_UpdateTimer = 0.0f;
  m_UpdateCounter = 0;
}

// The session gets the id even if the team is missing; that case only logs a warning and leaves
// the player in no team list.
void CPlayer::OnAddToWorld(bool) {
  if (CSessionManager* session = Session()) session->AddPlayerId(m_Id);
  CTeam* team = FindControllingTeam();
  if (team == nullptr) {
    DebugPrintf("CPlayer: Warning: Team %d Does not Exist for player %d!\n", static_cast<int>(m_ControllerId),
                static_cast<int>(m_Id));
    return;
  }
  team->AddPlayerId(m_Id);
}

// Returns false for a null message, an unknown kind or one too short for the fields read from it.
// True means the message was taken, not that it succeeded: a refused avatar request also returns
// true. Payloads of the small messages begin at byte 7, so a 4-byte id needs a size of 11.
bool CPlayer::HandleMessage(ObjectId sender, const ObjectMessage* message) {
  if (message == nullptr) return false;
  uint32_t size = MessageSize(message);
  switch (message->m_Kind) {
    case kMsgAvatarRefused:
      if (size < 9) return false;
      WaitForStartPosition(message);
      return true;
    case kMsgCreateActive:
    case kMsgState: {
      if (size < kPlayerStateSize) return false;
      plat::debug::OutputDebugString("CPlayer: Handling Player State\n");
      char name[32];
      // Byte 20 is where GetStateMessage writes the name; the two offsets must change together.
      ReadMessageString(message, 20, kNameSize, name, sizeof(name));
      std::memcpy(m_Name, name, sizeof(m_Name));
      ReadMessageU32(message, kStateMsgControllerOffset, &m_ControllerId);
      return true;
    }
    case kMsgViewUpdate:
      // 23 bytes are the 7 before the payload, a 4-byte tick count and three 4-byte floats. The
      // tick count is not read here, so the position starts at 11.
      if (size < 23) return false;
      ReadMessageF32(message, 11, &m_ViewPosition.x);
      ReadMessageF32(message, 15, &m_ViewPosition.y);
      ReadMessageF32(message, 19, &m_ViewPosition.z);
      return true;
    case kMsgAvatarRequest:
      if (size < 15) return false;
      plat::debug::OutputDebugString("CPlayer: Handling Request Avatar\n");
      CreateAvatar(sender, message);
      return true;
    case kMsgNewAvatar: {
      uint32_t id = 0;
      if (size < 11 || !ReadMessageU32(message, 7, &id)) return false;
      plat::debug::OutputDebugString("CPlayer: Handling New Avatar\n");
      DebugPrintf("CPlayer: New Avatar ID = %d\n", static_cast<int>(id));
      m_AvatarRequested = 0;
      // CreateAvatar adds the id before it sends this message, so a player object that receives
      // its own reply already has it. Without this test the id would be listed twice.
      if (Controls(id)) {
        DebugPrintf("CPlayer: Player %d Already Controls Object %d\n", static_cast<int>(m_Id),
                    static_cast<int>(id));
      } else {
        AddControlledObject(id);
      }
      return true;
    }
    case kMsgSwitchAvatar: {
      uint32_t id = 0;
      if (size < 11 || !ReadMessageU32(message, 7, &id)) return false;
      plat::debug::OutputDebugString("CPlayer: Handling Switch Avatar\n");
      CGameWorld* world = GetGameWorld();
      // Leaves the flag on at most one controlled object. An id that is not in the list, such as
      // the 0 sent when there is no avatar, clears it on all of them.
      for (ObjectId controlled : m_ControlledObjects) {
        CGameObject* object = world != nullptr ? world->FindObject(controlled) : nullptr;
        if (object == nullptr) continue;
        if (controlled == id) {
          object->AddFlags(ObjectFlags::SelectedAvatar);
        } else {
          object->RemoveFlags(ObjectFlags::SelectedAvatar);
        }
      }
      return true;
    }
    case kMsgPlayerNoEffect:
      return true;
    case kMsgPlayerReady: {
      // Until this is set, the host's Tick sends the player no state updates.
      m_Ready = 1;
      CGameWorld* world = GetGameWorld();
      if (IsHost() && world != nullptr && world->GetNetServer() != nullptr) {
        world->GetNetServer()->ReleaseConnection(m_ConnectionId);
      }
      return true;
    }
    default:
      return false;
  }
}

void CPlayer::WaitForStartPosition(const ObjectMessage* refusal) {
  // Starts as a value neither branch below matches, so a failed read does nothing.
  uint16_t reason = 0xFFFF;
  ReadMessageU16(refusal, 7, &reason);
  if (reason == 0) {
    DebugPrintf("CPlayer: Error... Starting can't add player.\n");
  } else if (reason == 3) {
    DebugPrintf("CPlayer: Warning... No Available Start Position!\n");
    if (CSessionManager* session = Session()) {
      session->ShowText("Waiting for avatar spawn location to become available...\n");
    }
    // Drops the pending mark that RequestAvatar set; CreateAvatar sends reason 3 when it gets no
    // avatar.
    m_AvatarRequested = 0;
  }
}

// Returns null if no message could be begun. The rate goes out as a float at byte 16, and
// HandleMessage does not read it back.
ObjectMessage* CPlayer::GetStateMessage(bool) {
  ObjectMessage* message = BeginStateMessage(kPlayerStateSize, static_cast<uint8_t>(kClassPlayer));
  if (message == nullptr) return nullptr;
  WriteMessageF32(message, 16, static_cast<float>(m_ConnectionRate));
  WriteMessageBytes(message, 20, m_Name, sizeof(m_Name));
  return message;
}

// Runs when an avatar request arrives; connection is the sender, and the answer goes back there.
// Either the new object is entered in the world, the team and this player's list and its id is
// sent, or a refusal with reason 3 goes out and nothing is entered.
void CPlayer::CreateAvatar(uint32_t connection, const ObjectMessage* request) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  // The position the world will take (its team's first free one).
  CTeam* team = FindControllingTeam();
  const StartPosition* start = team != nullptr ? team->FindFreeStartPosition(0) : nullptr;
  CGameObject* avatar = world->CreateAvatar(this, request);
  if (avatar == nullptr) {
    plat::debug::OutputDebugString("CPlayer: Could Not Create Avatar (start position unavailable)...\n");
    ObjectMessage* refusal = world->AllocMessage(9);
    if (refusal == nullptr) return;
    refusal->m_Size = 9;
    refusal->m_Target = m_Id;
    refusal->m_Kind = kMsgAvatarRefused;
    WriteMessageU16(refusal, 7, 3);
    world->SendMessage(static_cast<MessageTarget>(connection), refusal, true, true);
    return;
  }
  // The id exists only from here on, so the team's avatar list, the held start position and the
  // control list all have to wait for it.
  ObjectId id = world->NotifyNewObject(avatar, kInvalidObjectId);
  if (team != nullptr) {
    team->AddAvatarId(id);
    team->HoldStartPosition(start, id);
  }
  AddControlledObject(id);
  ObjectMessage* reply = world->AllocMessage(11);
  if (reply == nullptr) return;
  reply->m_Size = 11;
  reply->m_Target = m_Id;
  reply->m_Kind = kMsgNewAvatar;
  WriteMessageU32(reply, 7, id);
  world->SendMessage(static_cast<MessageTarget>(connection), reply, true, true);
}

// Undoes the entries CreateAvatar made: control list, team avatar list and held start position.
// The object itself is not deleted or marked dead.
void CPlayer::ReleaseAvatar(ObjectId id) {
  RemoveControlledObject(id);
  if (CTeam* team = FindControllingTeam()) {
    team->RemoveAvatarId(id);
    team->ReleaseStartPositionOf(id);
  }
}

// The payload order is the reverse of the parameters: class id at 7, definition at 11. The pending
// mark is set only if a message could be allocated.
void CPlayer::RequestAvatar(uint32_t definition, uint32_t classId) {
  CGameWorld* world = GetGameWorld();
  ObjectMessage* request = world != nullptr ? world->AllocMessage(15) : nullptr;
  if (request == nullptr) return;
  request->m_Size = 15;
  request->m_Target = m_Id;
  request->m_Kind = kMsgAvatarRequest;
  WriteMessageU32(request, 7, classId);
  WriteMessageU32(request, 11, definition);
  world->SendMessage(kTargetLocal, request, true, true);
  m_AvatarRequested = 1;
}

// The disconnect countdown comes before the session test, so a departed player still times out
// while the session is not running.
void CPlayer::Tick(float seconds) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  CSessionManager* session = world->GetSessionManager();
  bool local = session != nullptr && session->m_LocalPlayerId == m_Id;
  if (local && world->GetLevel() != nullptr) {
    if (CCamera* camera = world->GetCurrentCamera()) m_ViewPosition = camera->m_Orientation.position;
  }
  if (m_Disconnected != 0) {
    m_DisconnectTimer += seconds;
    if (m_DisconnectTimer > kDisconnectGrace) Destroy();
    return;
  }
  if (session == nullptr || session->GetState() != CSessionManager::kRunning) return;
  if (world->GetNetworkMode() == kNetworkHost) {
    if (m_Ready != 0 && !local) SendStateUpdate(seconds);
  } else if (world->GetNetworkMode() == kNetworkClient && local) {
    if (m_ControlTimer >= m_ControlInterval) {
      // Subtracting instead of zeroing carries the excess over: at an interval of 0.1, a timer of
      // 0.12 goes on from 0.02.
      m_ControlTimer -= m_ControlInterval;
      SendControlUpdate();
    } else {
      m_ControlTimer += seconds;
    }
  }
}

void CPlayer::SendControlUpdate() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  if (world->GetLevel() != nullptr) {
    if (ObjectMessage* view = world->AllocMessage(23)) {
      view->m_Size = 23;
      view->m_Target = m_Id;
      view->m_Kind = kMsgViewUpdate;
      WriteMessageU32(view, 7, world->GetTickCount());
      // Without a current camera, the last position Tick stored is sent.
      C3DVector position = m_ViewPosition;
      if (CCamera* camera = world->GetCurrentCamera()) position = camera->m_Orientation.position;
      WriteMessageF32(view, 11, position.x);
      WriteMessageF32(view, 15, position.y);
      WriteMessageF32(view, 19, position.z);
      world->SendMessage(kTargetLocal, view, false, true);
    }
  }
  if (auto* avatar = dynamic_cast<CControllableObject*>(GetAvatar())) {
    world->SendMessage(kTargetLocal, avatar->GetControlMessage(), false, false);
  }
}

// Sends one object's state if its priority value is within the threshold; a lower value therefore
// means more frequent updates. This player's own selected avatar goes out as a controller state,
// while an avatar selected by another player goes out as ordinary state. The caller must have
// checked that there is a world.
void CPlayer::SendUpdateOf(CGameObject* object, float threshold) {
  CGameWorld* world = GetGameWorld();
  if (object->GetUpdatePriority() > threshold) return;
  ObjectMessage* message = nullptr;
  if (object->HasFlags(ObjectFlags::SelectedAvatar) && object == GetAvatar()) {
    if (auto* controlled = dynamic_cast<CControllableObject*>(object))
      message = controlled->GetControllerStateMessage();
  } else {
    message = object->GetStateMessage(false);
  }
  if (message == nullptr) return;
  // Counted for the whole cycle; SendStateUpdate derives the next interval from the sum.
  m_BytesThisCycle += static_cast<float>(message->m_Size);
  world->SendMessage(static_cast<MessageTarget>(m_ConnectionId), message, false, true);
}

// Sends at most one round per call. Rounds are counted in cycles of 2^m_Levels; at the end of a
// cycle the interval is set anew from the bytes the cycle took.
void CPlayer::SendStateUpdate(float seconds) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || m_Disconnected != 0 || m_ConnectionId == 0) return;
  m_UpdateTimer += seconds;
  if (m_UpdateTimer < m_UpdateInterval) return;
  m_UpdateTimer -= m_UpdateInterval;

  // The lowest set bit of the counter picks the threshold. With a base of 0.1 and 5 levels, odd
  // rounds use 0.1, round 2 uses 0.2, round 4 uses 0.4 and round 16 uses 1.6. Round 0 has no bit
  // set and keeps FLT_MAX, so every priority passes once per cycle. A priority of 0.3 passes in
  // rounds 0, 4, 8 and so on, 8 times in 32.
  float threshold = FLT_MAX;
  for (uint32_t bit = 0; bit < m_Levels; ++bit) {
    if ((m_UpdateCounter & (1u << bit)) != 0) {
      threshold = static_cast<float>(1u << bit) * m_BaseInterval;
      break;
    }
  }
  ++m_UpdateCounter;

  world->CollectObjectIds(m_Ids, ObjectFlags::Flag8);
  for (ObjectId id : m_Ids) {
    CGameObject* object = world->FindObject(id);
    if (object != nullptr && !object->IsDead()) SendUpdateOf(object, threshold);
  }

  if (m_UpdateCounter < (1u << m_Levels)) return;
  CSettings* settings = GetSettings();
  CSessionManager* session = world->GetSessionManager();
  uint32_t remote = session != nullptr ? session->CountRemotePlayers() : 0;
  float hostRate = settings != nullptr ? static_cast<float>(settings->GetAudio().m_NetworkRate) : 0.0f;
  // The host's rate is scaled by the same sixteenth as in Init and split among the remote players:
  // 160000 with two of them gives 5000 each. Counting at least one avoids a division by zero.
  float share = hostRate * 0.0625f / static_cast<float>(remote > 0 ? remote : 1);
  float rate = std::min(m_UpdateBudget, share);
  float cycle = static_cast<float>(1u << m_Levels);
  // Spreads the same bytes over a cycle long enough for the rate: 32000 bytes at 5000 per second
  // over 32 rounds give 0.2 s. A rate of 0 falls back to the base interval, which is also the
  // lower limit.
  float interval = rate > 0.0f ? m_BytesThisCycle / rate / cycle : m_BaseInterval;
  m_UpdateInterval = std::max(interval, m_BaseInterval);
  m_BytesThisCycle = 0.0f;
  m_UpdateTimer = 0.0f;
  m_UpdateCounter = 0;
  if (m_UpdateInterval > 0.5f) {
    DebugPrintf("CPlayer: Warning - UDP Update Interval is getting large. %f sec\n",
                static_cast<double>(m_UpdateInterval));
  }
}

// The player stays in the world for kDisconnectGrace seconds; Tick then calls Destroy.
void CPlayer::Disconnect() {
  DebugPrintf("CPlayer: Disconnecting Player. ID = %d, name = %s\n", static_cast<int>(m_Id), m_Name);
  m_Disconnected = 1;
  m_DisconnectTimer = 0.0f;
  m_ConnectionId = kGoneConnection;
}

// Only marks things dead. Tick calls this on the player itself, so deletion is left to the world,
// which removes dead objects in its own tick.
void CPlayer::Destroy() {
  CGameWorld* world = GetGameWorld();
  std::vector<ObjectId> controlled;
  // The list is emptied before the loop, so nothing called from it can change what is being
  // walked.
  controlled.swap(m_ControlledObjects);
  m_CurrentObject = -1;
  for (ObjectId id : controlled) {
    CGameObject* object = world != nullptr ? world->FindObject(id) : nullptr;
    if (object == nullptr) continue;
    object->RemoveFlags(ObjectFlags::SelectedAvatar);
    object->SetOwnerId(0);
    object->MarkDead();
  }
  if (CSessionManager* session = Session()) session->RemovePlayerId(m_Id);
  if (CTeam* team = FindControllingTeam()) team->RemovePlayerId(m_Id);
  MarkDead();
  DebugPrintf("CPlayer: Destroying Player. ID = %d, name = %s\n", static_cast<int>(m_Id), m_Name);
}

CGameObject* CPlayer::GetAvatar() const {
  if (m_CurrentObject < 0 || m_CurrentObject >= static_cast<int>(m_ControlledObjects.size())) return nullptr;
  return GetControlledObject(static_cast<uint32_t>(m_CurrentObject));
}

// Tells only what the list says: the id can be valid here while GetAvatar returns null because the
// world has no such object. 0 means no avatar.
ObjectId CPlayer::GetAvatarId() const {
  if (m_CurrentObject < 0 || m_CurrentObject >= static_cast<int>(m_ControlledObjects.size())) return 0;
  return m_ControlledObjects[static_cast<size_t>(m_CurrentObject)];
}

CGameObject* CPlayer::GetControlledObject(uint32_t index) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || index >= m_ControlledObjects.size()) return nullptr;
  return world->FindObject(m_ControlledObjects[index]);
}

bool CPlayer::Controls(ObjectId id) const {
  return std::find(m_ControlledObjects.begin(), m_ControlledObjects.end(), id) != m_ControlledObjects.end();
}

// Does not look for duplicates; HandleMessage tests Controls first. Only the first object becomes
// the current one, later ones leave the choice alone. The id is added before the index is set,
// because SwitchAvatar reads the list through it.
void CPlayer::AddControlledObject(ObjectId id) {
  m_ControlledObjects.push_back(id);
  if (m_CurrentObject < 0 || m_CurrentObject >= static_cast<int>(m_ControlledObjects.size())) {
    m_CurrentObject = 0;
    if (GetNetworkMode() == kNetworkClient) SwitchAvatar();
  }
}

void CPlayer::RemoveControlledObject(ObjectId id) {
  auto it = std::find(m_ControlledObjects.begin(), m_ControlledObjects.end(), id);
  if (it == m_ControlledObjects.end()) return;
  m_ControlledObjects.erase(it);
  CGameWorld* world = GetGameWorld();
  if (CGameObject* object = world != nullptr ? world->FindObject(id) : nullptr) {
    object->RemoveFlags(ObjectFlags::SelectedAvatar);
  }
  if (m_CurrentObject >= static_cast<int>(m_ControlledObjects.size())) {
    // Removing the last of three while it is current moves the index from 2 to 1; removing the
    // only one gives -1, which means no avatar.
    m_CurrentObject = static_cast<int>(m_ControlledObjects.size()) - 1;
  }
}

void CPlayer::SelectNext() {
  if (m_ControlledObjects.empty()) return;
  int count = static_cast<int>(m_ControlledObjects.size());
  m_CurrentObject = (m_CurrentObject + 1) % count;
}

void CPlayer::SelectPrevious() {
  if (m_ControlledObjects.empty()) return;
  int count = static_cast<int>(m_ControlledObjects.size());
  // Adding count before the remainder wraps backwards: index 0 of 3 goes to 2.
  m_CurrentObject = ((m_CurrentObject + count - 1) % count + count) % count;
}

void CPlayer::SwitchAvatar() {
  plat::debug::OutputDebugString("Sending Switch Avatar Message...\n");
  CGameWorld* world = GetGameWorld();
  ObjectMessage* message = world != nullptr ? world->AllocMessage(11) : nullptr;
  if (message == nullptr) return;
  message->m_Size = 11;
  message->m_Target = m_Id;
  message->m_Kind = kMsgSwitchAvatar;
  WriteMessageU32(message, 7, GetAvatarId());
  world->SendMessage(kTargetLocal, message, true, true);
}

void CPlayer::ForwardToAvatar(const UIInputEvent& event) {
  // Fetched before any switch, so the event that changes avatars still goes to the one that was
  // current until then.
  auto* avatar = dynamic_cast<CControllableObject*>(GetAvatar());
  if (event.control == 10) {
    SelectPrevious();
    SwitchAvatar();
  } else if (event.control == 11) {
    SelectNext();
    SwitchAvatar();
  }
  if (avatar != nullptr) avatar->HandleControlEvent(event);
}

// Sends this player's connection the full state of the objects flagged AnnounceToAll, regardless
// of priority and outside the byte count of SendStateUpdate.
void CPlayer::SendReliableState() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  world->CollectObjectIds(m_Ids, ObjectFlags::AnnounceToAll);
  // Gives a fixed order, lowest id first. The world hands ids out upwards, so objects numbered
  // earlier are sent before later ones.
  std::sort(m_Ids.begin(), m_Ids.end());
  for (ObjectId id : m_Ids) {
    CGameObject* object = world->FindObject(id);
    if (object == nullptr) continue;
    ObjectMessage* message = object->GetStateMessage(true);
    if (message == nullptr) continue;
    DebugPrintf("CSessionManager: Sending reliable State of %s, ID = %d to player %s.\n", object->GetName(),
                static_cast<int>(id), m_Name);
    world->SendMessage(static_cast<MessageTarget>(m_ConnectionId), message, true,
                       !object->HasFlags(ObjectFlags::NonCritical));
  }
}
