/*
 * Runs the shared side of a game session: it keeps the sorted team list, the player list and the
 * session state, and handles joins, team changes, text, defeat and victory. HandleMessage is the
 * way in for requests and for state changes; the host applies a change, then sends it to its
 * peers, and a client that receives it runs the same method without sending. Teams and players are
 * held as ids and looked up in the world on each use, so an object that has gone shows up as null.
 * Tick drives the host's updates of changed objects and the check for defeated teams.
 * PrepareLevelTeams has to run before players join if ChooseTeam is to find a team for them.
 */
#include "framework/session/SessionManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "framework/session/Player.h"
#include "framework/session/Team.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "net/NetServer.h"
#include "platform/debug/Debug.h"

namespace {

// Compares addresses only and never reads through the pointer. The cast to the layer base comes
// first because the stack holds base pointers, whose address may differ from the derived one.
bool IsOnLayerStack(CMessageManager* manager) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return false;
  const LayerStack& layers = world->GetLayers();
  return std::find(layers.begin(), layers.end(), static_cast<CGameActionLayer*>(manager)) != layers.end();
}

uint32_t Mode() {
  return GetNetworkMode();
}

// Fills in size, target and kind; the payload from byte 7 on is left for the caller to write. A
// null world or a failed allocation both give null, so callers test only the result and may then
// use the world. The size field has 16 bits, so the size must stay below 65536.
ObjectMessage* NewMessage(CGameWorld* world, uint32_t size, ObjectId target, uint8_t kind) {
  ObjectMessage* message = world != nullptr ? world->AllocMessage(size) : nullptr;
  if (message == nullptr) return nullptr;
  message->m_Size = static_cast<uint16_t>(size);
  message->m_Target = target;
  message->m_Kind = kind;
  return message;
}

// The largest text a message carries: what is left of the largest message.
constexpr uint32_t kMaxText = 2048 - 12;

}  // namespace

// An existing message manager is taken over with its lines reset and stays someone else's to
// delete. Only one made here is marked as owned.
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

// The manager is deleted only if it was made here, is still the current instance and is not on the
// layer stack. Dropping the instance test could delete a manager that has already been destroyed
// or replaced elsewhere.
CSessionManager::~CSessionManager() {
  // A message manager that sits on the layer stack goes with the stack.
  if (m_OwnsMessageManager && m_MessageManager == CMessageManager::GetInstance() &&
      !IsOnLayerStack(m_MessageManager)) {
    delete m_MessageManager;
  }
}

// Gives null once the stored manager is no longer the current instance, so callers must test the
// result before each use.
CMessageManager* CSessionManager::GetMessageManager() const {
  return m_MessageManager == CMessageManager::GetInstance() ? m_MessageManager : nullptr;
}

void CSessionManager::ShowText(const char* text) {
  if (CMessageManager* messages = GetMessageManager()) messages->AddMessage(text, 0);
}

// Returns false for a null, unknown or too short message. The minimum sizes follow from the fields
// read later: 11 covers a 32-bit value at byte 7, 16 covers two such values and a byte at 15, and
// 23 covers four values at 7, 11, 15 and 19. A handler that reads further needs its minimum raised
// here too.
bool CSessionManager::HandleMessage(ObjectId sender, const ObjectMessage* message) {
  if (message == nullptr) return false;
  uint32_t size = MessageSize(message);
  switch (message->m_Kind) {
    case kMsgText:
      HandleTextMessage(sender, message);
      return true;
    case kMsgJoinRequest:
      if (size < kJoinRequestSize) return false;
      HandleJoinRequest(sender, message);
      return true;
    case kMsgYourPlayerId:
      if (size < 11) return false;
      OnLocalPlayerId(message);
      return true;
    case kMsgSessionRunning:
      StartSession();
      return true;
    case kMsgSessionPaused:
      PauseSession();
      return true;
    case kMsgSessionWaiting:
      WaitSession();
      return true;
    case kMsgGameEnded:
      if (size < 23) return false;
      EndGame(message);
      return true;
    case kMsgGameInfo:
      SetGameInfo(message);
      return true;
    case kMsgSwitchTeam:
      if (size < 16) return false;
      SwitchTeam(sender, message);
      return true;
    case kMsgSessionOver:
      EndSession();
      return true;
    default:
      return false;
  }
}

