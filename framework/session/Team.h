#pragma once
// A team of the session and the level's start positions it may use.

#include "framework/world/GameObject.h"

struct StartPosition;

class CTeam : public CGameObject {
 public:
  CTeam() = default;
  const char* GetName() override { return "<Team>"; }
  // The first start position no player has taken; none until levels hand
  // their start positions to teams.
  StartPosition* FindFreeStartPosition(int) { return nullptr; }
  int GetStartPositionCount() const { return 0; }
};
