/*
 * Moves whole messages over one non-blocking TCP stream and sends datagrams through a shared
 * socket. Send first tries to empty the queue of waiting messages, so the stream keeps its order;
 * Service repeats that attempt between sends. Receiving gathers one message at a time in m_Buffer,
 * across as many calls as it takes. A failure in either direction only sets kFailed, and the next
 * Service call then closes the socket.
 */
#include "net/Connection.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"

namespace {
constexpr uint32_t kHeaderSize = sizeof(ObjectMessage);
}  // namespace

CConnection::~CConnection() = default;

void CConnection::Init(uint32_t address, NetSocket socket, uint16_t datagramPort) {
  m_Socket = socket;
  plat::net::SetOption(socket, plat::net::Option::SendBuffer, 8192);
  plat::net::SetOption(socket, plat::net::Option::ReceiveBuffer, 32000);
  int value = 0;
  plat::net::GetOption(socket, plat::net::Option::SendBuffer, &value);
  plat::net::GetOption(socket, plat::net::Option::ReceiveBuffer, &value);
  plat::net::SetOption(socket, plat::net::Option::NoDelay, 1);
  m_Status = kOpen;
  m_ReceiveCount = 0;
  m_PeerAddress = plat::net::MakeAddress(address, datagramPort);
  m_TcpBytesSent = 0;
  m_UdpBytesSent = 0;
  m_TcpBytesReceived = 0;
  ResetDatagramBytesReceived();
  m_Hold = 0;
}

// DumpStats runs before the status changes, so the log shows the state the connection was in when
// the send failed. The socket stays open until Service sees kFailed.
void CConnection::FailSend(const char* call, uint32_t size) {
  DebugPrintf("Error calling %s, %s\n", call, WinsockErrorText(GetLastSocketError()));
  DebugPrintf("Msg size %d \n", static_cast<int>(size));
  DumpStats();
  m_Status = kFailed;
}

// Keeps the whole message together with the count already taken. If the stream took 60 of 100
// bytes, the entry holds all 100 with m_Sent at 60, and SendCritical goes on from byte 60.
void CConnection::QueueRest(const uint8_t* bytes, uint32_t size, uint32_t taken, bool first) {
  Queued entry;
  entry.m_Bytes.assign(bytes, bytes + size);
  entry.m_Sent = taken;
  if (first) {
    m_Queue.push_front(std::move(entry));
  } else {
    m_Queue.push_back(std::move(entry));
  }
}

void CConnection::Send(const ObjectMessage* message, bool reliable, bool critical) {
  if (message == nullptr) return;
  // Only a message that is both reliable and critical passes a hold or a blocked queue; a critical
  // datagram is dropped like any other.
  bool reliableCritical = reliable && critical;
  if (m_Hold != 0 && !reliableCritical) return;
  // The queue is flushed on each send that gets this far, datagrams included, because SendCritical
  // is the left operand and so runs whatever the message is.
  if (!SendCritical() && !reliableCritical) {
    plat::debug::OutputDebugString("CConnection: Non-Critical Message Dropped!\n");
    return;
  }
  uint32_t size = message->m_Size;
  const auto* bytes = reinterpret_cast<const uint8_t*>(message);
  if (!reliable) {
    // A datagram that would block is simply lost: it is neither queued nor counted, and the
    // connection stays open.
    int sent = plat::net::SendTo(GetDatagramSocket(), bytes, static_cast<int>(size), m_PeerAddress);
    if (sent >= 0) {
      m_UdpBytesSent += static_cast<uint32_t>(sent);
    } else if (IsNotWouldBlock(GetLastSocketError())) {
      FailSend("UDP send", size);
    }
    return;
  }
  if (!m_Queue.empty()) {
    // Only a critical message reaches here with a queue: it waits its turn.
    QueueRest(bytes, size, 0, false);
    DebugPrintf("CConnection: Adding Blocking Critical Message to queue. MsgSize=%d, QueueSize=%d\n",
                static_cast<int>(size), static_cast<int>(m_Queue.size()));
    return;
  }
  int sent = plat::net::Send(m_Socket, bytes, static_cast<int>(size));
  if (sent >= 0) {
    m_TcpBytesSent += static_cast<uint32_t>(sent);
    // The stream took only the front of the message: its rest must follow
    // before anything else, or the peer loses the framing.
    if (static_cast<uint32_t>(sent) < size) QueueRest(bytes, size, static_cast<uint32_t>(sent), true);
    return;
  }
  if (IsNotWouldBlock(GetLastSocketError())) {
    FailSend("TCP send", size);
    return;
  }
  // The stream took nothing, so the framing is intact either way and only the critical flag
  // decides between waiting and dropping.
  if (critical) {
    QueueRest(bytes, size, 0, false);
    DebugPrintf("CConnection: Adding Blocking Critical Message to queue. MsgSize=%d, QueueSize=%d\n",
                static_cast<int>(size), static_cast<int>(m_Queue.size()));
  } else {
    plat::debug::OutputDebugString("CConnection: Non-Critical Reliable Message Dropped!\n");
  }
}

