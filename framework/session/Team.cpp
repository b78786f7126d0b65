/*
 * Keeps a team's players, avatars and start positions, and packs them into state messages or
 * unpacks them again. Entering the world registers the team's id with the session, when there is
 * one. Adding or removing a player or avatar raises the StateChanged flag, which marks the team
 * for sending. GetStateMessage and ApplyState must agree on one byte layout, so a change to either
 * needs the same change in the other. For start positions, FindFreeStartPosition picks one,
 * HoldStartPosition notes who took it and ReleaseStartPositionOf frees it.
 */
#include "framework/session/Team.h"

#include <algorithm>
#include <cstring>

#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/world/AIManagerInterface.h"
#include "framework/world/DamageInfo.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"

namespace {

void RemoveAll(std::vector<ObjectId>& list, ObjectId id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

}  // namespace

CTeam::CTeam() {
  SetFlags(true, true, false, false, true, true, false);
  AddFlags(ObjectFlags::InWorldTable);
  m_ControllerId = 0;
}

void CTeam::OnAddToWorld(bool) {
  CGameWorld* world = GetGameWorld();
  if (CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr)
    session->AddTeamId(m_Id);
}

void CTeam::SetTeamName(const char* name) {
  // Clearing the whole array first keeps the tail of a longer old name out of state messages,
  // which send all 32 bytes. At most 31 characters are copied, so the last byte stays zero; null
  // gives an empty name.
  std::memset(m_Name, 0, sizeof(m_Name));
  if (name != nullptr) std::memcpy(m_Name, name, strnlen(name, sizeof(m_Name) - 1));
}

bool CTeam::HandleMessage(ObjectId, const ObjectMessage* message) {
  plat::debug::OutputDebugString("CTeam: Receiving Object Message!\n");
  if (message == nullptr) return false;
  switch (message->m_Kind) {
    case kMsgCreateActive:
    case kMsgState:
      return ApplyState(message);
    case kMsgTeamDefeated: {
      m_State = kDefeated;
      // A team's loss may leave one team standing (not on a client, whose
      // session follows the host's).
      CGameWorld* world = GetGameWorld();
      if (CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr)
        session->CheckVictory();
      return true;
    }
    case kMsgTeamVictory:
      m_State = kVictorious;
      return true;
    default:
      return false;
  }
}

// Both size checks come before the first write to a member, so a refused message leaves the team
// as it was. The three lists are replaced, not merged.
bool CTeam::ApplyState(const ObjectMessage* message) {
  uint32_t size = MessageSize(message);
  if (size < kTeamStateHeaderSize) return false;
  uint32_t counts[3] = {};
  for (int i = 0; i < 3; ++i) ReadMessageU32(message, 64 + 4 * i, &counts[i]);
  // Counted in 64 bits: three peer-given counts must not wrap to a small size.
  uint64_t needed = kTeamStateHeaderSize + 4ull * (uint64_t(counts[0]) + counts[1] + counts[2]);
  // One count of 0x40000000 asks for 4294967296 bytes of ids, which 32 bits would hold as 0.
  // Passing this test also bounds the resizes below by the message's own size.
  if (needed > size) return false;
  char name[32];
  ReadMessageString(message, 16, sizeof(m_Name), name, sizeof(name));
  SetTeamName(name);
  for (int i = 0; i < 3; ++i) ReadMessageU32(message, 48 + 4 * i, &m_Values[i]);
  ReadMessageU32(message, 60, &m_State);
  ReadMessageU32(message, 76, &m_StartGroup);
  std::vector<ObjectId>* lists[3] = {&m_PlayerIds, &m_AvatarIds, &m_ThirdIds};
  uint32_t offset = kTeamStateHeaderSize;
  // The offset runs on from list to list: with counts 2, 1 and 0 the players lie 0 and 4 bytes
  // past the header, the avatar 8.
  for (int i = 0; i < 3; ++i) {
    lists[i]->resize(counts[i]);
    for (uint32_t n = 0; n < counts[i]; ++n, offset += 4) ReadMessageU32(message, offset, &(*lists[i])[n]);
  }
  return true;
}

ObjectMessage* CTeam::GetStateMessage(bool) {
  uint64_t size64 =
      kTeamStateHeaderSize + 4ull * (m_PlayerIds.size() + m_AvatarIds.size() + m_ThirdIds.size());
  // 16384 ids alone take 65536 bytes, one too many; the caller then gets null instead of a
  // message.
  if (size64 > 0xFFFF) return nullptr;
  ObjectMessage* message = BeginStateMessage(static_cast<uint32_t>(size64), static_cast<uint8_t>(kClassTeam));
  if (message == nullptr) return nullptr;
  WriteMessageBytes(message, 16, m_Name, sizeof(m_Name));
  for (int i = 0; i < 3; ++i) WriteMessageU32(message, 48 + 4 * i, m_Values[i]);
  WriteMessageU32(message, 60, m_State);
  WriteMessageU32(message, 64, static_cast<uint32_t>(m_PlayerIds.size()));
  WriteMessageU32(message, 68, static_cast<uint32_t>(m_AvatarIds.size()));
  WriteMessageU32(message, 72, static_cast<uint32_t>(m_ThirdIds.size()));
  WriteMessageU32(message, 76, m_StartGroup);
  uint32_t offset = kTeamStateHeaderSize;
  for (const std::vector<ObjectId>* list : {&m_PlayerIds, &m_AvatarIds, &m_ThirdIds}) {
    for (ObjectId id : *list) {
      WriteMessageU32(message, offset, id);
      offset += 4;
    }
  }
  return message;
}

// Drops what belongs to one level and keeps the players, the name and the start group. Start
// positions and their holders go together, because a holder entry is an index into the other list.
void CTeam::Reset() {
  m_AvatarIds.clear();
  m_ListA.clear();
  m_ListB.clear();
  m_RecordsA.clear();
  m_RecordsB.clear();
  m_StartPositions.clear();
  m_HeldStartPositions.clear();
  m_ThirdIds.clear();
  for (uint32_t& value : m_Values) value = kInvalidObjectId;
}

uint32_t CTeam::CountLivingAvatars() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return 0;
  uint32_t living = 0;
  for (ObjectId id : m_AvatarIds) {
    auto* damage = dynamic_cast<CDamageInfo*>(world->FindObject(id));
    // An id that finds no object, or one without damage info, gives null here and doesn't count as
    // living.
    if (damage != nullptr && damage->IsAlive()) ++living;
  }
  return living;
}

