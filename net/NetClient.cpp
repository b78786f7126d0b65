/*
 * Runs the client's link to one host and its search for games on the local network. Connect only
 * begins a non-blocking connect; Tick finds out how it ended, hands the socket to m_Connection and
 * from then on passes stream messages and datagrams to the world. A failed attempt and a lost link
 * reach the world as the same event, kind 0 with id 0. Discovery runs from the same Tick but needs
 * no link, and fills m_Games by sender address.
 */
#include "net/NetClient.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "net/NetServer.h"

namespace {

// Reads the last socket error, so it must directly follow the failed call. The format needs
// exactly one %s.
void LogSocketError(const char* format) {
  DebugPrintf(format, WinsockErrorText(GetLastSocketError()));
}

}  // namespace

// These three ports are fixed at construction, while the peer datagram port and the bind address
// are looked up when they are used.
CNetClient::CNetClient()
    : m_TcpPort(GetNetPorts().m_Tcp),
      m_DatagramPort(GetNetPorts().m_Datagram),
      m_LanPort(GetNetPorts().m_Lan) {
  WinsockStartup();
  m_LanBuffer.resize(kMaxAnnouncement);
}

CNetClient::~CNetClient() {
  Close();
  WinsockCleanup();
}

NetSocket CNetClient::Connect(uint32_t hostAddress) {
  m_HostAddress = hostAddress;
  // Drops any earlier link first. Close also ends discovery, so a caller that wants to go on
  // listening must call SetDiscovery again after Connect.
  Close();
  m_Socket = plat::net::CreateSocket(plat::net::SocketType::Stream);
  if (SetNonBlocking(m_Socket) != 0) {
    LogSocketError("Error calling ioctl, %s\n");
    Close();
    return plat::net::kInvalidSocket;
  }
  plat::net::SetOption(m_Socket, plat::net::Option::NoDelay, 1);
  if (plat::net::Connect(m_Socket, plat::net::MakeAddress(hostAddress, m_TcpPort)) != 0) {
    int error = GetLastSocketError();
    // A non-blocking connect normally reports that it would block; that is no failure, and Tick
    // waits for the outcome.
    if (IsNotWouldBlock(error)) {
      Close();
      DebugPrintf("Error calling connect, %s\n", WinsockErrorText(error));
      return plat::net::kInvalidSocket;
    }
  }
  m_Connecting = 1;
  m_ConnectingMs = 0;
  return m_Socket;
}

// m_Connection holds the socket by now, so only the copy in m_Socket is dropped here. The world is
// told last, when the flags already show the link as gone.
void CNetClient::LoseLink() {
  m_Connection.Close();
  m_Socket = plat::net::kInvalidSocket;
  m_Connected = 0;
  m_Connecting = 0;
  if (m_World != nullptr) m_World->OnNetworkEvent(NetworkEvent{0, 0});
}

void CNetClient::Tick(uint32_t milliseconds) {
  if (m_Discovery != 0) PollAnnouncements();
  if (m_Connecting != 0) {
    if (SelectSocket(1, m_Socket) == 1) {
      m_Connected = 1;
      m_Connecting = 0;
      m_Connection.Init(m_HostAddress, m_Socket, GetNetPorts().m_PeerDatagram);
      // The time is added only when neither check reports an outcome. With ticks of 100 ms the
      // 300th reaches 30000, which is still allowed, and the 301st gives up.
      CreateDatagramSocket(m_DatagramPort);
    } else if (SelectSocket(2, m_Socket) == 1 || (m_ConnectingMs += milliseconds) > kConnectTimeoutMs) {
      // A refused or unanswered link ends the attempt instead of leaving the
      // client connecting for ever.
      DebugPrintf("Error calling connect, %s\n", WinsockErrorText(plat::net::kErrTimedOut));
      plat::net::Close(m_Socket);
      m_Socket = plat::net::kInvalidSocket;
      m_Connecting = 0;
      if (m_World != nullptr) m_World->OnNetworkEvent(NetworkEvent{0, 0});
    }
  }
  if (m_Connected == 0) return;
  // Messages are drained before the status check below, so those already received reach the world
  // ahead of the event for a lost link.
  while (const ObjectMessage* message = m_Connection.ReceiveTcpMessage()) {
    if (m_World != nullptr) m_World->HandleMessage(0, message);
  }
  uint32_t source = 0;
  while (const ObjectMessage* message = ReceiveDatagram(&source)) {
    // Datagrams do not come through the connection, so the sender must be checked: only the host's
    // are passed on.
    if (source != m_HostAddress) continue;
    if (m_World != nullptr) m_World->HandleMessage(0, message);
  }
  m_Connection.Service();
  if (m_Connection.GetStatus() != CConnection::kOpen) LoseLink();
}

