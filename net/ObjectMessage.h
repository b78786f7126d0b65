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

// The session manager is object 1 in every world.
inline constexpr ObjectId kSessionManagerId = 1;

// Messages to the session manager.
enum SessionMessageKind : uint8_t {
  kMsgJoinRefused = 1,    // 9: u16 reason (0 full, 1 wrong password, 2 not accepting)
  kMsgText = 12,          // 12 + text + NUL: u32 destination, u8 kind, text
  kMsgJoinRequest = 14,   // 79: u32 team index, u32 rate, char[32] name, char[32] password
  kMsgYourPlayerId = 15,  // 11: u32 player id
  kMsgSessionRunning = 19,
  kMsgSessionPaused = 20,
  kMsgSessionWaiting = 21,
  kMsgGameEnded = 22,   // 23: u32 0, u32 states of teams 0, 1 and 2
  kMsgGameInfo = 23,    // 11 + n: u32 n, n bytes
  kMsgSwitchTeam = 24,  // 16: u32 player, u32 team, u8 announce
  kMsgSessionOver = 25,
};

// Messages to a player.
enum PlayerMessageKind : uint8_t {
  kMsgAvatarRefused = 1,   // 9: u16 reason (0 cannot add, 3 no start position)
  kMsgViewUpdate = 5,      // 23: u32 tick, 3 x f32 camera position
  kMsgAvatarRequest = 14,  // 15: u32 class id, u32 definition
  kMsgNewAvatar = 15,      // 11: u32 avatar id
  kMsgSwitchAvatar = 16,   // 11: u32 object id
  kMsgPlayerNoEffect = 17,
  kMsgPlayerReady = 18,
};

// Messages to a team.
enum TeamMessageKind : uint8_t {
  kMsgTeamDefeated = 9,
  kMsgTeamVictory = 10,
};

inline constexpr uint32_t kPlayerStateSize = 52;
inline constexpr uint32_t kTeamStateHeaderSize = 80;
inline constexpr uint32_t kJoinRequestSize = 79;
inline constexpr uint32_t kNameSize = 32;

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

inline bool ReadMessageU16(const ObjectMessage* message, uint32_t offset, uint16_t* out) {
  if (message == nullptr || offset + 2u > MessageSize(message)) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(message) + offset, 2);
  return true;
}

inline bool ReadMessageF32(const ObjectMessage* message, uint32_t offset, float* out) {
  if (message == nullptr || offset + 4u > MessageSize(message)) return false;
  std::memcpy(out, reinterpret_cast<const uint8_t*>(message) + offset, 4);
  return true;
}

// Copies a text field of the message (a fixed field of fieldSize bytes, or
// the rest of the message when fieldSize is 0) into out of outSize bytes. The
// copy always ends with a NUL inside out, however the field ends.
inline bool ReadMessageString(const ObjectMessage* message, uint32_t offset, uint32_t fieldSize, char* out,
                              uint32_t outSize) {
  if (outSize == 0) return false;
  out[0] = '\0';
  uint32_t size = MessageSize(message);
  if (message == nullptr || offset > size || (fieldSize != 0 && offset + fieldSize > size)) return false;
  uint32_t available = fieldSize != 0 ? fieldSize : size - offset;
  const char* text = reinterpret_cast<const char*>(message) + offset;
  uint32_t length = 0;
  while (length < available && length + 1 < outSize && text[length] != '\0') ++length;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

inline void WriteMessageU8(ObjectMessage* message, uint32_t offset, uint8_t value) {
  if (message == nullptr || offset + 1u > MessageSize(message)) return;
  reinterpret_cast<uint8_t*>(message)[offset] = value;
}

inline void WriteMessageU16(ObjectMessage* message, uint32_t offset, uint16_t value) {
  if (message == nullptr || offset + 2u > MessageSize(message)) return;
  std::memcpy(reinterpret_cast<uint8_t*>(message) + offset, &value, 2);
}

inline void WriteMessageF32(ObjectMessage* message, uint32_t offset, float value) {
  if (message == nullptr || offset + 4u > MessageSize(message)) return;
  std::memcpy(reinterpret_cast<uint8_t*>(message) + offset, &value, 4);
}

inline void WriteMessageBytes(ObjectMessage* message, uint32_t offset, const void* bytes, uint32_t count) {
  if (message == nullptr || offset + count > MessageSize(message) || count == 0) return;
  std::memcpy(reinterpret_cast<uint8_t*>(message) + offset, bytes, count);
}

inline void WriteMessageU32(ObjectMessage* message, uint32_t offset, uint32_t value) {
  if (message == nullptr || offset + 4u > MessageSize(message)) return;
  std::memcpy(reinterpret_cast<uint8_t*>(message) + offset, &value, 4);
}
