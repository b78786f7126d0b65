#pragma once
// One link to one peer: a TCP stream for reliable messages and the shared
// datagram socket, aimed at the peer, for unreliable ones. The stream is framed
// by each message's leading 16-bit size. Critical reliable messages that the
// socket cannot take at once wait in a queue, oldest first; other messages
// that cannot go are dropped. Sends never block.

#include <cstdint>
#include <deque>
#include <vector>

#include "net/ObjectMessage.h"
#include "net/Sockets.h"

class CConnection {
 public:
  // Status values.
  static constexpr uint32_t kOpen = 0;
  static constexpr uint32_t kFailed = 1;  // failed, or closed by the peer
  static constexpr uint32_t kClosed = 2;  // closed here

  CConnection() = default;
  ~CConnection();
  CConnection(const CConnection&) = delete;
  CConnection& operator=(const CConnection&) = delete;

  // Takes over a connected, non-blocking TCP socket; the peer's datagrams go
  // to its address on the datagram port (host order).
  void Init(uint32_t address, NetSocket socket, uint16_t datagramPort);
  void Send(const ObjectMessage* message, bool reliable, bool critical);
  // The next whole message of the stream, or null while it is incomplete. The
  // answer points into the connection's buffer and holds until the next call.
  const ObjectMessage* ReceiveTcpMessage();
  void Service();
  void Close();
  // True when the queue is empty afterwards.
  bool SendCritical();
  void DumpStats();

  uint32_t GetStatus() const { return m_Status; }
  void SetStatus(uint32_t status) { m_Status = status; }
  bool IsHeld() const { return m_Hold != 0; }
  void SetHold(bool hold) { m_Hold = hold ? 1 : 0; }
  NetSocket GetSocket() const { return m_Socket; }
  uint32_t GetAddress() const { return m_PeerAddress.m_Address; }
  size_t GetQueueLength() const { return m_Queue.size(); }
  uint32_t GetTcpBytesSent() const { return m_TcpBytesSent; }
  uint32_t GetUdpBytesSent() const { return m_UdpBytesSent; }
  uint32_t GetTcpBytesReceived() const { return m_TcpBytesReceived; }

 private:
  struct Queued {
    std::vector<uint8_t> m_Bytes;
    size_t m_Sent = 0;  // bytes of it the stream already took
  };
  // One recv into the buffer; the bytes it added (0 on would-block or a
  // failure, which it records).
  int ReceiveInto(uint32_t wanted);
  void FailSend(const char* call, uint32_t size);
  // Queues the bytes of a message the stream did not take, keeping the stream
  // framed: a message it took part of goes ahead of the others.
  void QueueRest(const uint8_t* bytes, uint32_t size, uint32_t taken, bool first);

  NetSocket m_Socket = plat::net::kInvalidSocket;
  plat::net::SocketAddress m_PeerAddress;
  uint32_t m_Status = kClosed;
  uint8_t m_Hold = 0;
  uint8_t m_Buffer[kMaxNetMessageSize] = {};
  uint32_t m_ReceiveCount = 0;
  std::deque<Queued> m_Queue;
  uint32_t m_TcpBytesSent = 0;
  uint32_t m_UdpBytesSent = 0;
  uint32_t m_TcpBytesReceived = 0;
};
