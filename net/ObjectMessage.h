#pragma once
// Object messages: how objects are created, updated and destroyed, locally or
// across the network. Every message starts with a 7-byte header; creation and
// state messages continue it with the sender's tick, the class id and the
// controller (16 bytes in all before any class data). All integers are
// little-endian.
//
// A message's length is its size field. Whoever hands a message to the world
// (the network layer for a peer's) guarantees that the bytes behind the
// pointer cover that size; the readers below never read past it.

#include <cstdint>
#include <cstring>

using ObjectId = uint32_t;

inline constexpr ObjectId kInvalidObjectId = 0xFFFFFFFFu;  // -1: none / not networked

#pragma pack(push, 1)
struct ObjectMessage {
  uint16_t m_Size;    // total size in bytes, header included
  uint32_t m_Target;  // target object id
  uint8_t m_Kind;     // one of ObjectMessageKind, or a class's own kind
};
#pragma pack(pop)
static_assert(sizeof(ObjectMessage) == 7, "the message header is 7 bytes on the wire");

// Message targets (a MessageTarget is otherwise a connection id).
using MessageTarget = int32_t;
inline constexpr MessageTarget kTargetAllPeers = -3;
inline constexpr MessageTarget kTargetUninitialised = -2;
inline constexpr MessageTarget kTargetLocal = -1;
inline constexpr MessageTarget kTargetEveryone = 0;  // every peer and the local world

enum ObjectMessageKind : uint8_t {
  kMsgCreateActive = 2,
  kMsgState = 3,  // creates the object inactive when no object has the target id
  kMsgDestroy = 8,
};

// Offsets of the common start of creation and state messages.
inline constexpr uint32_t kStateMsgTickOffset = 7;
inline constexpr uint32_t kStateMsgClassOffset = 11;
inline constexpr uint32_t kStateMsgControllerOffset = 12;
inline constexpr uint32_t kStateMsgHeaderSize = 16;

inline uint32_t MessageSize(const ObjectMessage* message) {
  return message != nullptr ? message->m_Size : 0;
}

// Reads an integer at an offset of a message; false (out untouched) when the
// message's size does not cover it.
inline bool ReadMessageU8(const ObjectMessage* message, uint32_t offset, uint8_t* out) {
  if (message == nullptr || offset + 1u > MessageSize(message)) return false;
  *out = reinterpret_cast<const uint8_t*>(message)[offset];
  return true;
}

inline bool ReadMessageU32(const ObjectMessage* message, uint32_t offset, uint32_t* out) {
  if (message == nullptr || offset + 4u > MessageSize(message)) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(message) + offset, 4);
  return true;
}

inline void WriteMessageU32(ObjectMessage* message, uint32_t offset, uint32_t value) {
  if (message == nullptr || offset + 4u > MessageSize(message)) return;
  std::memcpy(reinterpret_cast<uint8_t*>(message) + offset, &value, 4);
}