// --- state ---

void CSessionManager::SendSessionMessage(uint8_t kind, MessageTarget target) {
  CGameWorld* world = GetGameWorld();
  switch (kind) {
    case kMsgSessionRunning:
      plat::debug::OutputDebugString("Initializing a start session Message.\n");
      break;
    case kMsgSessionPaused:
      plat::debug::OutputDebugString("Initializing a pause session Message.\n");
      break;
    case kMsgSessionWaiting:
      plat::debug::OutputDebugString("Initializing a Waiting session Message.\n");
      break;
    case kMsgSessionOver:
      plat::debug::OutputDebugString("Initializing an End session Message.\n");
      break;
    default:
      break;
  }
  // The message is a bare header: its kind says everything. The target may be all peers or the
  // single connection of a newcomer.
  if (ObjectMessage* message = NewMessage(world, sizeof(ObjectMessage), kSessionManagerId, kind)) {
    world->SendMessage(target, message, true, true);
  }
}

void CSessionManager::ReleaseRemoteConnections() {
  CGameWorld* world = GetGameWorld();
  CNetServer* server = world != nullptr ? world->GetNetServer() : nullptr;
  if (server == nullptr) return;
  for (ObjectId id : m_Players) {
    CPlayer* player = dynamic_cast<CPlayer*>(world->FindObject(id));
    // Skips ids without a player object, the local player and the host's own connection, which
    // have no remote machine behind them.
    if (player == nullptr || id == m_LocalPlayerId || player->m_ConnectionId == CPlayer::kHostConnection)
      continue;
    server->ReleaseConnection(player->m_ConnectionId);
  }
}

// The state is set before the mode test because a client runs this same method when the host's
// message arrives. Only the host goes on to send, which keeps a client from echoing the message.
// Pausing, waiting and ending follow the same pattern.
void CSessionManager::StartSession() {
  plat::debug::OutputDebugString("SessionManager: Starting Session.\n");
  m_State = kRunning;
  if (Mode() != kNetworkHost) return;
  plat::debug::OutputDebugString("SessionManager: Sending the Start Message to everyone.\n");
  SendSessionMessage(kMsgSessionRunning, kTargetAllPeers);
}

void CSessionManager::PauseSession() {
  plat::debug::OutputDebugString("SessionManager: Pausing Session.\n");
  m_State = kPaused;
  if (Mode() != kNetworkHost) return;
  plat::debug::OutputDebugString("SessionManager: Sending the Pause Message to everyone.\n");
  SendSessionMessage(kMsgSessionPaused, kTargetAllPeers);
}

void CSessionManager::WaitSession() {
  plat::debug::OutputDebugString("SessionManager: Starting in Waiting Mode\n");
  m_State = kWaiting;
  if (Mode() != kNetworkHost) return;
  plat::debug::OutputDebugString("SessionManager: Sending the Waiting Message to everyone.\n");
  SendSessionMessage(kMsgSessionWaiting, kTargetAllPeers);
}

void CSessionManager::EndSession() {
  plat::debug::OutputDebugString("SessionManager: Ending Session.\n");
  m_State = kOver;
  if (Mode() != kNetworkHost) return;
  plat::debug::OutputDebugString("SessionManager: Sending Ending Session Message.\n");
  // Runs over the player list before the final message is sent, the same order as in EndGame.
  ReleaseRemoteConnections();
  SendSessionMessage(kMsgSessionOver, kTargetAllPeers);
}

