#pragma once
// The session: object 1 of every world. It keeps the session's state, the
// sorted team ids and the players in joining order, admits joining players on
// the host, moves players between teams, routes text between players, tells
// the winning team, owns the on-screen message window, and on the host, while
// a session runs, sends the state of every changed object to the clients.

#include <cstdint>
#include <vector>

#include "framework/world/GameObject.h"

class CMessageManager;
class CPlayer;
class CTeam;

class CSessionManager : public CGameObject {
 public:
  enum State : uint32_t { kNone = 0, kWaiting = 1, kPaused = 2, kRunning = 3, kGameEnded = 4, kOver = 5 };
  // Why a join was refused.
  static constexpr uint16_t kRefusedFull = 0;
  static constexpr uint16_t kRefusedPassword = 1;
  static constexpr uint16_t kRefusedClosed = 2;

  CSessionManager();
  ~CSessionManager() override;
  bool HandleMessage(ObjectId sender, const ObjectMessage* message) override;
  // Sends changed objects' state (host, running), then ticks the message
  // window, whatever the session's state.
  void Tick(float seconds) override;
  const char* GetName() override { return "<Session Manager>"; }
  virtual void RequestTeamSwitch(ObjectId player, ObjectId team);
  virtual void CheckVictory();

  CPlayer* GetLocalPlayer() const;
  // The session's player with that id, or null when the id names no player
  // of this session.
  CPlayer* FindPlayer(ObjectId id) const;
  ObjectId GetTeamId(uint32_t index) const;
  CTeam* GetTeam(int index) const;
  bool IsTeamId(ObjectId id) const;
  int GetTeamCount() const { return static_cast<int>(m_Teams.size()); }
  void AddTeamId(ObjectId id);
  void AddPlayerId(ObjectId id);
  void RemovePlayerId(ObjectId id);
  uint32_t CountRemotePlayers() const;
  void SendTextMessage(uint32_t destination, uint8_t kind, const char* text);
  void OnPlayerLeft(uint32_t connectionId);
  // Shows a text in the message window, when there is one.
  void ShowText(const char* text);
  // A level is starting: every team starts it afresh (CTeam::Reset), and
  // teams are made until there are as many as the level's start markers name,
  // and never fewer than two (index 0 and the players' first team). Nothing
  // on a client, whose teams come from the host.
  void PrepareLevelTeams(uint32_t count);
  // The machine's own player joins as a peer's player would, when the
  // session has no local player yet. Single play only.
  void JoinLocalPlayer(const char* name);
  // A team whose avatars have all been lost is defeated (host and single
  // play), which tests for victory.
  void CheckDefeatedTeams();

  void StartSession();
  void PauseSession();
  void WaitSession();
  void EndSession();
  void EndGame(const ObjectMessage* message);
  void SwitchTeam(uint32_t connection, const ObjectMessage* message);
  void HandleJoinRequest(uint32_t connection, const ObjectMessage* request);
  void HandleTextMessage(uint32_t connection, const ObjectMessage* message);

  uint32_t GetState() const { return m_State; }
  ObjectId GetWinningTeam() const { return m_WinningTeam; }
  // Null once the message manager has gone (a layer pass may delete it when
  // something marked it dead).
  CMessageManager* GetMessageManager() const;

  uint32_t m_State = kNone;
  float m_StateInterval = 0.5f;
  float m_StateTimer = 0.0f;
  std::vector<uint8_t> m_Recap;
  // Join settings of the host: open to any number of players, no password,
  // each joining player names the team it wants.
  uint32_t m_Accepting = 1;
  uint32_t m_AutomaticTeams = 0;
  uint32_t m_PasswordRequired = 0;
  uint32_t m_MaxPlayers = 32;
  char m_Password[32] = {};
  ObjectId m_WinningTeam = kInvalidObjectId;
  ObjectId m_LocalPlayerId = kInvalidObjectId;
  std::vector<ObjectId> m_Teams;
  std::vector<ObjectId> m_Players;

 private:
  void OnLocalPlayerId(const ObjectMessage* message);
  void SetGameInfo(const ObjectMessage* message);
  // Sends a header-only session message to every peer.
  void SendSessionMessage(uint8_t kind, MessageTarget target);
  void ReleaseRemoteConnections();
  void RouteText(uint32_t destination, uint8_t kind, ObjectMessage* message);
  ObjectId ChooseTeam() const;
  void Refuse(uint32_t connection, uint16_t reason);

  CMessageManager* m_MessageManager = nullptr;
  bool m_OwnsMessageManager = false;
  std::vector<ObjectId> m_Ids;
};
