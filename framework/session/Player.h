#pragma once
// A person in the session: a name, a team (its controller), a connection, and
// the world objects it controls, one of them selected (its avatar). On the
// host it asks the world for avatars at its team's start positions and feeds
// its remote machine a stream of state updates throttled to the bandwidth; on
// a client the local player sends its view and its avatar's controls ten
// times a second. Players are replicated world objects (class 3).

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "framework/world/GameObject.h"

struct UIInputEvent;

class CPlayer : public CGameObject {
 public:
  // Connection ids of players besides a peer's.
  static constexpr uint32_t kHostConnection = 0xFFFFFFFFu;  // the host's own player, -1
  static constexpr uint32_t kGoneConnection = 0xFFFFFFFEu;  // after a disconnect, -2
  // A disconnected player lingers this long before it destroys itself.
  static constexpr float kDisconnectGrace = 30.0f;

  CPlayer();
  ~CPlayer() override;
  void OnAddToWorld(bool active) override;
  bool HandleMessage(ObjectId sender, const ObjectMessage* message) override;
  ObjectMessage* GetStateMessage(bool creation) override;
  void Tick(float seconds) override;
  const char* GetName() override { return "<Player>"; }
  virtual void CreateAvatar(uint32_t connection, const ObjectMessage* request);
  virtual void SendStateUpdate(float seconds);
  virtual void SendControlUpdate();
  virtual void Destroy();
  virtual void RequestAvatar(uint32_t definition, uint32_t classId);
  virtual void ForwardToAvatar(const UIInputEvent& event);
  virtual void WaitForStartPosition(const ObjectMessage* refusal);

  void Init(const char* name, ObjectId team, uint32_t connection, uint32_t rate);
  void SetRate(float bytesPerSecond, float baseInterval, uint32_t levels);
  void Disconnect();
  bool IsDisconnected() const { return m_Disconnected != 0; }

  CGameObject* GetAvatar() const;
  ObjectId GetAvatarId() const;
  CGameObject* GetControlledObject(uint32_t index) const;
  bool Controls(ObjectId id) const;
  void AddControlledObject(ObjectId id);
  void RemoveControlledObject(ObjectId id);
  // Gives up an avatar that is going away: it leaves the controlled list and
  // the team's avatars, and the start position it took is free again.
  void ReleaseAvatar(ObjectId id);
  void SelectNext();
  void SelectPrevious();
  void SwitchAvatar();
  // Sends every object the host replicates to this player's connection,
  // reliably, in ascending id order.
  void SendReliableState();

  const char* GetPlayerName() const { return m_Name; }
  bool IsReady() const { return m_Ready != 0; }
  float GetUpdateInterval() const { return m_UpdateInterval; }
  float GetUpdateBudget() const { return m_UpdateBudget; }

  uint32_t m_ConnectionId = 0;
  uint8_t m_Ready = 0;
  float m_ControlInterval = 0.1f;
  float m_ControlTimer = 0.0f;
  uint32_t m_ConnectionRate = 0;
  float m_UpdateBudget = 0.0f;
  float m_BaseInterval = 0.1f;
  uint32_t m_Levels = 5;
  float m_BytesThisCycle = 0.0f;
  float m_UpdateInterval = 0.1f;
  float m_UpdateTimer = 0.0f;
  uint32_t m_UpdateCounter = 0;
  C3DVector m_ViewPosition;
  int m_CurrentObject = -1;
  char m_Name[32] = {};
  uint8_t m_Disconnected = 0;
  float m_DisconnectTimer = 0.0f;
  std::vector<ObjectId> m_ControlledObjects;
  uint8_t m_AvatarRequested = 0;

 private:
  // Sends one object's periodic update to this player; its size goes to the
  // bytes of the cycle.
  void SendUpdateOf(CGameObject* object, float threshold);
  std::vector<ObjectId> m_Ids;
};