// Keeps a private copy of the whole message as the recap, which HandleJoinRequest later sends to
// players who join after the end. The copy is needed because the incoming message is const and the
// fields below are rewritten.
void CSessionManager::EndGame(const ObjectMessage* message) {
  plat::debug::OutputDebugString("SessionManager: Ending Game.\n");
  m_State = kGameEnded;
  const auto* bytes = reinterpret_cast<const uint8_t*>(message);
  m_Recap.assign(bytes, bytes + MessageSize(message));
  uint32_t mode = Mode();
  // A client stops here and keeps the numbers the host sent; host and single player fill in their
  // own.
  if (mode != kNetworkHost && mode != kNetworkSinglePlayer) return;
  auto* recap = reinterpret_cast<ObjectMessage*>(m_Recap.data());
  WriteMessageU32(recap, 7, 0);
  // Writes the states of team indices 0 to 2 at bytes 11, 15 and 19, with kInvalidObjectId for a
  // missing team. The last value ends at byte 23, the smallest size HandleMessage lets through.
  for (int i = 0; i < 3; ++i) {
    CTeam* team = GetTeam(i);
    WriteMessageU32(recap, 11 + 4 * static_cast<uint32_t>(i),
                    team != nullptr ? team->m_State : kInvalidObjectId);
  }
  if (mode != kNetworkHost) return;
  plat::debug::OutputDebugString("SessionManager: Sending End Game Message.\n");
  ReleaseRemoteConnections();
  CGameWorld* world = GetGameWorld();
  if (ObjectMessage* copy = world->AllocMessage(static_cast<uint32_t>(m_Recap.size()))) {
    std::memcpy(copy, m_Recap.data(), m_Recap.size());
    world->SendMessage(kTargetAllPeers, copy, true, true);
  }
}

void CSessionManager::OnLocalPlayerId(const ObjectMessage* message) {
  uint32_t id = 0;
  ReadMessageU32(message, 7, &id);
  // Only an unset state becomes waiting, so a state message that arrived earlier is not
  // overwritten. It also covers a host still in kNone, which sends a newcomer no state at all.
  if (m_State == kNone) m_State = kWaiting;
  // Stored even when the player object has not arrived yet; GetLocalPlayer looks it up anew on
  // each call and finds it once it is present and listed.
  m_LocalPlayerId = id;
  CGameWorld* world = GetGameWorld();
  auto* player = dynamic_cast<CPlayer*>(world != nullptr ? world->FindObject(id) : nullptr);
  if (player != nullptr) {
    DebugPrintf("Received Local Player ID = %d, Player = %s\n", static_cast<int>(id),
                player->GetPlayerName());
  } else {
    DebugPrintf("Received Local Player ID = %d, but Player Object Is Not Here!", static_cast<int>(id));
  }
}

// The payload is a 32-bit length at byte 7 followed by the data at byte 11. The bounds test adds
// in 64 bits because a length of 0xFFFFFFFF plus 11 would wrap to 10 in 32 bits and pass.
void CSessionManager::SetGameInfo(const ObjectMessage* message) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  uint32_t size = 0;
  bool read = ReadMessageU32(message, 7, &size);
  // A missing or zero length clears the world's info, whereas a length that runs past the message
  // leaves the old info in place.
  if (!read || size < 1) {
    plat::debug::OutputDebugString("CSessionManager: Recived zero length GameInfo.\n");
    world->SetGameInfo(nullptr, 0);
    return;
  }
  // The info must lie inside the message.
  if (uint64_t(11) + size > MessageSize(message)) {
    plat::debug::OutputDebugString("CSessionManager: Error setting Game Info.\n");
    return;
  }
  if (!world->SetGameInfo(reinterpret_cast<const uint8_t*>(message) + 11, size)) {
    plat::debug::OutputDebugString("CSessionManager: Error setting Game Info.\n");
  }
}

// --- teams and players ---

ObjectId CSessionManager::GetTeamId(uint32_t index) const {
  // An index out of range gives kInvalidObjectId, which HandleJoinRequest relies on when it looks
  // up the index a joining player asked for.
  return index < m_Teams.size() ? m_Teams[index] : kInvalidObjectId;
}

// Null covers a bad index, an id with no object and an object that is not a team, so each caller
// has to test the result.
CTeam* CSessionManager::GetTeam(int index) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || index < 0 || index >= static_cast<int>(m_Teams.size())) return nullptr;
  return dynamic_cast<CTeam*>(world->FindObject(m_Teams[static_cast<size_t>(index)]));
}

bool CSessionManager::IsTeamId(ObjectId id) const {
  return std::find(m_Teams.begin(), m_Teams.end(), id) != m_Teams.end();
}

void CSessionManager::AddTeamId(ObjectId id) {
  // Keeps the list in ascending id order, so a team's index depends on the ids present and not on
  // the order of arrival. With 5 and 9 listed, a late 7 goes between them, moves 9 from index 1 to
  // 2 and is logged as out of order.
  auto at = std::upper_bound(m_Teams.begin(), m_Teams.end(), id);
  bool atEnd = at == m_Teams.end();
  m_Teams.insert(at, id);
  if (!atEnd) DebugPrintf("CSessionMan: Received Team ID %d Out Of Order!\n", static_cast<int>(id));
}

