#pragma once
// Keeps a hosted game registered with the match-making server: while hosting
// and enabled it sends one command, steps it every tick until it ends, waits
// five seconds and sends the next: a registration after every change of name
// or info and after every failure, a refresh otherwise. The world owns and
// ticks it; nothing in the game turns hosting on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/MatchList.h"

class CMatchmakerInterface {
 public:
  static constexpr float kCycleSeconds = 5.0f;

  CMatchmakerInterface() = default;
  ~CMatchmakerInterface() = default;
  void Start(const char* gameName, uint32_t serverAddress, uint32_t serverPort, bool hosting);
  void Tick(float seconds);
  void SetName(const char* name);
  void SetInfo(const void* data, uint32_t size);
  void SetServerAddress(uint32_t address);
  void Enable() { m_Enabled = 1; }
  void Disable();
  void Hurry();

  CMatchList* GetMatchList() const { return m_MatchList.get(); }
  float GetCountdown() const { return m_Countdown; }

 private:
  uint32_t m_ServerAddress = 0;
  uint8_t m_Hosting = 0;
  uint8_t m_Enabled = 0;
  uint8_t m_InfoChanged = 1;
  std::string m_Name;
  std::unique_ptr<CMatchList> m_MatchList;
  std::vector<uint8_t> m_Info;
  float m_Countdown = 0.0f;
};

// The process-wide match-maker settings the world starts the interface with.
struct MatchmakerSettings {
  std::string m_GameName;
  uint32_t m_Port = 8998;
  uint32_t m_Address = 0xFFFFFFFFu;  // network order; all ones: no server
};
const MatchmakerSettings& GetMatchmakerSettings();
// Resolves the host (when given) and stores the settings; true when a server
// address was found.
bool ConfigureMatchmaker(const char* gameName, uint32_t port, const char* hostName);
