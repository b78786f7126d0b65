#pragma once
// The host side of a session: accepts TCP links from clients, keeps one
// connection per peer address (the address is the connection's id), announces
// the game on the local network and sends to one peer or to all. Every whole
// message that arrives goes to the world, with its connection's id.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "net/Connection.h"
#include "net/MessageReceiver.h"
#include "net/ObjectMessage.h"

class CNetServer {
 public:
  // A LAN announcement: size, marker, type, connection count, name, info.
  static constexpr uint32_t kAnnouncementHeader = 72;
  static constexpr uint8_t kAnnouncementType = 100;

  CNetServer();
  ~CNetServer();
  CNetServer(const CNetServer&) = delete;
  CNetServer& operator=(const CNetServer&) = delete;

  void SetWorld(CMessageReceiver* world) { m_World = world; }
  // Opens the listening socket and the shared datagram socket, and builds the
  // announcement of the game.
  void Start(const char* gameName, const void* gameInfo, uint32_t infoSize);
  void Tick(uint32_t milliseconds);
  // -3 every connection; otherwise the connection with that id, if any.
  void Send(int32_t connection, const ObjectMessage* message, bool reliable, bool critical);
  CConnection* HoldConnection(uint32_t connection);
  void ReleaseConnection(uint32_t connection);
  void Close();
  // Announces the game on the local network once a second while set.
  void SetAdvertising(bool advertising) { m_Advertising = advertising ? 1 : 0; }
  void SetMaxConnections(uint32_t count) { m_MaxConnections = count; }

  CConnection* FindConnection(uint32_t connection) const;
  size_t GetConnectionCount() const { return m_Connections.size(); }
  const std::vector<uint8_t>& GetAnnouncement() const { return m_Announcement; }
  // The TCP port the listening socket has (host order), 0 before Start.
  uint16_t GetListeningPort() const { return m_ListeningPort; }

  uint64_t GetTcpBytesSent() const;
  uint64_t GetTcpBytesReceived() const;
  uint64_t GetUdpBytesSent() const;
  uint64_t GetUdpBytesReceived() const;

 private:
  void AcceptOne();
  void PollConnections();
  void SendAnnouncement();

  std::unordered_map<uint32_t, std::unique_ptr<CConnection>> m_Connections{100};
  uint16_t m_DatagramPort;
  uint16_t m_TcpPort;
  uint16_t m_LanPort;
  uint16_t m_ListeningPort = 0;
  uint32_t m_AnnouncementTimer = 0;
  NetSocket m_ListenSocket = plat::net::kInvalidSocket;
  NetSocket m_BroadcastSocket = plat::net::kInvalidSocket;
  uint8_t m_Advertising = 0;
  uint32_t m_MaxConnections = 1000;
  std::vector<uint8_t> m_Announcement;
  CMessageReceiver* m_World = nullptr;
};

// The word every announcement carries after its size, the same on every
// sender and receiver of the game.
inline constexpr uint32_t kLanMarker = 0x564E4C41u;