void CSessionManager::AddPlayerId(ObjectId id) {
  // Removing first keeps an id from being listed twice; adding a known player again moves it to
  // the end.
  RemovePlayerId(id);
  m_Players.push_back(id);
}

void CSessionManager::RemovePlayerId(ObjectId id) {
  m_Players.erase(std::remove(m_Players.begin(), m_Players.end(), id), m_Players.end());
}

CPlayer* CSessionManager::GetLocalPlayer() const {
  return FindPlayer(m_LocalPlayerId);
}

// The id must be in the player list as well as in the world, so a player object that was never
// added, or has been removed from the list, is not found.
CPlayer* CSessionManager::FindPlayer(ObjectId id) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || id == 0 || id == kInvalidObjectId) return nullptr;
  for (ObjectId player : m_Players) {
    if (player == id) return dynamic_cast<CPlayer*>(world->FindObject(id));
  }
  return nullptr;
}

uint32_t CSessionManager::CountRemotePlayers() const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return 0;
  uint32_t count = 0;
  for (ObjectId id : m_Players) {
    auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
    // The host's own connection id is not 0, so it is the comparison with m_LocalPlayerId that
    // keeps the host's player out of the count.
    if (player != nullptr && !player->IsDisconnected() && player->m_ConnectionId != 0 &&
        id != m_LocalPlayerId) {
      ++count;
    }
  }
  return count;
}

void CSessionManager::OnPlayerLeft(uint32_t connectionId) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  // Walks a copy so that changes to m_Players during the loop do no harm. m_Ids is scratch space
  // shared with RouteText, which refills it for a team text (kind 1); the text sent inside this
  // loop has to stay of a kind that leaves it alone.
  m_Ids = m_Players;
  for (ObjectId id : m_Ids) {
    auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
    if (player == nullptr || player->m_ConnectionId != connectionId) continue;
    player->Disconnect();
    char text[96];
    std::snprintf(text, sizeof(text), "Player %s has left the game.\n", player->GetPlayerName());
    SendTextMessage(0, 2, text);
  }
}

// The connection number doubles as the message target, so only the asker gets the answer. Its 9
// bytes are the 7 before the payload and a 16-bit reason.
void CSessionManager::Refuse(uint32_t connection, uint16_t reason) {
  DebugPrintf("CSessionManager: Refusing a join, reason %d\n", static_cast<int>(reason));
  CGameWorld* world = GetGameWorld();
  if (ObjectMessage* message = NewMessage(world, 9, kSessionManagerId, kMsgJoinRefused)) {
    WriteMessageU16(message, 7, reason);
    world->SendMessage(static_cast<MessageTarget>(connection), message, true, true);
  }
}

// Picks the team with the fewest members from index 1 up, since index 0 is nobody's team. Returns
// 0 when there is no such team to choose.
ObjectId CSessionManager::ChooseTeam() const {
  if (m_Teams.size() < 2) return 0;
  CGameWorld* world = GetGameWorld();
  ObjectId best = kInvalidObjectId;
  size_t bestCount = 0;
  for (size_t i = 1; i < m_Teams.size(); ++i) {
    CTeam* team = GetTeam(static_cast<int>(i));
    if (team == nullptr) continue;
    // A team's load is its avatars plus its players who control nothing yet, so somebody still
    // waiting for an avatar counts too. Two avatars and one waiting player make 3, which loses to
    // a team with one of each, at 2.
    size_t count = team->m_AvatarIds.size();
    for (ObjectId id : team->m_PlayerIds) {
      auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
      if (player != nullptr && player->m_ControlledObjects.empty()) ++count;
    }
    // The strict comparison gives a tie to the lower index.
    if (best == kInvalidObjectId || count < bestCount) {
      best = m_Teams[i];
      bestCount = count;
    }
  }
  return best == kInvalidObjectId ? 0 : best;
}

