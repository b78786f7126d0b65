// The world's object table, object messages and avatars.

#include "framework/world/GameWorld.h"

#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/Octree.h"
#include "framework/body/Body.h"
#include "render/scene/MeshInstance.h"
#include "framework/level/GameLevel.h"
#include "framework/level/LevelWeather.h"
#include "net/NetClient.h"
#include "framework/level/NetObjectFactory.h"
#include "net/NetServer.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "platform/debug/Debug.h"

namespace {

// Null until SetGameWorld is called, and not deleted here. The free functions below answer 0 or
// null while there is no world.
CGameWorld* g_World = nullptr;

bool IsValidConnection(uint32_t connection) {
  return connection != 0 && connection != static_cast<uint32_t>(kTargetUninitialised);
}

}  // namespace

void SetGameWorld(CGameWorld* world) {
  g_World = world;
}

CGameWorld* GetGameWorld() {
  return g_World;
}

uint32_t GetNetworkMode() {
  return g_World != nullptr ? g_World->GetNetworkMode() : 0;
}

COctree* GetWorldOctree() {
  return g_World != nullptr ? g_World->GetOctree() : nullptr;
}

// --- the object table ---

CGameObject* CGameWorld::LookupTable(ObjectId id) const {
  // The table owns its objects through unique_ptr, so the pointer handed out is borrowed and ends
  // with the entry.
  auto found = m_Objects.find(id);
  return found != m_Objects.end() ? found->second.get() : nullptr;
}

CSessionManager* CGameWorld::GetSessionManager() const {
  // The session manager has to sit in the world's own table under id 1; the level's registry is
  // not searched. The cast gives null when the entry is absent or of another type.
  return dynamic_cast<CSessionManager*>(LookupTable(1));
}

CGameObject* CGameWorld::FindObject(ObjectId id) const {
  // The world's table comes before the level's registry, so it wins if both know the id.
  if (CGameObject* object = LookupTable(id)) return object;
  if (m_Level == nullptr) return nullptr;
  if (CGameObject* object = m_Level->FindRegisteredObject(id)) return object;
  // The level itself, under the id it was replicated with.
  return IsLevelId(id) ? m_Level.get() : nullptr;
}

bool CGameWorld::IsLevelId(ObjectId id) const {
  // 0 and kInvalidObjectId do not count as ids, so a level that carries one of them is not found
  // by it.
  return m_Level != nullptr && id != 0 && id != kInvalidObjectId && m_Level->GetId() == id;
}

// Gives the object its id and stores it in one of two places: the world's table or the level's
// registry. Objects that are not networked get kInvalidObjectId and go to the registry.
ObjectId CGameWorld::InsertObject(CGameObject* object, ObjectId requestedId) {
  if (object == nullptr) return kInvalidObjectId;
  if (!object->HasFlags(ObjectFlags::Networked)) {
    object->SetId(kInvalidObjectId);
    if (m_Level != nullptr) m_Level->RegisterObject(object, kInvalidObjectId);
    return kInvalidObjectId;
  }
  // The host and the single-player world hand out ids; a client keeps the one already set on the
  // object by HandleMessage and ignores requestedId. The counter stays above requested ids: at 5,
  // a request for 9 moves it to 10, while a request for 3 leaves it at 5.
  if (m_NetworkMode != kNetworkClient) {
    if (requestedId == kInvalidObjectId) {
      object->SetId(m_NextNetworkId);
      ++m_NextNetworkId;
    } else {
      object->SetId(requestedId);
      if (m_NextNetworkId <= requestedId) m_NextNetworkId = requestedId + 1;
    }
  }
  // An object of the level's registry that comes while no level is open
  // stays in the table rather than being lost.
  if (object->HasFlags(ObjectFlags::InWorldTable) || m_Level == nullptr) {
    InsertIntoTable(object, object->GetId());
    // Kept here, but placed in the current level's scene like the level's
    // own objects.
    auto* bounded = dynamic_cast<CBoundedObject*>(object);
    COctree* octree = GetOctree();
    // An object whose id was already taken did not enter the table and must stay out of the scene.
    // The kBoundedRegistered test prevents a second entry in the octree, and the last argument is
    // true for objects that are not static.
    if (bounded != nullptr && octree != nullptr && LookupTable(object->GetId()) == object &&
        (bounded->GetFlags() & kBoundedRegistered) == 0)
      octree->Add(bounded, (bounded->GetFlags() & kBoundedStatic) == 0);
  } else {
    m_Level->RegisterObject(object, object->GetId());
  }
  return object->GetId();
}

