/*
 * Hosts a session: accepts stream links, passes their messages and those of the shared datagram
 * socket to the world, and broadcasts an announcement of the game. Connections are kept by the
 * peer's address, and that address is also the connection id the world sees and sends to. Start
 * opens the sockets and builds the announcement once; Tick then accepts, announces and polls, in
 * that order. Close undoes Start and can be repeated, because it resets the socket handles.
 */
#include "net/NetServer.h"

#include <cstring>

#include "core/diag/DebugLog.h"

namespace {

void LogSocketError(const char* format) {
  DebugPrintf(format, WinsockErrorText(GetLastSocketError()));
}

}  // namespace

CNetServer::CNetServer()
    : m_DatagramPort(GetNetPorts().m_Datagram),
      m_TcpPort(GetNetPorts().m_Tcp),
      m_LanPort(GetNetPorts().m_Lan) {
  WinsockStartup();
}

CNetServer::~CNetServer() {
  Close();
  WinsockCleanup();
}

void CNetServer::Start(const char* gameName, const void* gameInfo, uint32_t infoSize) {
  m_ListenSocket = plat::net::CreateSocket(plat::net::SocketType::Stream);
  if (SetNonBlocking(m_ListenSocket) != 0) LogSocketError("Error calling ioctl, %s\n");
  // A host that restarts must not wait for its old links' time-out to bind.
  plat::net::SetOption(m_ListenSocket, plat::net::Option::ReuseAddress, 1);
  if (plat::net::Bind(m_ListenSocket, plat::net::MakeAddress(GetNetPorts().m_BindAddress, m_TcpPort)) != 0) {
    LogSocketError("Error calling bind, %s\n");
  }
  plat::net::SocketAddress bound;
  // Asks for the port really bound, which differs from m_TcpPort if that is 0 and the system
  // chooses one. It arrives in network order.
  if (plat::net::GetSocketName(m_ListenSocket, &bound) == 0) {
    m_ListeningPort = plat::net::NetworkToHost16(bound.m_Port);
  }
  plat::net::SetOption(m_ListenSocket, plat::net::Option::NoDelay, 1);
  CreateDatagramSocket(m_DatagramPort);
  if (plat::net::Listen(m_ListenSocket, 10) != 0) LogSocketError("Error calling listen, %s\n");

  if (gameInfo == nullptr) infoSize = 0;
  // The size word is 16 bits: the info must leave the whole record below it.
  if (infoSize > 0xFFFFu - kAnnouncementHeader) infoSize = 0xFFFFu - kAnnouncementHeader;
  // The record holds its total size in bytes 0 and 1, the marker in 2 to 5, the type in 6, the
  // player links in 7, the name from 8 to 71, and the info after the header. Zero filling ends a
  // short name.
  m_Announcement.assign(kAnnouncementHeader + infoSize, 0);
  uint16_t total = static_cast<uint16_t>(m_Announcement.size());
  std::memcpy(&m_Announcement[0], &total, 2);
  std::memcpy(&m_Announcement[2], &kLanMarker, 4);
  m_Announcement[6] = kAnnouncementType;
  m_Announcement[7] = 0;
  if (gameName != nullptr) {
    size_t length = strnlen(gameName, 64);
    std::memcpy(&m_Announcement[8], gameName, length);
  }
  // Ends a name that fills the whole field: of 64 characters the last is overwritten, so 63
  // remain.
  m_Announcement[71] = 0;
  if (infoSize > 0) std::memcpy(&m_Announcement[kAnnouncementHeader], gameInfo, infoSize);
}

void CNetServer::Tick(uint32_t milliseconds) {
  // At most one link is accepted per tick. When the server is full, further ones are left waiting
  // in the listen queue.
  if (m_Connections.size() < m_MaxConnections) AcceptOne();
  if (m_Advertising != 0) {
    m_AnnouncementTimer += milliseconds;
    // The limit must be passed, not just reached: counting from zero in ticks of 100 ms, the tenth
    // gives 1000 and the eleventh, at 1100, sends.
    if (m_AnnouncementTimer > 1000) {
      SendAnnouncement();
      m_AnnouncementTimer = 0;
    }
  }
  PollConnections();
}