// The request holds a team index at byte 7, a rate at 11, a name at 15 and a password at 47. The
// tests run in the order closed, password, full, and each refusal returns before a player is made,
// so nothing has to be undone.
void CSessionManager::HandleJoinRequest(uint32_t connection, const ObjectMessage* request) {
  plat::debug::OutputDebugString("CSessionManager: Handling Player Join...\n");
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  if (m_Accepting == 0) {
    Refuse(connection, kRefusedClosed);
    return;
  }
  char name[32];
  char password[32];
  ReadMessageString(request, 15, kNameSize, name, sizeof(name));
  ReadMessageString(request, 47, kNameSize, password, sizeof(password));
  if (m_PasswordRequired != 0 && std::strcmp(password, m_Password) != 0) {
    Refuse(connection, kRefusedPassword);
    return;
  }
  if (m_Players.size() >= m_MaxPlayers) {
    Refuse(connection, kRefusedFull);
    return;
  }
  uint32_t teamIndex = kInvalidObjectId;
  uint32_t rate = 0;
  ReadMessageU32(request, 7, &teamIndex);
  ReadMessageU32(request, 11, &rate);
  // An index of kInvalidObjectId states no wish, and an index past the list becomes the same value
  // in GetTeamId. Both end in ChooseTeam, as does every request while automatic teams are on.
  ObjectId team = teamIndex != kInvalidObjectId ? GetTeamId(teamIndex) : kInvalidObjectId;
  if (m_AutomaticTeams != 0 || team == kInvalidObjectId) team = ChooseTeam();

  // The pointer owns the new object until release hands it to the world, so the early return on a
  // wrong type frees it.
  std::unique_ptr<CGameObject> made(world->CreateObjectByType(kClassPlayer));
  auto* player = dynamic_cast<CPlayer*>(made.get());
  if (player == nullptr) return;
  player->Init(name, team, connection, rate);
  bool host = Mode() == kNetworkHost;
  // The existing objects go out before the new player enters the world and before its id and the
  // session state are sent. The host's own player needs none of this, as it shares the host's
  // world.
  if (host && connection != CPlayer::kHostConnection) player->SendReliableState();
  ObjectId id = world->NotifyNewObject(made.release(), kInvalidObjectId);
  // Has to follow NotifyNewObject, which supplies the id. The receiver stores it in
  // OnLocalPlayerId.
  if (ObjectMessage* message = NewMessage(world, 11, kSessionManagerId, kMsgYourPlayerId)) {
    WriteMessageU32(message, 7, id);
    DebugPrintf("Sending New Player ID Message to Player %s, ID = %d\n", name, static_cast<int>(id));
    world->SendMessage(static_cast<MessageTarget>(connection), message, true, true);
  }
  MessageTarget newcomer = static_cast<MessageTarget>(connection);
  // The newcomer was not there when the current state was announced, so it is told now, and only
  // it.
  switch (m_State) {
    case kPaused:
      plat::debug::OutputDebugString("Sending Session Paused Message to new person.\n");
      SendSessionMessage(kMsgSessionPaused, newcomer);
      break;
    case kRunning:
      plat::debug::OutputDebugString("Sending Session Running Message to new person.\n");
      SendSessionMessage(kMsgSessionRunning, newcomer);
      break;
    case kGameEnded:
      plat::debug::OutputDebugString("Sending recap Message to new person.\n");
      if (ObjectMessage* copy = world->AllocMessage(static_cast<uint32_t>(m_Recap.size()))) {
        std::memcpy(copy, m_Recap.data(), m_Recap.size());
        world->SendMessage(newcomer, copy, true, true);
      }
      break;
    case kWaiting:
      plat::debug::OutputDebugString("Sending Session Waiting Message to new person.\n");
      SendSessionMessage(kMsgSessionWaiting, newcomer);
      break;
    case kOver:
      plat::debug::OutputDebugString("Sending Session over Message to new person.\n");
      SendSessionMessage(kMsgSessionOver, newcomer);
      break;
    default:
      break;
  }
  if (host && world->GetNetServer() != nullptr) world->GetNetServer()->HoldConnection(connection);
}

void CSessionManager::RequestTeamSwitch(ObjectId player, ObjectId team) {
  CGameWorld* world = GetGameWorld();
  if (ObjectMessage* message = NewMessage(world, 16, kSessionManagerId, kMsgSwitchTeam)) {
    WriteMessageU32(message, 7, player);
    WriteMessageU32(message, 11, team);
    // The 1 asks for an announcement and for the change to be repeated to the peers; SwitchTeam
    // sends its repeat with 0.
    WriteMessageU8(message, 15, 1);
    world->SendMessage(kTargetLocal, message, true, true);
  }
}

