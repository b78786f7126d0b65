// Object messages as a peer could send them, handed to a world with a level,
// then a world tick (which removes what the messages killed). The world holds
// two teams and, on a host, the remote player in the second.
//
// The input's first byte chooses the world: even, a single-player world
// reading them as local; odd, a host reading them from a remote player's
// connection. The second byte chooses the message type from the table below,
// which names every kind each receiver reads (the session manager, players,
// teams, a new object of each class, destruction) and, last, a raw message
// whose target and kind come from the input. The third byte may put a known
// object id (a player, a team, the avatar) in the first field, where most
// messages name one. The rest is the message's body after its header. The
// network layer hands over only as many bytes as the size field says, so the
// size is set to the message's length.

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/Services.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "rules/VarnholtWorld.h"

namespace {

constexpr uint32_t kPeer = 0x0200007Fu;

// Whom a message of the table goes to.
enum class Receiver : uint8_t {
  Session,      // the session manager
  OwnPlayer,    // the sender's player: the remote one on a host, the local one otherwise
  OtherPlayer,  // the host's own player (on a host), or the first player
  Team0,
  Team1,
  Avatar,       // the own player's avatar, if it has one
  NewObject,    // an id no object holds: creation messages make one
  Raw,          // target and kind from the input
};

struct MessageType {
  Receiver receiver;
  uint8_t kind;
  uint8_t classId;  // for creation messages to a new id
};

constexpr MessageType kTypes[] = {
    {Receiver::Session, kMsgJoinRefused, 0},
    {Receiver::Session, kMsgText, 0},
    {Receiver::Session, kMsgJoinRequest, 0},
    {Receiver::Session, kMsgYourPlayerId, 0},
    {Receiver::Session, kMsgSessionRunning, 0},
    {Receiver::Session, kMsgSessionPaused, 0},
    {Receiver::Session, kMsgSessionWaiting, 0},
    {Receiver::Session, kMsgGameEnded, 0},
    {Receiver::Session, kMsgGameInfo, 0},
    {Receiver::Session, kMsgSwitchTeam, 0},
    {Receiver::Session, kMsgSessionOver, 0},
    {Receiver::Session, kMsgState, 0},
    {Receiver::Session, kMsgDestroy, 0},
    {Receiver::OwnPlayer, kMsgAvatarRefused, 0},
    {Receiver::OwnPlayer, kMsgCreateActive, 0},
    {Receiver::OwnPlayer, kMsgState, 0},
    {Receiver::OwnPlayer, kMsgViewUpdate, 0},
    {Receiver::OwnPlayer, kMsgAvatarRequest, 0},
    {Receiver::OwnPlayer, kMsgNewAvatar, 0},
    {Receiver::OwnPlayer, kMsgSwitchAvatar, 0},
    {Receiver::OwnPlayer, kMsgPlayerNoEffect, 0},
    {Receiver::OwnPlayer, kMsgPlayerReady, 0},
    {Receiver::OwnPlayer, kMsgDestroy, 0},
    {Receiver::OtherPlayer, kMsgAvatarRefused, 0},
    {Receiver::OtherPlayer, kMsgState, 0},
    {Receiver::OtherPlayer, kMsgViewUpdate, 0},
    {Receiver::OtherPlayer, kMsgAvatarRequest, 0},
    {Receiver::OtherPlayer, kMsgNewAvatar, 0},
    {Receiver::OtherPlayer, kMsgSwitchAvatar, 0},
    {Receiver::OtherPlayer, kMsgPlayerReady, 0},
    {Receiver::OtherPlayer, kMsgDestroy, 0},
    {Receiver::Team0, kMsgCreateActive, 0},
    {Receiver::Team0, kMsgState, 0},
    {Receiver::Team0, kMsgTeamDefeated, 0},
    {Receiver::Team0, kMsgTeamVictory, 0},
    {Receiver::Team0, kMsgDestroy, 0},
    {Receiver::Team1, kMsgState, 0},
    {Receiver::Team1, kMsgTeamDefeated, 0},
    {Receiver::Team1, kMsgTeamVictory, 0},
    {Receiver::Avatar, kMsgState, 0},
    {Receiver::Avatar, kMsgDestroy, 0},
    {Receiver::NewObject, kMsgCreateActive, kClassSessionManager},
    {Receiver::NewObject, kMsgCreateActive, kClassLevel},
    {Receiver::NewObject, kMsgCreateActive, kClassPlayer},
    {Receiver::NewObject, kMsgCreateActive, kClassTeam},
    {Receiver::NewObject, kMsgCreateActive, kClassCreature},
    {Receiver::NewObject, kMsgState, kClassSessionManager},
    {Receiver::NewObject, kMsgState, kClassLevel},
    {Receiver::NewObject, kMsgState, kClassPlayer},
    {Receiver::NewObject, kMsgState, kClassTeam},
    {Receiver::NewObject, kMsgState, kClassCreature},
    {Receiver::NewObject, kMsgDestroy, 0},
    {Receiver::Raw, 0, 0},
};
constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

// Two teams, so that team messages and team switches find a team to act on.
void EnsureTeams(CGameWorld* world) {
  CSessionManager* session = world->GetSessionManager();
  if (session == nullptr) return;
  while (session->GetTeamCount() < 2) {
    const int before = session->GetTeamCount();
    world->NotifyNewObject(new CTeam(), kInvalidObjectId);
    if (session->GetTeamCount() == before) return;
  }
}

CPlayer* FindPlayer(CGameWorld* world, bool remote) {
  CSessionManager* session = world->GetSessionManager();
  if (session == nullptr) return nullptr;
  CPlayer* first = nullptr;
  for (ObjectId id : session->m_Players) {
    auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
    if (player == nullptr) continue;
    if (first == nullptr) first = player;
    if ((player->m_ConnectionId == kPeer) == remote) return player;
  }
  return first;
}

void EnsureRemotePlayer(CGameWorld* world) {
  CSessionManager* session = world->GetSessionManager();
  if (session == nullptr) return;
  CPlayer* found = FindPlayer(world, true);
  if (found != nullptr && found->m_ConnectionId == kPeer) return;
  auto* player = new CPlayer();
  player->Init("peer", session->GetTeamId(1), kPeer, 64000);
  world->NotifyNewObject(player, kInvalidObjectId);
}

ObjectId TeamId(CGameWorld* world, uint32_t index) {
  CSessionManager* session = world->GetSessionManager();
  return session != nullptr && int(index) < session->GetTeamCount() ? session->GetTeamId(index)
                                                                     : kInvalidObjectId;
}

ObjectId PlayerId(CPlayer* player) {
  return player != nullptr ? player->GetId() : kInvalidObjectId;
}

ObjectId AvatarId(CPlayer* player) {
  return player != nullptr ? player->GetAvatarId() : kInvalidObjectId;
}

CVarnholtWorld* g_World = nullptr;

}  // namespace