void CGameWorld::InsertIntoTable(CGameObject* object, ObjectId id) {
  if (object == nullptr) return;
  // Taken only under a free id; otherwise the caller still holds it.
  m_Objects.try_emplace(id, object);
}

bool CGameWorld::RemoveFromTable(ObjectId id) {
  auto found = m_Objects.find(id);
  if (found == m_Objects.end()) return false;
  std::unique_ptr<CGameObject> object = std::move(found->second);
  // Unlinked first: the object's destructor may look ids up in the table.
  m_Objects.erase(found);
  object.reset();
  return true;
}

void CGameWorld::RemoveObject(ObjectId id) {
  // Tries the table and then the level's registry, the same order as FindObject.
  if (!RemoveFromTable(id) && m_Level != nullptr) m_Level->UnregisterObject(id);
}

// Enters a new object and, on the host, announces it. Ownership depends on the mode: single player
// and host pass the object to InsertObject, a client deletes it, and with no mode set the caller
// keeps it. A result of 0 therefore does not tell who holds the object; a networked one that was
// entered returns its id.
ObjectId CGameWorld::NotifyNewObject(CGameObject* object, ObjectId requestedId) {
  if (object == nullptr) return 0;
  if (!object->HasFlags(ObjectFlags::Networked)) {
    // An object that is not networked does not get an OnAddToWorld call from here.
    InsertObject(object, kInvalidObjectId);
    return 0;
  }
  switch (m_NetworkMode) {
    case kNetworkSinglePlayer: {
      ObjectId id = InsertObject(object, requestedId);
      object->OnAddToWorld(true);
      return id;
    }
    case kNetworkHost: {
      ObjectId id = InsertObject(object, requestedId);
      // Called after InsertObject, so the object has its id by now, and before the state message
      // is built, so that message can show what OnAddToWorld changed.
      object->OnAddToWorld(true);
      bool critical = !object->HasFlags(ObjectFlags::NonCritical);
      if (object->HasFlags(ObjectFlags::AnnounceToAll)) {
        if (ObjectMessage* message = object->GetStateMessage(true)) {
          // The state message is relabelled as a creation. The receiver's HandleMessage then
          // passes true to OnAddToWorld, where a plain state message gives false.
          message->m_Kind = kMsgCreateActive;
          SendMessage(kTargetAllPeers, message, true, critical);
        }
      } else if (object->HasFlags(ObjectFlags::AnnounceToController)) {
        // The peer to tell is the player found through GetOwnerId. If that id names no player,
        // nothing is sent, but the object stays in the world.
        auto* player = dynamic_cast<CPlayer*>(FindObject(object->GetOwnerId()));
        if (player != nullptr) {
          if (ObjectMessage* message = object->GetStateMessage(true)) {
            message->m_Kind = kMsgCreateActive;
            SendMessage(static_cast<MessageTarget>(player->m_ConnectionId), message, true, critical);
          }
        }
      }
      return id;
    }
    case kNetworkClient:
      plat::debug::OutputDebugString(object->HasFlags(ObjectFlags::NotifyServer)
                                         ? "GameWorld: Notifying Server of New Object\n"
                                         : "GameWorld: Ignoring New Object Creation\n");
      // A client gets its networked objects from the host through HandleMessage, so one made
      // locally is ended here. The caller must not use its pointer afterwards.
      delete object;
      return 0;
    default:
      // No mode yet: the object is not taken, and the caller still owns it.
      return 0;
  }
}