// Checks everything before changing anything, so a missing player, a missing team or a full team
// leaves both teams as they were. A player already on the wanted team is passed over without a
// text.
void CSessionManager::SwitchTeam(uint32_t, const ObjectMessage* message) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  uint32_t playerId = 0;
  uint32_t teamId = 0;
  uint8_t announce = 0;
  ReadMessageU32(message, 7, &playerId);
  ReadMessageU32(message, 11, &teamId);
  ReadMessageU8(message, 15, &announce);
  auto* player = dynamic_cast<CPlayer*>(world->FindObject(playerId));
  if (player == nullptr) {
    SendTextMessage(playerId, 0, "Error switching teams!\n");
    return;
  }
  if (player->GetOwnerId() == teamId) return;
  auto* team = dynamic_cast<CTeam*>(world->FindObject(teamId));
  if (team == nullptr) {
    SendTextMessage(playerId, 0, "Error switching teams!\n");
    return;
  }
  if (team->IsFull()) {
    SendTextMessage(playerId, 0, "Sorry, the requested team is full.\n");
    return;
  }
  ObjectId avatarId = player->GetAvatarId();
  // The old team is looked up before SetOwnerId changes the player's owner. Player and avatar ids
  // move together, because ChooseTeam and the defeat check count them by team.
  if (CTeam* current = player->FindControllingTeam()) {
    current->RemovePlayerId(playerId);
    if (avatarId != 0) current->RemoveAvatarId(avatarId);
  }
  team->AddPlayerId(playerId);
  if (avatarId != 0) team->AddAvatarId(avatarId);
  player->SetOwnerId(teamId);
  // The flag makes the host's Tick send the player's new state in a coming round; the avatar is
  // flagged for the same reason.
  player->AddFlags(ObjectFlags::StateChanged);
  if (CGameObject* avatar = player->GetAvatar()) avatar->AddFlags(ObjectFlags::StateChanged);
  // A repeated message ends here. Without this stop, each machine that received it would announce
  // the switch and send it on again.
  if (announce == 0) return;
  char text[128];
  std::snprintf(text, sizeof(text), "%s has just switched teams to %s.\n", player->GetPlayerName(),
                team->GetTeamName());
  SendTextMessage(0, 2, text);
  if (ObjectMessage* repeat = NewMessage(world, 16, kSessionManagerId, kMsgSwitchTeam)) {
    WriteMessageU32(repeat, 7, playerId);
    WriteMessageU32(repeat, 11, teamId);
    WriteMessageU8(repeat, 15, 0);
    world->SendMessage(kTargetAllPeers, repeat, true, true);
  }
}

// --- text ---

void CSessionManager::SendTextMessage(uint32_t destination, uint8_t kind, const char* text) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || text == nullptr) return;
  // The text is cut to 2035 characters: with the 12 bytes before it and the closing zero, that
  // makes exactly 2048, the largest message.
  uint32_t length = static_cast<uint32_t>(strnlen(text, kMaxText - 1));
  ObjectMessage* message = NewMessage(world, 12 + length + 1, kSessionManagerId, kMsgText);
  if (message == nullptr) return;
  WriteMessageU32(message, 7, destination);
  WriteMessageU8(message, 11, kind);
  WriteMessageBytes(message, 12, text, length);
  WriteMessageU8(message, 12 + length, 0);
  if (Mode() == kNetworkClient) {
    world->SendMessage(kTargetLocal, message, true, true);
  } else {
    RouteText(destination, kind, message);
  }
}

