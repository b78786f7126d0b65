#pragma once
// The client side of a network session. The game never joins; this holds the
// place the world drives until the network layer is built.

#include <cstdint>

#include "net/ObjectMessage.h"

class CGameWorld;

class CNetClient {
 public:
  CNetClient() = default;
  ~CNetClient() = default;
  void SetWorld(CGameWorld* world) { m_World = world; }
  void Send(const ObjectMessage* message, bool reliable, bool critical);
  void Tick(uint32_t milliseconds);
  void Close() {}

  uint64_t GetTcpBytesSent() const { return m_Counters[0]; }
  uint64_t GetTcpBytesReceived() const { return m_Counters[1]; }
  uint64_t GetUdpBytesSent() const { return m_Counters[2]; }
  uint64_t GetUdpBytesReceived() const { return m_Counters[3]; }

  uint32_t m_SentCount = 0;

 private:
  CGameWorld* m_World = nullptr;
  uint64_t m_Counters[4] = {0, 0, 0, 0};
};