void CTeam::AddPlayerId(ObjectId id) {
  // Removing first keeps the id unique and moves a repeated one to the end: adding 5 to 5, 7, 9
  // gives 7, 9, 5, so indexes passed to GetPlayer may shift.
  RemoveAll(m_PlayerIds, id);
  m_PlayerIds.push_back(id);
  AddFlags(ObjectFlags::StateChanged);
}

void CTeam::RemovePlayerId(ObjectId id) {
  RemoveAll(m_PlayerIds, id);
  AddFlags(ObjectFlags::StateChanged);
}

void CTeam::AddAvatarId(ObjectId id) {
  RemoveAll(m_AvatarIds, id);
  m_AvatarIds.push_back(id);
  AddFlags(ObjectFlags::StateChanged);
}

void CTeam::RemoveAvatarId(ObjectId id) {
  RemoveAll(m_AvatarIds, id);
  AddFlags(ObjectFlags::StateChanged);
}

CPlayer* CTeam::GetPlayer(uint32_t index) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || index >= m_PlayerIds.size()) return nullptr;
  return dynamic_cast<CPlayer*>(world->FindObject(m_PlayerIds[index]));
}

CGameObject* CTeam::GetAvatar(uint32_t index) const {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || index >= m_AvatarIds.size()) return nullptr;
  return world->FindObject(m_AvatarIds[index]);
}

void CTeam::AddStartPosition(const COrientation& marker, uint32_t flag) {
  StartPosition position{};
  for (int row = 0; row < 3; ++row) {
    position.m_Rotation[row * 3 + 0] = marker.rows[row].x;
    position.m_Rotation[row * 3 + 1] = marker.rows[row].y;
    position.m_Rotation[row * 3 + 2] = marker.rows[row].z;
  }
  position.m_Position[0] = marker.position.x;
  position.m_Position[1] = marker.position.y;
  position.m_Position[2] = marker.position.z;
  position.m_Flag = flag;
  // Growing the list may move its records, so a pointer got earlier from FindFreeStartPosition
  // must not be used after this.
  m_StartPositions.push_back(position);
}

StartPosition* CTeam::FindFreeStartPosition(int) {
  // The AI manager's spawn points of the team's group come first.
  CGameWorld* world = GetGameWorld();
  CAIManagerInterface* ai = world != nullptr ? world->GetAIManager() : nullptr;
  COrientation spawn;
  if (ai != nullptr && ai->FindFreeSpawnPoint(m_StartGroup, spawn)) {
    for (int row = 0; row < 3; ++row) {
      for (int c = 0; c < 3; ++c) m_SpawnStart.m_Rotation[row * 3 + c] = spawn.rows[row][c];
    }
    for (int c = 0; c < 3; ++c) m_SpawnStart.m_Position[c] = spawn.position[c];
    m_SpawnStart.m_Flag = 0;
    // The one record is reused: the next spawn point found overwrites it.
    return &m_SpawnStart;
  }
  // A level without such spawn points places avatars at its start markers.
  for (StartPosition& position : m_StartPositions) {
    // The record isn't marked here, so until its flag is set a further call answers the same one.
    if (position.m_Flag == 0) return &position;
  }
  return nullptr;
}

void CTeam::HoldStartPosition(const StartPosition* position, ObjectId avatar) {
  if (position == nullptr || m_StartPositions.empty()) return;
  const StartPosition* first = m_StartPositions.data();
  // Turns away m_SpawnStart, which lies outside the list, so AI spawn points are not held.
  if (position < first || position >= first + m_StartPositions.size()) return;
  // An avatar holds one position at most; its earlier one becomes free.
  ReleaseStartPositionOf(avatar);
  m_HeldStartPositions.emplace_back(static_cast<size_t>(position - first), avatar);
}

bool CTeam::ReleaseStartPositionOf(ObjectId avatar) {
  for (auto it = m_HeldStartPositions.begin(); it != m_HeldStartPositions.end(); ++it) {
    if (it->second != avatar) continue;
    if (it->first < m_StartPositions.size()) m_StartPositions[it->first].m_Flag = 0;
    m_HeldStartPositions.erase(it);
    return true;
  }
  return false;
}
