#pragma once
// The host side of a network session. The game never hosts; this holds the
// place the world drives until the network layer is built.

#include <cstdint>

#include "net/ObjectMessage.h"

class CGameWorld;

class CNetServer {
 public:
  CNetServer() = default;
  ~CNetServer() = default;
  void SetWorld(CGameWorld* world) { m_World = world; }
  void Send(int32_t connection, const ObjectMessage* message, bool reliable, bool critical);
  void Tick(uint32_t milliseconds);
  void Close() {}

  uint64_t GetTcpBytesSent() const { return m_Counters[0]; }
  uint64_t GetTcpBytesReceived() const { return m_Counters[1]; }
  uint64_t GetUdpBytesSent() const { return m_Counters[2]; }
  uint64_t GetUdpBytesReceived() const { return m_Counters[3]; }

  // Messages handed to Send, counted so tests can see the world's traffic.
  uint32_t m_SentCount = 0;

 private:
  CGameWorld* m_World = nullptr;
  uint64_t m_Counters[4] = {0, 0, 0, 0};
};