void CSessionManager::RouteText(uint32_t destination, uint8_t kind, ObjectMessage* message) {
  CGameWorld* world = GetGameWorld();
  bool host = Mode() == kNetworkHost;
  // The kind decides how the destination is read: a player id for 0, a team id for 1, and not at
  // all for 2, which goes to everyone. Other kinds are dropped.
  switch (kind) {
    case 0: {
      CPlayer* player = FindPlayer(destination);
      if (player == nullptr || player->IsDisconnected()) return;
      if (!host || player->m_ConnectionId != 0) {
        world->SendMessage(static_cast<MessageTarget>(player->m_ConnectionId), message, true, true);
      }
      return;
    }
    case 1: {
      auto* team = dynamic_cast<CTeam*>(world->FindObject(destination));
      if (team == nullptr) return;
      // Sends from a copy of the team's list, which overwrites whatever m_Ids held before.
      m_Ids = team->m_PlayerIds;
      for (ObjectId id : m_Ids) {
        if (CPlayer* player = FindPlayer(id)) {
          world->SendMessage(static_cast<MessageTarget>(player->m_ConnectionId), message, true, true);
        }
      }
      return;
    }
    case 2:
      if (host) world->SendMessage(kTargetAllPeers, message, true, true);
      world->SendMessage(kTargetLocal, message, true, true);
      return;
    default:
      return;
  }
}

void CSessionManager::HandleTextMessage(uint32_t connection, const ObjectMessage* message) {
  char text[kMaxText];
  if (!ReadMessageString(message, 12, 0, text, sizeof(text))) return;
  // Text is shown at once on a client, in single player, or when it comes from the host's own
  // connection. On the host, text from a peer is routed on instead.
  if (Mode() != kNetworkHost || connection == CPlayer::kHostConnection) {
    ShowText(text);
    return;
  }
  CGameWorld* world = GetGameWorld();
  uint32_t destination = 0;
  uint8_t kind = 0;
  // The destination has to be read before the sender's connection is written over the same four
  // bytes further down.
  if (!ReadMessageU32(message, 7, &destination) || !ReadMessageU8(message, 11, &kind)) return;
  // Passed on with the sender's connection in place of the destination.
  uint32_t size = MessageSize(message);
  ObjectMessage* copy = world->AllocMessage(size);
  if (copy == nullptr) return;
  // The allocator may hand back the very buffer being handled, hence the comparison; memmove also
  // allows the two to overlap.
  if (copy != message) std::memmove(copy, message, size);
  WriteMessageU32(copy, 7, connection);
  RouteText(destination, kind, copy);
}

// --- victory and changed state ---

void CSessionManager::CheckVictory() {
  // Once m_WinningTeam is set, this returns at once, so victory is declared a single time.
  if (Mode() == kNetworkClient || m_WinningTeam != kInvalidObjectId || m_Teams.size() < 2) return;
  CTeam* remaining = nullptr;
  int count = 0;
  for (size_t i = 1; i < m_Teams.size(); ++i) {
    CTeam* team = GetTeam(static_cast<int>(i));
    if (team == nullptr || team->m_State == CTeam::kDefeated) continue;
    remaining = team;
    ++count;
  }
  // Nobody wins while two or more teams remain, nor when none does.
  if (count != 1) return;
  m_WinningTeam = remaining->GetId();
  plat::debug::OutputDebugString("CSessionManager: Sending Victory Message!\n");
  CGameWorld* world = GetGameWorld();
  m_Ids = remaining->m_PlayerIds;
  for (ObjectId id : m_Ids) {
    CPlayer* player = FindPlayer(id);
    if (player == nullptr) continue;
    // The message is addressed to the winning team object, not to the session manager, and goes to
    // that team's players only.
    if (ObjectMessage* message = NewMessage(world, sizeof(ObjectMessage), m_WinningTeam, kMsgTeamVictory)) {
      world->SendMessage(static_cast<MessageTarget>(player->m_ConnectionId), message, true, true);
    }
  }
}

void CSessionManager::Tick(float seconds) {
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && Mode() == kNetworkHost && m_State == kRunning) {
    m_StateTimer += seconds;
    if (m_StateTimer >= m_StateInterval) {
      // Subtracting keeps the remainder, so rounds hold their average pace: with an interval of
      // 0.1, a timer at 0.13 starts again from 0.03. One tick does one round at most, and a long
      // tick leaves the rest for the ticks after it.
      m_StateTimer -= m_StateInterval;
      world->CollectObjectIds(m_Ids, ObjectFlags::StateChanged);
      for (ObjectId id : m_Ids) {
        CGameObject* object = world->FindObject(id);
        // Only ids were collected, so each object is looked up and tested again in case an earlier
        // step of the loop removed it or cleared its flag.
        if (object == nullptr || object->IsDead() || !object->HasFlags(ObjectFlags::StateChanged)) continue;
        // Cleared before the message is built, so a change flagged while building or sending is
        // kept for the next round.
        object->RemoveFlags(ObjectFlags::StateChanged);
        if (ObjectMessage* message = object->GetStateMessage(false)) {
          world->SendMessage(kTargetAllPeers, message, true, !object->HasFlags(ObjectFlags::NonCritical));
        }
      }
    }
  }
  // Runs on every tick whatever the session state, unlike the updates above.
  if (world != nullptr && Mode() != kNetworkClient) CheckDefeatedTeams();
  if (CMessageManager* messages = GetMessageManager()) messages->Tick(seconds);
}

