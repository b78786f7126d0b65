// The level as a replicated object. Its state message, after the common
// prefix (tick, class 2, controller):
//   16: u16 length n of the settings file's name (1 to 259)
//   18: u16 length m of the load argument (0 to 259)
//   20: the name's n bytes, then the argument's m bytes (no terminators)
// A client makes the level from it and loads the named file itself, so the
// name must be a settings file (".ini") at a relative path that exists
// there and, with every link followed, still lies inside the install folder.

#include <cstring>
#include <string>
#include <string_view>

#include "core/diag/DebugLog.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"

namespace {

constexpr uint32_t kLevelNameLengthOffset = 16;
constexpr uint32_t kLevelArgumentLengthOffset = 18;
constexpr uint32_t kLevelTextOffset = 20;
constexpr uint32_t kLevelTextLimit = 259;

// A name a peer gives may not leave the install folder: no absolute path, no
// drive, no parent-folder element.
bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool Refuse(const char* why, ObjectId id) {
  DebugPrintf("CGameLevel: refusing the level's state for Object ID %d: %s\n", static_cast<int>(id), why);
  return false;
}

}  // namespace

ObjectMessage* CGameLevel::GetStateMessage(bool) {
  const std::string& name = m_Source.path;
  const std::string& argument = m_Source.argument;
  if (name.empty() || name.size() > kLevelTextLimit || argument.size() > kLevelTextLimit)
    return nullptr;
  const uint32_t size = kLevelTextOffset + uint32_t(name.size() + argument.size());
  ObjectMessage* message = BeginStateMessage(size, static_cast<uint8_t>(kClassLevel));
  if (message == nullptr) return nullptr;
  WriteMessageU16(message, kLevelNameLengthOffset, static_cast<uint16_t>(name.size()));
  WriteMessageU16(message, kLevelArgumentLengthOffset, static_cast<uint16_t>(argument.size()));
  WriteMessageBytes(message, kLevelTextOffset, name.data(), uint32_t(name.size()));
  WriteMessageBytes(message, kLevelTextOffset + uint32_t(name.size()), argument.data(),
                    uint32_t(argument.size()));
  return message;
}

bool CGameLevel::HandleMessage(ObjectId, const ObjectMessage* message) {
  if (message == nullptr) return false;
  const ObjectId id = message->m_Target;
  if (message->m_Kind != kMsgCreateActive && message->m_Kind != kMsgState) return false;
  const uint32_t size = MessageSize(message);
  uint8_t classId = 0;
  uint16_t nameLength = 0;
  uint16_t argumentLength = 0;
  if (!ReadMessageU8(message, kStateMsgClassOffset, &classId) ||
      !ReadMessageU16(message, kLevelNameLengthOffset, &nameLength) ||
      !ReadMessageU16(message, kLevelArgumentLengthOffset, &argumentLength))
    return Refuse("the message is too short", id);
  if (classId != kClassLevel) return Refuse("not a level's state", id);
  if (nameLength == 0 || nameLength > kLevelTextLimit || argumentLength > kLevelTextLimit)
    return Refuse("a name or argument length out of range", id);
  if (uint32_t(kLevelTextOffset) + nameLength + argumentLength != size)
    return Refuse("the lengths do not match the message's size", id);
  const char* text = reinterpret_cast<const char*>(message) + kLevelTextOffset;
  const std::string name(text, nameLength);
  const std::string argument(text + nameLength, argumentLength);
  if (name.find('\0') != std::string::npos || argument.find('\0') != std::string::npos)
    return Refuse("a name with a zero byte", id);
  if (!IsSafeRelativePath(name)) return Refuse("a name outside the install folder", id);
  // The text alone proves nothing: a link inside the install folder may lead
  // out of it. The name counts by where it really leads, and the level opens
  // that real path, never the name again.
  std::string inside;
  const plat::fs::PathPlace place = plat::fs::ConfinePath(name, &inside);
  if (!m_Source.path.empty()) {
    // A loaded level stays what it is.
    if (argument == m_Source.argument &&
        (name == m_Source.path || (place == plat::fs::PathPlace::kInside && inside == m_Source.path)))
      return true;
    return Refuse("a loaded level names another file", id);
  }
  if (place == plat::fs::PathPlace::kOutside) return Refuse("a name outside the install folder", id);
  // Levels load from settings (and challenge) files, never from anything
  // else a peer could name, whatever name leads to them.
  if (LevelFileKindOf(name) != LevelFileKind::kSettings) return Refuse("not a settings file", id);
  if (place == plat::fs::PathPlace::kMissing) return Refuse("no such settings file here", id);
  LevelSource source = LevelSource::Named(inside.c_str(), argument.c_str());
  if (source.kind != LevelFileKind::kSettings || plat::fs::IsDirectory(inside))
    return Refuse("not a settings file", id);
  SetSource(source);
  return true;
}
