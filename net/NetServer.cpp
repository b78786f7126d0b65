#include "net/NetServer.h"

void CNetServer::Send(int32_t, const ObjectMessage* message, bool, bool) {
  if (message == nullptr) return;
  ++m_SentCount;
  m_Counters[0] += MessageSize(message);
}

void CNetServer::Tick(uint32_t) {}
