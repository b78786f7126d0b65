#pragma once
// A player of the session: its connection and the objects it controls.

#include <vector>

#include "framework/world/GameObject.h"

class CPlayer : public CGameObject {
 public:
  CPlayer() = default;
  const char* GetName() override { return "<Player>"; }

  void Disconnect() { m_Disconnected = 1; }
  bool IsDisconnected() const { return m_Disconnected != 0; }
  void RemoveControlledObject(ObjectId id);
  // The object the player currently controls, or null.
  CGameObject* GetAvatar() const;

  uint32_t m_ConnectionId = 0;  // 0 none, -2 not yet initialised
  uint8_t m_Disconnected = 0;
  std::vector<ObjectId> m_ControlledObjects;
  int m_CurrentObject = -1;
};