// The caller owns the result and must check it for null.
CGameObject* CGameWorld::CreateObjectByType(uint32_t classId) {
  return CreateNetObject(classId);
}

// Builds a creature at a free start position of the player's team. The result belongs to the
// caller and is not yet in the world. Failures return null before the start position is marked, so
// a refused request does not use one up.
CGameObject* CGameWorld::CreateAvatar(CPlayer* player, const ObjectMessage* description) {
  if (player == nullptr || description == nullptr) return nullptr;
  CTeam* team = player->FindControllingTeam();
  StartPosition* start = team != nullptr ? team->FindFreeStartPosition(0) : nullptr;
  if (start == nullptr) return nullptr;
  // The description comes from a peer: both fields must lie inside it.
  uint32_t avatarType = 0;
  uint32_t meshIndex = 0;
  // Two 32-bit fields, at bytes 7 to 10 and 11 to 14, so the description needs at least 15 bytes.
  if (!ReadMessageU32(description, 7, &avatarType) || !ReadMessageU32(description, 11, &meshIndex)) {
    DebugPrintf("CGameWorld: Error - avatar description too short (%u bytes)\n", MessageSize(description));
    return nullptr;
  }
  if (avatarType != kClassCreature) {
    DebugPrintf("CGameWorld: Error - unrecognized avatar type in CreateAvatar.\n");
    return nullptr;
  }
  // The index comes from a peer too: only a mesh record gives a picture.
  const int32_t index = static_cast<int32_t>(meshIndex);
  const char* path = m_ResourceTable != nullptr ? m_ResourceTable->GetPath(index) : nullptr;
  CShadedMesh* mesh = nullptr;
  // The static_cast below checks nothing, so the resource type is compared first. "x.mesh" is just
  // a sample name that yields the type of mesh files.
  if (path != nullptr && CResourceTable::GetTypeFromPath(path) == CResourceTable::GetTypeFromPath("x.mesh"))
    mesh = static_cast<CShadedMesh*>(m_ResourceTable->Get(index));
  if (mesh == nullptr) {
    DebugPrintf("CGameWorld: Error - avatar resource %u is not a loadable mesh\n", meshIndex);
    return nullptr;
  }
  // Held by a unique_ptr so that the early return below frees it. A failed creation is caught
  // there too, since dynamic_cast of null gives null.
  std::unique_ptr<CGameObject> creature(CreateObjectByType(kClassCreature));
  auto* body = dynamic_cast<CBody*>(creature.get());
  if (body == nullptr) return nullptr;
  // The creature's picture (with its collision body) stands at the start
  // position.
  body->CreateMeshInstance(mesh, 0, 0, true);
  if (CMeshInstance* node = body->GetSceneNode()) {
    COrientation at;
    // m_Rotation holds nine values row by row: row 1 takes elements 3, 4 and 5.
    for (int row = 0; row < 3; ++row)
      at.rows[row].Set(start->m_Rotation[row * 3 + 0], start->m_Rotation[row * 3 + 1], start->m_Rotation[row * 3 + 2]);
    at.position.Set(start->m_Position[0], start->m_Position[1], start->m_Position[2]);
    node->SetLocalTransform(at);
  }
  creature->SetOwnerId(player->GetId());
  // The start position is taken until the level is reset.
  start->m_Flag = 1;
  return creature.release();
}

// --- messages ---

ObjectMessage* CGameWorld::AllocMessage(uint32_t size) {
  // Messages share one buffer, so a later call overwrites the earlier message, or frees it when
  // the buffer has to grow. The pointer must not be kept across calls. Emptying the buffer before
  // the resize avoids copying bytes no longer wanted.
  if (size > m_MessageBuffer.size()) {
    m_MessageBuffer.clear();
    m_MessageBuffer.shrink_to_fit();
    m_MessageBuffer.resize(size);
  }
  // Happens for size 0 while the buffer has not yet held anything.
  if (m_MessageBuffer.empty()) return nullptr;
  // Fields that the caller leaves unset hold 0xCD rather than the remains of the message before.
  std::memset(m_MessageBuffer.data(), 0xCD, size);
  return reinterpret_cast<ObjectMessage*>(m_MessageBuffer.data());
}

