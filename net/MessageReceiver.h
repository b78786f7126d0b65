#pragma once
// What the network hands its messages and lost links to: the game world
// registers itself with the server or client it makes.

#include <cstdint>

#include "net/ObjectMessage.h"

// A link event: kind 0 is a lost link, with the connection id it had.
struct NetworkEvent {
  uint32_t m_Code;
  uint32_t m_PlayerId;
};

class CMessageReceiver {
 public:
  virtual ~CMessageReceiver() = default;
  // A whole message from the connection with that id. The bytes behind the
  // pointer cover the message's size field, no more.
  virtual void HandleMessage(ObjectId sender, const ObjectMessage* message) = 0;
  virtual void OnNetworkEvent(const NetworkEvent& event) = 0;
};
