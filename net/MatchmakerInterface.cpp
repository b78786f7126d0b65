/*
 * Drives the match list from the game's tick and keeps the settings it is started with. SetName
 * and SetInfo only store a changed value and raise m_InfoChanged; Tick later turns that flag into
 * a registration, or sends a refresh without it, steps the exchange to its end and restarts the
 * countdown. Until Start has created the match list, Tick does nothing beyond running the
 * countdown down.
 */
#include "net/MatchmakerInterface.h"

#include <cstring>

namespace {

MatchmakerSettings& Settings() {
  static MatchmakerSettings settings;
  return settings;
}

}  // namespace

const MatchmakerSettings& GetMatchmakerSettings() {
  return Settings();
}

// Without a host name the address stays 0, so the settings are still stored but the result is
// false. The name is cut to 127 characters.
bool ConfigureMatchmaker(const char* gameName, uint32_t port, const char* hostName) {
  uint32_t address = 0;
  if (hostName != nullptr) {
    WinsockStartup();
    address = plat::net::ResolveHost(hostName);
    WinsockCleanup();
  }
  MatchmakerSettings& settings = Settings();
  settings.m_GameName = gameName != nullptr ? std::string(gameName, strnlen(gameName, 127)) : std::string();
  settings.m_Port = port;
  settings.m_Address = address;
  return address != 0 && address != 0xFFFFFFFFu;
}

void CMatchmakerInterface::Start(const char* gameName, uint32_t serverAddress, uint32_t serverPort,
                                 bool hosting) {
  m_MatchList = std::make_unique<CMatchList>();
  m_ServerAddress = serverAddress;
  m_MatchList->SetGame(gameName, serverAddress, serverPort);
  m_Hosting = hosting ? 1 : 0;
}

void CMatchmakerInterface::SetName(const char* name) {
  std::string next = name != nullptr ? name : "";
  if (next == m_Name) return;
  m_Name = std::move(next);
  m_InfoChanged = 1;
}

void CMatchmakerInterface::SetInfo(const void* data, uint32_t size) {
  if (data == nullptr) size = 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size == m_Info.size() && (size == 0 || std::memcmp(bytes, m_Info.data(), size) == 0)) return;
  m_Info.assign(bytes, bytes + size);
  m_InfoChanged = 1;
}

void CMatchmakerInterface::SetServerAddress(uint32_t address) {
  m_ServerAddress = address;
  if (m_MatchList != nullptr) m_MatchList->SetServerAddress(address);
}

// The withdrawal is still stepped to its end, because Tick looks at m_Enabled only while the list
// is idle.
void CMatchmakerInterface::Disable() {
  if (m_MatchList != nullptr) m_MatchList->Withdraw();
  m_Enabled = 0;
}

void CMatchmakerInterface::Hurry() {
  if (m_Countdown > 0.2f) m_Countdown = 0.2f;
}

// The tick that takes the countdown below zero also returns: from 5.0 in steps of 0.5, the
// eleventh call reaches -0.5 and the twelfth acts.
void CMatchmakerInterface::Tick(float seconds) {
  if (m_Countdown >= 0.0f) {
    m_Countdown -= seconds;
    return;
  }
  if (m_MatchList == nullptr) return;
  uint32_t state = m_MatchList->GetState();
  if (state == CMatchList::kIdle) {
    if (m_Hosting == 0 || m_Enabled == 0) return;
    if (m_InfoChanged != 0) {
      // Cleared before the exchange runs, so a change made meanwhile raises it again and leads to
      // another registration.
      m_InfoChanged = 0;
      m_MatchList->Register(CMatchList::MakeGameRecord(m_Name.c_str(), m_MatchList->GetTicket(),
                                                       m_Info.data(), static_cast<uint32_t>(m_Info.size())));
    } else {
      m_MatchList->Refresh();
    }
    return;
  }
  if (state != CMatchList::kFailed && state != CMatchList::kDone) {
    m_MatchList->Step();
    return;
  }
  m_MatchList->Step();  // closes the socket
  if (state == CMatchList::kFailed) m_InfoChanged = 1;
  m_MatchList->SetState(CMatchList::kIdle);
  m_Countdown = kCycleSeconds;
}