void CNetServer::AcceptOne() {
  plat::net::SocketAddress peer;
  NetSocket socket = plat::net::Accept(m_ListenSocket, &peer);
  if (socket == plat::net::kInvalidSocket) {
    int error = GetLastSocketError();
    if (IsNotWouldBlock(error)) DebugPrintf("Error calling accept, %s\n", WinsockErrorText(error));
    return;
  }
  if (SetNonBlocking(socket) != 0) LogSocketError("ioctl failed, %s\n");
  plat::net::SetOption(socket, plat::net::Option::NoDelay, 1);
  auto connection = std::make_unique<CConnection>();
  // Init comes before the search for a duplicate, so that the Close below has a socket to let go
  // of.
  connection->Init(peer.m_Address, socket, GetNetPorts().m_PeerDatagram);
  auto found = m_Connections.find(peer.m_Address);
  if (found != m_Connections.end()) {
    // A second link from one address replaces the first with a closed one,
    // which the next poll reports as gone. Neither socket is kept.
    found->second->Close();
    connection->Close();
  }
  m_Connections[peer.m_Address] = std::move(connection);
  // The address is in network order, so its bytes in memory already follow the dotted form.
  const auto* bytes = reinterpret_cast<const uint8_t*>(&peer.m_Address);
  DebugPrintf("Connected to by %u.%u.%u.%u\n", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Services each link before judging its status, then drains its messages. Since a lost link ends
// the poll, two links lost together are reported on two successive ticks.
void CNetServer::PollConnections() {
  for (auto it = m_Connections.begin(); it != m_Connections.end(); ++it) {
    CConnection& connection = *it->second;
    connection.Service();
    if (connection.GetStatus() != CConnection::kOpen) {
      // A link failed or closed here: the world hears of it, and the rest of
      // the poll waits for the next tick.
      uint32_t id = it->first;
      // The id was copied because erase destroys the entry and invalidates the iterator, which is
      // also why the loop cannot simply go on. The world is told once the map no longer has the
      // link, so a Send to that id from its handler finds nothing.
      connection.Close();
      m_Connections.erase(it);
      if (m_World != nullptr) m_World->OnNetworkEvent(NetworkEvent{0, id});
      return;
    }
    while (const ObjectMessage* message = connection.ReceiveTcpMessage()) {
      if (m_World != nullptr) m_World->HandleMessage(it->first, message);
    }
  }
  uint32_t source = 0;
  while (const ObjectMessage* message = ReceiveDatagram(&source)) {
    // A datagram counts only if its sender also has a stream link; others are skipped.
    if (m_Connections.find(source) == m_Connections.end()) continue;
    if (m_World != nullptr) m_World->HandleMessage(source, message);
  }
}

void CNetServer::SendAnnouncement() {
  // The first call only creates the socket, so the first announcement goes out one period later.
  if (m_BroadcastSocket < 1) {
    m_BroadcastSocket = plat::net::CreateSocket(plat::net::SocketType::Datagram);
    if (SetBroadcast(m_BroadcastSocket) != 0) LogSocketError("Error SetSocketForBroadcast, %s\n");
    if (SetNonBlocking(m_BroadcastSocket) != 0) LogSocketError("Error calling ioctl, %s\n");
    return;
  }
  if (m_Announcement.size() < kAnnouncementHeader) return;
  // Refreshed before every send, so listeners see the current number of links; the rest stays as
  // Start built it.
  m_Announcement[7] = static_cast<uint8_t>(m_Connections.size());
  plat::net::SocketAddress to = plat::net::MakeAddress(GetNetPorts().m_BroadcastAddress, m_LanPort);
  if (plat::net::SendTo(m_BroadcastSocket, m_Announcement.data(), static_cast<int>(m_Announcement.size()),
                        to) < 0) {
    int error = GetLastSocketError();
    if (IsNotWouldBlock(error)) DebugPrintf("Error calling sendto, %s\n", WinsockErrorText(error));
  }
}

// The id is an address carried in a signed number, so it may be negative: 0xC800000A arrives as
// -939524086 and the cast restores it. An id without a connection is ignored.
void CNetServer::Send(int32_t connection, const ObjectMessage* message, bool reliable, bool critical) {
  if (message == nullptr) return;
  if (connection == kTargetAllPeers) {
    for (auto& entry : m_Connections) entry.second->Send(message, reliable, critical);
    return;
  }
  if (CConnection* found = FindConnection(static_cast<uint32_t>(connection)))
    found->Send(message, reliable, critical);
}

// The map keeps ownership; the pointer is good only until the entry is erased or replaced.
CConnection* CNetServer::FindConnection(uint32_t connection) const {
  auto found = m_Connections.find(connection);
  return found != m_Connections.end() ? found->second.get() : nullptr;
}

// The hold stays set until ReleaseConnection is called with the same id. An unknown id gives null
// and changes nothing.
CConnection* CNetServer::HoldConnection(uint32_t connection) {
  CConnection* found = FindConnection(connection);
  if (found != nullptr) found->SetHold(true);
  return found;
}

void CNetServer::ReleaseConnection(uint32_t connection) {
  if (CConnection* found = FindConnection(connection)) found->SetHold(false);
}

void CNetServer::Close() {
  if (m_ListenSocket != plat::net::kInvalidSocket && plat::net::Close(m_ListenSocket) != 0) {
    LogSocketError("Error calling close, %s\n");
  }
  if (m_BroadcastSocket != plat::net::kInvalidSocket && plat::net::Close(m_BroadcastSocket) != 0) {
    LogSocketError("Error calling close broadcast, %s\n");
  }
  // The links are dropped without telling the world; only PollConnections raises events.
  for (auto& entry : m_Connections) entry.second->Close();
  m_Connections.clear();
  CloseDatagramSocket();
  m_ListenSocket = plat::net::kInvalidSocket;
  m_BroadcastSocket = plat::net::kInvalidSocket;
  m_ListeningPort = 0;
  m_Advertising = 0;
}

// Sums the links now in the map, so the total can fall when one is removed. The two totals below
// that add up connections behave the same way.
uint64_t CNetServer::GetTcpBytesSent() const {
  uint64_t total = 0;
  for (const auto& entry : m_Connections) total += entry.second->GetTcpBytesSent();
  return total;
}

uint64_t CNetServer::GetTcpBytesReceived() const {
  uint64_t total = 0;
  for (const auto& entry : m_Connections) total += entry.second->GetTcpBytesReceived();
  return total;
}

uint64_t CNetServer::GetUdpBytesSent() const {
  uint64_t total = 0;
  for (const auto& entry : m_Connections) total += entry.second->GetUdpBytesSent();
  return total;
}

// Incoming datagrams arrive on one socket shared by all peers, so this count is not summed over
// connections.
uint64_t CNetServer::GetUdpBytesReceived() const {
  return GetDatagramBytesReceived();
}