// The level loads before the first input, outside the time each input is
// allowed: on a busy machine it takes longer than that.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  InstallProgramServices();
  g_World = new CVarnholtWorld(nullptr, nullptr, nullptr);
  g_World->LoadLevel("fuzz", nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CVarnholtWorld* world = g_World;
  if (size < 3 || size > 0xFFFF - 4) return 0;
  const bool host = (data[0] & 1) != 0;
  const MessageType& type = kTypes[data[1] % kTypeCount];
  const uint8_t idChoice = data[2];
  data += 3;
  size -= 3;

  uint32_t mode = host ? kNetworkHost : kNetworkSinglePlayer;
  if (world->GetNetworkMode() != mode) world->SetNetworkMode(mode);
  EnsureTeams(world);
  if (host) EnsureRemotePlayer(world);
  CPlayer* own = FindPlayer(world, host);
  CPlayer* other = FindPlayer(world, !host);

  // The message: the header, then the body as given. A raw message takes
  // its target and kind from the input's first bytes after the size.
  std::vector<uint8_t> bytes(sizeof(ObjectMessage), 0);
  uint32_t target = kInvalidObjectId;
  uint8_t kind = type.kind;
  switch (type.receiver) {
    case Receiver::Session: target = kSessionManagerId; break;
    case Receiver::OwnPlayer: target = PlayerId(own); break;
    case Receiver::OtherPlayer: target = PlayerId(other); break;
    case Receiver::Team0: target = TeamId(world, 0); break;
    case Receiver::Team1: target = TeamId(world, 1); break;
    case Receiver::Avatar: target = AvatarId(own); break;
    case Receiver::NewObject: target = 0x00F00000u | idChoice; break;
    case Receiver::Raw: break;
  }
  if (type.receiver == Receiver::Raw) {
    bytes.clear();
    bytes.insert(bytes.end(), data, data + size);
    if (bytes.size() < 2) bytes.resize(2, 0);
  } else {
    std::memcpy(bytes.data() + 2, &target, 4);
    bytes[6] = kind;
    bytes.insert(bytes.end(), data, data + size);
    // Creation messages carry the class at a fixed place.
    if (type.classId != 0) {
      if (bytes.size() < kStateMsgHeaderSize) bytes.resize(kStateMsgHeaderSize, 0);
      bytes[kStateMsgClassOffset] = type.classId;
    }
    // Most messages name an object first: give it one the world holds.
    if ((idChoice & 0x80) != 0) {
      const ObjectId known[] = {PlayerId(own), PlayerId(other), TeamId(world, 0), TeamId(world, 1),
                                AvatarId(own), kSessionManagerId};
      const ObjectId id = known[(idChoice & 0x7F) % (sizeof(known) / sizeof(known[0]))];
      if (bytes.size() < 11) bytes.resize(11, 0);
      std::memcpy(bytes.data() + 7, &id, 4);
    }
  }
  uint16_t length = static_cast<uint16_t>(bytes.size());
  std::memcpy(bytes.data(), &length, 2);
  world->HandleMessage(host ? kPeer : 0, reinterpret_cast<const ObjectMessage*>(bytes.data()));
  world->Tick(0.033f);
  if (world->GetSessionManager() == nullptr) world->Reset(kNetworkSinglePlayer);
  if (world->GetLevel() == nullptr) world->LoadLevel("fuzz", nullptr);
  return 0;
}