// Sends from the front until the queue is empty or the socket takes no more. Progress within a
// message stays in m_Sent, so a later call resumes at the right byte.
bool CConnection::SendCritical() {
  while (!m_Queue.empty()) {
    Queued& first = m_Queue.front();
    size_t left = first.m_Bytes.size() - first.m_Sent;
    int sent = plat::net::Send(m_Socket, first.m_Bytes.data() + first.m_Sent, static_cast<int>(left));
    if (sent < 0) {
      // On would-block the message keeps its place and the connection stays open; other errors
      // mark it failed.
      if (!IsNotWouldBlock(GetLastSocketError())) return false;
      FailSend("TCP send", static_cast<uint32_t>(first.m_Bytes.size()));
      return false;
    }
    m_TcpBytesSent += static_cast<uint32_t>(sent);
    first.m_Sent += static_cast<size_t>(sent);
    if (first.m_Sent < first.m_Bytes.size()) return false;
    // Read before pop_front, which destroys the entry that first refers to.
    uint32_t size = static_cast<uint32_t>(first.m_Bytes.size());
    m_Queue.pop_front();
    DebugPrintf("CConnection: Blocked Critical Message Sent! MsgSize: %d, QueueSize: %d\n",
                static_cast<int>(size), static_cast<int>(m_Queue.size()));
  }
  return true;
}

// wanted must be above zero: a receive of no bytes also answers 0, which is taken here as the
// peer's close. Both calls below ask only when bytes are lacking.
int CConnection::ReceiveInto(uint32_t wanted) {
  int received = plat::net::Receive(m_Socket, m_Buffer + m_ReceiveCount, static_cast<int>(wanted));
  if (received == 0) {
    DebugPrintf("Connection closed normally\n");
    m_Status = kFailed;
    return 0;
  }
  if (received < 0) {
    int error = GetLastSocketError();
    if (IsNotWouldBlock(error)) {
      DebugPrintf("Error calling recv, %s\n", WinsockErrorText(error));
      m_Status = kFailed;
    }
    return 0;
  }
  m_ReceiveCount += static_cast<uint32_t>(received);
  return received;
}

// Reads the start of a message, then only what that message still lacks. With a size of 300, 4
// bytes come first and 296 are asked for; if 100 arrive, the count is 104, the answer is null, and
// the next call asks for 196.
const ObjectMessage* CConnection::ReceiveTcpMessage() {
  if (m_Status != kOpen || m_Socket == plat::net::kInvalidSocket) return nullptr;
  if (m_ReceiveCount < 4) {
    ReceiveInto(4 - m_ReceiveCount);
    // Two bytes are enough to know the size, so a message whose first read brought only 2 or 3
    // bytes can still go on.
    if (m_ReceiveCount < 2 || m_Status != kOpen) return nullptr;
  }
  uint32_t size = static_cast<uint32_t>(m_Buffer[0] | m_Buffer[1] << 8);
  // A size no message can have means the stream is not ours or lost its
  // framing: nothing after it can be trusted.
  if (size < kHeaderSize || size > kMaxNetMessageSize) {
    DebugPrintf("Error: a message size of %u on the stream, connection closed\n",
                static_cast<unsigned>(size));
    m_Status = kFailed;
    m_ReceiveCount = 0;
    return nullptr;
  }
  if (m_ReceiveCount < size) {
    ReceiveInto(size - m_ReceiveCount);
    if (m_Status != kOpen) return nullptr;
  }
  if (m_ReceiveCount != size) return nullptr;
  // Resetting the count leaves the bytes in place for the caller; the next call writes over them
  // from the start.
  m_ReceiveCount = 0;
  m_TcpBytesReceived += size;
  return reinterpret_cast<const ObjectMessage*>(m_Buffer);
}

void CConnection::Service() {
  // Clearing the handle after the close makes further calls on a failed connection do nothing.
  if (m_Status == kFailed) {
    if (m_Socket != plat::net::kInvalidSocket) {
      plat::net::Shutdown(m_Socket);
      plat::net::Close(m_Socket);
      m_Socket = plat::net::kInvalidSocket;
    }
    return;
  }
  SendCritical();
}

void CConnection::Close() {
  if (m_Socket != plat::net::kInvalidSocket) {
    // The statistics print the socket's number, so they come before it is closed and cleared.
    DumpStats();
    plat::net::Close(m_Socket);
  }
  m_Socket = plat::net::kInvalidSocket;
  m_Status = kClosed;
  // Critical messages still waiting are discarded, not sent.
  m_Queue.clear();
}

void CConnection::DumpStats() {
  DebugPrintf("Connection %d TCP %d DATAGRAM %d \n", static_cast<int>(m_Status), m_Socket,
              GetDatagramSocket());
  // The bytes are printed in memory order, which gives the usual dotted form for an address in
  // network order.
  const auto* address = reinterpret_cast<const uint8_t*>(&m_PeerAddress.m_Address);
  DebugPrintf("\tAddress %u.%u.%u.%u, \n", address[0], address[1], address[2], address[3]);
  DebugPrintf("\tOut %d,%d In %d,%d, \n", static_cast<int>(m_TcpBytesSent), static_cast<int>(m_UdpBytesSent),
              static_cast<int>(m_TcpBytesReceived), static_cast<int>(GetDatagramBytesReceived()));
}