void CGameWorld::SendMessage(MessageTarget target, ObjectMessage* message, bool reliable, bool critical) {
  if (message == nullptr) return;
  if (target == kTargetUninitialised) {
    DebugPrintf("CGameWorld: Warning - ignoring send to unitialized network ID, objID=%d, type=%d, size=%d\n",
                static_cast<int>(message->m_Target), static_cast<int>(message->m_Kind),
                static_cast<int>(message->m_Size));
  }
  switch (m_NetworkMode) {
    case kNetworkSinglePlayer:
      // There are no peers, so whatever the target, the message is handled at once in this world.
      HandleMessage(0, message);
      break;
    case kNetworkHost: {
      if (target == kTargetLocal) {
        // kInvalidObjectId as the sender marks the host's own message and lets it past the
        // AcceptsFromPeer check in HandleMessage.
        HandleMessage(kInvalidObjectId, message);
        break;
      }
      if (target != kTargetAllPeers && target != kTargetEveryone) {
        // Any other target is the connection id of a single peer, as NotifyNewObject passes it.
        if (m_NetServer != nullptr) m_NetServer->Send(target, message, reliable, critical);
        break;
      }
      CSessionManager* session = GetSessionManager();
      if (session == nullptr) break;
      CPlayer* local = session->GetLocalPlayer();
      // The list is copied: a send may change the session.
      std::vector<ObjectId> players = session->m_Players;
      for (ObjectId id : players) {
        // Looked up again for each id, because an earlier send may have removed the player.
        auto* player = dynamic_cast<CPlayer*>(FindObject(id));
        if (player == nullptr || player->IsDisconnected() || !IsValidConnection(player->m_ConnectionId) ||
            player == local) {
          continue;
        }
        if (m_NetServer != nullptr) {
          m_NetServer->Send(static_cast<int32_t>(player->m_ConnectionId), message, reliable, critical);
        }
      }
      // kTargetEveryone adds this host to the peers. The local player is asked for again after the
      // sends, and a host without one skips its own delivery.
      if (target == kTargetEveryone && session->GetLocalPlayer() != nullptr)
        HandleMessage(kInvalidObjectId, message);
      break;
    }
    case kNetworkClient: {
      // A client has one link, to the host, so the message goes there whatever its target. For
      // kTargetEveryone it is also handled here.
      if (m_NetClient != nullptr) m_NetClient->Send(message, reliable, critical);
      CSessionManager* session = GetSessionManager();
      if (target == kTargetEveryone && session != nullptr && session->GetLocalPlayer() != nullptr) {
        HandleMessage(0, message);
      }
      break;
    }
    default:
      break;
  }
}

