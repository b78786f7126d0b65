#pragma once
// A team of the session: its players and their avatars, its name and state,
// and the level's start positions its players' avatars appear at. Teams are
// replicated world objects (class 4) and tell the session manager they exist
// when they enter the world.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/math/Orientation.h"
#include "framework/world/GameObject.h"

// One place a player's avatar may appear: rotation rows, position, and
// whether an avatar has taken it.
struct StartPosition {
  float m_Rotation[9];
  float m_Position[3];
  uint32_t m_Flag;
};
static_assert(sizeof(StartPosition) == 52, "a start position record is 52 bytes");

class CTeam : public CGameObject {
 public:
  static constexpr uint32_t kPlaying = 2;
  static constexpr uint32_t kVictorious = 3;
  static constexpr uint32_t kDefeated = 4;

  CTeam();
  void OnAddToWorld(bool active) override;
  bool HandleMessage(ObjectId sender, const ObjectMessage* message) override;
  ObjectMessage* GetStateMessage(bool creation) override;
  const char* GetName() override { return "<Team>"; }
  virtual void Reset();
  virtual uint32_t CountLivingAvatars();

  // Applies a state message; false when it is malformed (nothing changes).
  bool ApplyState(const ObjectMessage* message);

  void AddPlayerId(ObjectId id);
  void RemovePlayerId(ObjectId id);
  void AddAvatarId(ObjectId id);
  void RemoveAvatarId(ObjectId id);
  class CPlayer* GetPlayer(uint32_t index) const;
  CGameObject* GetAvatar(uint32_t index) const;

  void AddStartPosition(const COrientation& marker, uint32_t flag);
  // Where the team's next avatar appears: the first spawn point of the AI
  // manager in the team's start-position group that nothing occupies, else
  // the first of the level's start positions that no avatar has taken; null
  // when there is neither.
  StartPosition* FindFreeStartPosition(int);
  // Notes the avatar that took a start position of this team, so that the
  // position can be given back when that avatar is replaced.
  void HoldStartPosition(const StartPosition* position, ObjectId avatar);
  // Frees the start position the avatar took; false when it holds none.
  bool ReleaseStartPositionOf(ObjectId avatar);
  size_t GetStartPositionCount() const { return m_StartPositions.size(); }

  bool IsFull() const { return m_MaxPlayers != kInvalidObjectId && m_PlayerIds.size() >= m_MaxPlayers; }
  const char* GetTeamName() const { return m_Name; }
  void SetTeamName(const char* name);

  uint32_t m_MaxPlayers = kInvalidObjectId;
  std::vector<ObjectId> m_PlayerIds;
  std::vector<ObjectId> m_AvatarIds;
  uint32_t m_Values[3] = {kInvalidObjectId, kInvalidObjectId, kInvalidObjectId};
  std::vector<uint32_t> m_ListA;
  std::vector<uint32_t> m_ListB;
  std::vector<std::array<uint8_t, 12>> m_RecordsA;
  std::vector<std::array<uint8_t, 12>> m_RecordsB;
  std::vector<StartPosition> m_StartPositions;
  // Which avatar took which start position (index into m_StartPositions).
  std::vector<std::pair<size_t, ObjectId>> m_HeldStartPositions;
  std::vector<ObjectId> m_ThirdIds;
  char m_Name[32] = {};
  uint32_t m_State = kPlaying;
  uint32_t m_StartGroup = 0;
  // The spawn point last answered, as a start position.
  StartPosition m_SpawnStart{};
};
