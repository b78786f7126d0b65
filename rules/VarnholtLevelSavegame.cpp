// Savegames: the structures standing in a level on top of its scenario,
// with the challenge and scenario they belong to. Savegames are outside
// bytes: every read is checked and the first short one ends the load.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "rules/VarnholtLevel.h"
#include "units/VNStructure.h"

namespace {

constexpr uint8_t kSavegameVersion = 1;

bool Read(std::FILE* file, void* out, size_t size) {
  return size == 0 || std::fread(out, 1, size, file) == size;
}

bool Write(std::FILE* file, const void* data, size_t size) {
  return size == 0 || std::fwrite(data, 1, size, file) == size;
}

long BytesLeft(std::FILE* file) {
  const long at = std::ftell(file);
  if (at < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  if (std::fseek(file, at, SEEK_SET) != 0 || end < at) return 0;
  return end - at;
}

// A u32 length and that many bytes; a length beyond the bytes left is a
// damaged file, never an allocation.
bool ReadString(std::FILE* file, std::string& out) {
  uint32_t length = 0;
  if (!Read(file, &length, 4)) return false;
  if (long(length) > BytesLeft(file) || length > 0x7FFFFFFFu) return false;
  out.resize(length);
  return Read(file, out.data(), length);
}

bool WriteString(std::FILE* file, const std::string& text) {
  const uint32_t length = uint32_t(text.size());
  return Write(file, &length, 4) && Write(file, text.data(), length);
}

}  // namespace

std::string GetGroundCacheName(const std::string& savegame) {
  // Only the last path component's extension is replaced: a dot in a folder
  // name must not move the cache out of the savegame's folder.
  const size_t slash = savegame.find_last_of("/\\");
  const size_t dot = savegame.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return savegame + ".map";
  return savegame.substr(0, dot + 1) + "map";
}

SavegameFile OpenSavegame(const char* path) {
  if (path == nullptr) return nullptr;
  plat::fs::File file;
  if (!file.Open(path, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) return nullptr;
  // The stream gets a descriptor of its own: the structures read through
  // stdio, and the platform file closes its descriptor when it goes.
  const int descriptor = ::dup(file.Descriptor());
  if (descriptor < 0) return nullptr;
  SavegameFile stream(::fdopen(descriptor, "rb"));
  if (stream == nullptr) ::close(descriptor);
  return stream;
}

bool ReadSavegameChallenge(const char* path, std::string& challenge) {
  SavegameFile file = OpenSavegame(path);
  if (file == nullptr) return false;
  uint8_t version = 0;
  return Read(file.get(), &version, 1) && ReadString(file.get(), challenge);
}

bool CVarnholtLevel::SerializeSavegame(std::FILE* file, const char* path, bool writing, bool withScenario) {
  if (file == nullptr) return false;
  if (writing) {
    uint32_t count = 0;
    for (uint32_t id : m_Structures) count += GetStructure(id) != nullptr ? 1 : 0;
    if (!(Write(file, &kSavegameVersion, 1) && WriteString(file, m_ChallengeFile) &&
          WriteString(file, GetScenarioFile()) && Write(file, &count, 4)))
      return false;
    for (uint32_t id : m_Structures) {
      CVNStructure* structure = GetStructure(id);
      if (structure != nullptr && !structure->Serialize(file, true)) return false;
    }
    return true;
  }

  uint8_t version = 0;
  std::string challenge, scenario;
  if (!(Read(file, &version, 1) && ReadString(file, challenge) && ReadString(file, scenario))) return false;
  if (version != kSavegameVersion) {
    DebugPrintf("CVarnholtLevel: savegame '%s' is of version %u; this game reads version %u.\n",
                path != nullptr ? path : "", unsigned(version), unsigned(kSavegameVersion));
    return false;
  }
  const std::string groundCache = GetGroundCacheName(path != nullptr ? path : "");
  if (withScenario) {
    m_ChallengeFile = challenge;
    SetScenarioFile(scenario);
    if (scenario.empty()) return false;
    // The reader reports a file that cannot be opened.
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(scenario.c_str(), bytes)) return false;
    std::string text(bytes.begin(), bytes.end());
    text.resize(std::char_traits<char>::length(text.c_str()));
    if (plat::fs::Exists(groundCache)) {
      // The saved ground cache is used as it is, not rebuilt.
      text = "\nKeepGroundCacheCurrent = false\nProceduralGroundCache = \"" + groundCache + "\"\n" + text;
    }
    LoadFromText(text, nullptr, true);
  }

  uint32_t count = 0;
  if (!Read(file, &count, 4)) return false;
  CGameWorld* world = GetGameWorld();
  for (uint32_t i = 0; i < count; ++i) {
    std::unique_ptr<CVNStructure> structure(NewStructure());
    const char* leftOut = nullptr;
    const bool read = structure->ReadSaved(file, &leftOut);
    // A record that placed the structure put it in the world, which owns it
    // from then on; one left out made nothing.
    if (world != nullptr && world->FindObject(structure->GetId()) == structure.get()) {
      (void)structure.release();
    } else {
      // Never in the world: its end must not take a placed structure's id
      // (the default id may be one) out of the level's lists.
      structure->SetId(kNoObjectId);
      if (read && leftOut != nullptr) {
        DebugPrintf("CVarnholtLevel: savegame '%s': structure %u of %u %s; it is left out.\n",
                    path != nullptr ? path : "", unsigned(i + 1), unsigned(count), leftOut);
      }
    }
    if (!read) return false;
  }
  return true;
}

bool CVarnholtLevel::WriteSavegame(const char* path) {
  if (path == nullptr) return false;
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) return false;
  const bool written = SerializeSavegame(memory, path, true, false);
  std::fclose(memory);
  std::unique_ptr<char, decltype(&std::free)> bytes(buffer, &std::free);
  return written && ReplaceFileContents(path, bytes.get(), uint32_t(size));
}