// Takes at most one datagram per call, opening the listening socket on first use. The first read
// only looks at the datagram to learn its size; a second one removes it.
void CNetClient::PollAnnouncements() {
  if (m_LanSocket < 0) {
    m_LanSocket = plat::net::CreateSocket(plat::net::SocketType::Datagram);
    if (m_LanSocket == plat::net::kInvalidSocket) LogSocketError("Error calling socket, %s\n");
    // Several games on one machine may listen for the same announcements.
    plat::net::SetOption(m_LanSocket, plat::net::Option::ReuseAddress, 1);
    if (plat::net::Bind(m_LanSocket, plat::net::MakeAddress(GetNetPorts().m_BindAddress, m_LanPort)) != 0) {
      LogSocketError("Error calling bind, %s\n");
    }
    if (SetNonBlocking(m_LanSocket) != 0) LogSocketError("Error calling ioctl, %s\n");
    if (SetBroadcast(m_LanSocket) != 0) LogSocketError("Error SetSocketForBroadcast, %s\n");
  }
  plat::net::SocketAddress from;
  int size = plat::net::ReceiveFrom(m_LanSocket, m_LanBuffer.data(), static_cast<int>(m_LanBuffer.size()),
                                    &from, true);
  if (size < 0) {
    int error = GetLastSocketError();
    if (IsNotWouldBlock(error)) DebugPrintf("Error calling recvfrom, %s\n", WinsockErrorText(error));
    return;
  }
  if (static_cast<uint32_t>(size) > kMaxAnnouncement) {
    // Too long for any announcement: taken off the socket so that it does
    // not stand in front of the next ones for ever.
    plat::net::ReceiveFrom(m_LanSocket, m_LanBuffer.data(), static_cast<int>(m_LanBuffer.size()), &from,
                           false);
    DebugPrintf("Dropping a LAN datagram of %d bytes\n", size);
    return;
  }
  int received = plat::net::ReceiveFrom(m_LanSocket, m_LanBuffer.data(), static_cast<int>(m_LanBuffer.size()),
                                        &from, false);
  if (received < 0) {
    int error = GetLastSocketError();
    if (IsNotWouldBlock(error)) DebugPrintf("Error calling recvfrom, %s\n", WinsockErrorText(error));
    return;
  }
  // The length check comes before the fixed offsets are read. The marker sits at offset 2 and the
  // type at offset 6, as CNetServer::Start lays them out.
  if (received != size || static_cast<uint32_t>(received) < CNetServer::kAnnouncementHeader) return;
  uint32_t marker = 0;
  std::memcpy(&marker, &m_LanBuffer[2], 4);
  if (marker == kLanMarker && m_LanBuffer[6] == CNetServer::kAnnouncementType) {
    m_Games[from.m_Address].assign(m_LanBuffer.begin(), m_LanBuffer.begin() + received);
  } else {
    // A datagram that is long enough but has another marker or type withdraws the game known from
    // that address.
    m_Games.erase(from.m_Address);
  }
}

// Before the link is up, messages are dropped and not queued.
void CNetClient::Send(const ObjectMessage* message, bool reliable, bool critical) {
  if (m_Connected == 0) return;
  m_Connection.Send(message, reliable, critical);
}

void CNetClient::Close() {
  m_Connecting = 0;
  m_Connected = 0;
  // Once Tick has called Init, the connection and m_Socket name the same socket, and closing it
  // here too would close it twice. During a connect attempt only m_Socket has it, so it is closed
  // directly.
  if (m_Connection.GetSocket() == m_Socket) {
    m_Connection.Close();
  } else {
    m_Connection.Close();
    if (m_Socket > 0 && plat::net::Close(m_Socket) != 0) LogSocketError("Error calling close, %s\n");
  }
  if (m_LanSocket > 0 && plat::net::Close(m_LanSocket) != 0) LogSocketError("Error calling close, %s\n");
  m_Socket = plat::net::kInvalidSocket;
  m_LanSocket = plat::net::kInvalidSocket;
  // Left set, this would make the next Tick open the LAN socket again.
  m_Discovery = 0;
  CloseDatagramSocket();
  DebugPrintf("Closing connection()\n");
}

uint64_t CNetClient::GetUdpBytesReceived() const {
  return GetDatagramBytesReceived();
}
