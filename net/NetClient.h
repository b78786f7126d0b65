#pragma once
// The client side of a session: one connection to the host, whose messages
// all reach the world with connection id 0, and, when asked, a listener for
// the games hosts announce on the local network.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "net/Connection.h"
#include "net/MessageReceiver.h"
#include "net/ObjectMessage.h"

class CNetClient {
 public:
  // A link that neither connects nor fails within this time is given up.
  static constexpr uint32_t kConnectTimeoutMs = 30000;
  // The largest announcement the listener reads; longer ones are dropped.
  static constexpr uint32_t kMaxAnnouncement = 1000;

  CNetClient();
  ~CNetClient();
  CNetClient(const CNetClient&) = delete;
  CNetClient& operator=(const CNetClient&) = delete;

  void SetWorld(CMessageReceiver* world) { m_World = world; }
  // Starts a link to the host (network order); the socket, or -1.
  NetSocket Connect(uint32_t hostAddress);
  void Tick(uint32_t milliseconds);
  void Send(const ObjectMessage* message, bool reliable, bool critical);
  void Close();
  // Listens for LAN announcements while set.
  void SetDiscovery(bool discovery) { m_Discovery = discovery ? 1 : 0; }

  bool IsConnected() const { return m_Connected != 0; }
  bool IsConnecting() const { return m_Connecting != 0; }
  CConnection& GetConnection() { return m_Connection; }
  // The last valid announcement of every host heard, by its address.
  const std::unordered_map<uint32_t, std::vector<uint8_t>>& GetDiscoveredGames() const { return m_Games; }

  uint64_t GetTcpBytesSent() const { return m_Connection.GetTcpBytesSent(); }
  uint64_t GetTcpBytesReceived() const { return m_Connection.GetTcpBytesReceived(); }
  uint64_t GetUdpBytesSent() const { return m_Connection.GetUdpBytesSent(); }
  uint64_t GetUdpBytesReceived() const;

 private:
  void PollAnnouncements();
  void LoseLink();

  std::unordered_map<uint32_t, std::vector<uint8_t>> m_Games;
  CConnection m_Connection;
  CMessageReceiver* m_World = nullptr;
  uint8_t m_Discovery = 0;
  uint8_t m_Connected = 0;
  uint8_t m_Connecting = 0;
  uint32_t m_HostAddress = 0;
  uint16_t m_TcpPort;
  uint16_t m_DatagramPort;
  uint16_t m_LanPort;
  uint32_t m_ConnectingMs = 0;
  NetSocket m_Socket = plat::net::kInvalidSocket;
  NetSocket m_LanSocket = plat::net::kInvalidSocket;
  std::vector<uint8_t> m_LanBuffer;
};
