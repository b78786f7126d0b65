#include "net/NetClient.h"

void CNetClient::Send(const ObjectMessage* message, bool, bool) {
  if (message == nullptr) return;
  ++m_SentCount;
  m_Counters[0] += MessageSize(message);
}

void CNetClient::Tick(uint32_t) {}