// Delivers a message to the object with the target id, or creates that object when the id is
// unknown and the kind allows it. A new object passes through a unique_ptr until a level or table
// takes it, so the early returns delete it.
void CGameWorld::HandleMessage(ObjectId sender, const ObjectMessage* message) {
  if (message == nullptr) return;
  // Messages from peers are read only as far as their size covers the fields.
  if (MessageSize(message) < sizeof(ObjectMessage)) {
    DebugPrintf("GameWorld: dropping a malformed message (size %u)\n", MessageSize(message));
    return;
  }
  ObjectId target = message->m_Target;
  uint8_t kind = message->m_Kind;
  CGameObject* object = FindObject(target);
  // Runs before anything acts on the message. The object may be null here, which AcceptsFromPeer
  // allows for. Single-player worlds and clients skip the check.
  if (m_NetworkMode == kNetworkHost && sender != kInvalidObjectId && !AcceptsFromPeer(sender, message, object)) {
    DebugPrintf("GameWorld: refusing a message of type %d for Object ID %d from connection %u\n",
                static_cast<int>(kind), static_cast<int>(target), static_cast<unsigned>(sender));
    return;
  }
  if (object != nullptr) {
    if (kind == kMsgDestroy) {
      DebugPrintf("GameWorld: Handling Destroy Message for Object ID=%d, %s\n",
                  static_cast<int>(object->GetId()), object->GetName());
      // Only marked here, not deleted, so pointers to the object held further up the call stay
      // good.
      object->MarkDead();
    } else if (!object->HandleMessage(sender, message)) {
      DebugPrintf("GameWorld: Object ID %d (%s) refused a message of type %d (size %u) from connection %u\n",
                  static_cast<int>(target), object->GetName(), static_cast<int>(kind), MessageSize(message),
                  static_cast<unsigned>(sender));
    }
    return;
  }
  // A state message may create the object as well as a creation message; other kinds need an
  // object that already exists.
  if (kind != kMsgCreateActive && kind != kMsgState) {
    DebugPrintf("GameWorld: warning: Object ID %d Does not Exist to Receive Message!!!\n",
                static_cast<int>(target));
    return;
  }
  uint8_t classId = 0;
  if (MessageSize(message) < kStateMsgHeaderSize || !ReadMessageU8(message, kStateMsgClassOffset, &classId)) {
    DebugPrintf("GameWorld: dropping a malformed creation message for Object ID %d (size %u)\n",
                static_cast<int>(target), MessageSize(message));
    return;
  }
  std::unique_ptr<CGameObject> made(CreateObjectByType(classId));
  if (made == nullptr) {
    DebugPrintf("GameWorld: cannot create an object of class %d for Object ID %d\n",
                static_cast<int>(classId), static_cast<int>(target));
    return;
  }
  // Set before the object reads its message and before InsertObject, which on a client takes the
  // id from the object.
  made->SetId(target);
  if (!made->HandleMessage(sender, message)) {
    DebugPrintf("GameWorld: a new object of class %d refused its creation message for Object ID %d\n",
                static_cast<int>(classId), static_cast<int>(target));
    return;
  }
  // A level becomes the world's level in place of the one before, and loads
  // the settings file its message named.
  if (auto* level = dynamic_cast<CGameLevel*>(made.get())) {
    // Only a client takes its level from the host; every other world loads
    // its own.
    if (m_NetworkMode != kNetworkClient) {
      DebugPrintf("GameWorld: a level for Object ID %d is taken by clients only, dropped\n",
                  static_cast<int>(target));
      return;
    }
    DebugPrintf("GameWorld: Loading the level %s, Object ID %d\n", level->GetSourceName().c_str(),
                static_cast<int>(target));
    // The old level is closed before the new one starts. The unique_ptr lets go before StartLevel,
    // so that the level does not end up with two owners.
    CloseLevel(false);
    static_cast<void>(made.release());
    StartLevel(level);
    level->OnAddToWorld(kind == kMsgCreateActive);
    return;
  }
  // Without a level only objects of the world's own table have a home; any
  // other made here would be lost, and a peer could make any number of them.
  bool inTable = made->HasFlags(ObjectFlags::Networked) && made->HasFlags(ObjectFlags::InWorldTable);
  // Both flags are needed, because InsertObject sends an object that is not networked to the
  // level's registry even when InWorldTable is set.
  if (!inTable && m_Level == nullptr) {
    DebugPrintf("GameWorld: no level to hold the new Object ID %d, dropped\n", static_cast<int>(target));
    return;
  }
  // Only one object may hold an id: a creation for an id the level already
  // uses elsewhere is not entered.
  if (LookupTable(target) != nullptr) return;
  // Released before InsertObject stores the pointer; the raw pointer is kept for the OnAddToWorld
  // call.
  CGameObject* created = made.release();
  InsertObject(created, target);
  created->OnAddToWorld(kind == kMsgCreateActive);
}

