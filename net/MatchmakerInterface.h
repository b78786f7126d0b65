#pragma once
// The match-maker client. Nothing in the game starts it; the world can.

#include <cstdint>

class CMatchmakerInterface {
 public:
  CMatchmakerInterface() = default;
  ~CMatchmakerInterface() = default;
  bool Start(const char* gameName, uint32_t setting1, uint32_t setting2, uint32_t, uint32_t);
  void Tick(float seconds);
};

// The network layer's game name and its two stored settings.
const char* GetNetGameName();
uint32_t GetNetSetting1();
uint32_t GetNetSetting2();