void CSessionManager::CheckDefeatedTeams() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || Mode() == kNetworkClient) return;
  // Index 0 is nobody's team; a team that never had an avatar has lost none.
  for (size_t i = 1; i < m_Teams.size(); ++i) {
    CTeam* team = GetTeam(static_cast<int>(i));
    // Only teams still in kPlaying are considered. This method sends the message but does not
    // touch m_State, so a team is reported again each tick until its state changes.
    if (team == nullptr || team->m_State != CTeam::kPlaying || team->m_AvatarIds.empty()) continue;
    // Defeat means that avatars are listed and none of them lives. If the last id is taken off the
    // list instead, the team counts as never having had one.
    if (team->CountLivingAvatars() != 0) continue;
    DebugPrintf("CSessionManager: Team %s has no living avatar left and is defeated.\n", team->GetTeamName());
    if (ObjectMessage* message = NewMessage(world, sizeof(ObjectMessage), team->GetId(), kMsgTeamDefeated)) {
      world->SendMessage(kTargetEveryone, message, true, true);
    }
  }
}

void CSessionManager::PrepareLevelTeams(uint32_t count) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || Mode() == kNetworkClient) return;
  for (size_t i = 0; i < m_Teams.size(); ++i) {
    if (CTeam* team = GetTeam(static_cast<int>(i))) team->Reset();
  }
  // At least two entries are wanted: nobody's team at index 0 and one to play in. A count of 0 or
  // 1 therefore gives 2, and teams beyond the count are reset but kept.
  const uint32_t wanted = std::max<uint32_t>(count, 2);
  while (m_Teams.size() < wanted) {
    std::unique_ptr<CGameObject> made(world->CreateObjectByType(kClassTeam));
    auto* team = dynamic_cast<CTeam*>(made.get());
    if (team == nullptr) return;
    char name[32];
    // The current list size is the index the new team is expected to get, so with two teams
    // present the next is "Team 2".
    std::snprintf(name, sizeof(name), "Team %u", static_cast<unsigned>(m_Teams.size()));
    team->SetTeamName(name);
    // Its avatars appear at the AI manager's spawn points of its index.
    team->m_StartGroup = static_cast<uint32_t>(m_Teams.size());
    const size_t before = m_Teams.size();
    world->NotifyNewObject(made.release(), kInvalidObjectId);
    // A team that did not reach the list would be made again for ever.
    if (m_Teams.size() == before) return;
  }
}

// Sends an ordinary join request to itself, so the local player goes through the same tests and
// set-up as any other. Does nothing outside single player or when a local player exists; the name
// must not be null.
void CSessionManager::JoinLocalPlayer(const char* name) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || Mode() != kNetworkSinglePlayer || GetLocalPlayer() != nullptr) return;
  ObjectMessage* request = NewMessage(world, kJoinRequestSize, kSessionManagerId, kMsgJoinRequest);
  if (request == nullptr) return;
  // Clears the payload so that the name, copied without its closing zero, is still terminated and
  // no stray bytes are left in the password field.
  std::memset(reinterpret_cast<uint8_t*>(request) + sizeof(ObjectMessage), 0,
              kJoinRequestSize - sizeof(ObjectMessage));
  // States no team wish, which makes HandleJoinRequest call ChooseTeam.
  WriteMessageU32(request, 7, kInvalidObjectId);
  WriteMessageU32(request, 11, 0);
  WriteMessageBytes(request, 15, name, static_cast<uint32_t>(strnlen(name, kNameSize - 1)));
  world->SendMessage(kTargetLocal, request, true, true);
}