bool CGameWorld::AcceptsFromPeer(uint32_t sender, const ObjectMessage* message, CGameObject* object) const {
  // A peer may speak for its own player only: join and talk to the session,
  // move its own player between teams, report its view, ask for avatars,
  // select among them, say it is ready, and steer its selected avatar.
  CSessionManager* session = GetSessionManager();
  if (session == nullptr) return false;
  CPlayer* own = nullptr;
  // Finds the player that belongs to this connection. Disconnected players are passed over, so one
  // that has left no longer gives its old connection any rights.
  for (ObjectId id : session->m_Players) {
    auto* player = dynamic_cast<CPlayer*>(FindObject(id));
    if (player != nullptr && !player->IsDisconnected() && player->m_ConnectionId == sender) {
      own = player;
      break;
    }
  }
  uint8_t kind = message->m_Kind;
  if (message->m_Target == kSessionManagerId) {
    // Allowed without a player, since a peer that is still joining has none yet.
    if (kind == kMsgJoinRequest || kind == kMsgText) return true;
    uint32_t player = 0;
    // The id at bytes 7 to 10 must be the sender's own player; a request naming another player, or
    // too short to hold the id, is refused.
    return kind == kMsgSwitchTeam && own != nullptr && ReadMessageU32(message, 7, &player) &&
           player == own->GetId();
  }
  if (own == nullptr || object == nullptr) return false;
  if (object == own) {
    return kind == kMsgViewUpdate || kind == kMsgAvatarRequest || kind == kMsgSwitchAvatar ||
           kind == kMsgPlayerNoEffect || kind == kMsgPlayerReady;
  }
  // The avatar takes its other messages from its player, but creating it, ending it or overwriting
  // its state stays with the host.
  return object == own->GetAvatar() && kind != kMsgDestroy && kind != kMsgCreateActive && kind != kMsgState;
}

// Replaces the contents of out with the level's own id, then the ids in its registry, then those
// in the world's table, in each case for objects that pass HasFlags(flags).
void CGameWorld::CollectObjectIds(std::vector<ObjectId>& out, uint32_t flags) const {
  out.clear();
  if (m_Level != nullptr && IsLevelId(m_Level->GetId()) && m_Level->HasFlags(flags))
    out.push_back(m_Level->GetId());
  if (m_Level != nullptr) {
    for (const auto& entry : *m_Level->GetRegistry()) {
      if (entry.second != nullptr && entry.second->HasFlags(flags)) out.push_back(entry.first);
    }
  }
  for (const auto& entry : m_Objects) {
    if (entry.second != nullptr && entry.second->HasFlags(flags)) out.push_back(entry.first);
  }
}

bool CGameWorld::SetGameInfo(const void*, uint32_t size) {
  // Accepts only an empty block of game info.
  return size == 0;
}

void CGameWorld::OnNetworkEvent(const NetworkEvent& event) {
  // Code 0 reports a lost connection, with m_PlayerId carrying the connection id; other codes only
  // leave a debug line.
  if (event.m_Code == 0) {
    HandlePlayerDisconnect(event.m_PlayerId);
  } else {
    plat::debug::OutputDebugString("oh you\n");
  }
}

void CGameWorld::HandlePlayerDisconnect(uint32_t connectionId) {
  plat::debug::OutputDebugString("CGameWorld: Handling Player Disconnect...\n");
  // The session does the clean-up; without a session there is nobody to remove.
  if (CSessionManager* session = GetSessionManager()) session->OnPlayerLeft(connectionId);
}

void CGameWorld::RegisterAIScripts() {}

std::unique_ptr<CAIManagerInterface> CGameWorld::CreateAIManager() {
  // Null stands for no AI manager, and likewise for no weather below.
  return nullptr;
}

std::unique_ptr<CLevelWeather> CGameWorld::CreateLevelWeather() {
  return nullptr;
}
void CGameWorld::EditProfile(int) {}
