#pragma once
// The session: its players and teams and the on-screen message manager. The
// world keeps it as object 1. Only what the world needs is here so far; the
// session's own messages arrive with the network layer.

#include <vector>

#include "framework/world/GameObject.h"

class CMessageManager;
class CPlayer;
class CTeam;

class CSessionManager : public CGameObject {
 public:
  CSessionManager();
  ~CSessionManager() override;
  const char* GetName() override { return "<Session Manager>"; }
  // Ticks the message window, whatever the session's state.
  void Tick(float seconds) override;

  CPlayer* GetLocalPlayer() const;
  // The session's player with that id, or null when the id names no player
  // of this session.
  CPlayer* FindPlayer(ObjectId id) const;
  void OnPlayerLeft(uint32_t connectionId);
  CTeam* GetTeam(int index) const;
  int GetTeamCount() const { return static_cast<int>(m_Teams.size()); }
  // Null once the message manager has gone (a layer pass may delete it when
  // something marked it dead).
  CMessageManager* GetMessageManager() const;

  std::vector<ObjectId> m_Players;
  std::vector<ObjectId> m_Teams;
  ObjectId m_LocalPlayerId = kInvalidObjectId;

 private:
  CMessageManager* m_MessageManager = nullptr;
  bool m_OwnsMessageManager = false;
};
