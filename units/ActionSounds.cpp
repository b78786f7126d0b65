/*
 * Resolves a sound name to one file, registers it and plays it. PlayActionSound checks the world
 * and its managers first, so a call without them uses up no random number.
 */
#include "units/ActionSounds.h"

#include <algorithm>

#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "platform/rand/Rand.h"
#include "sound/SoundMan.h"

std::string PickSoundVariant(const std::string& path) {
  if (path.find_first_of("*?") == std::string::npos) return path;
  std::vector<plat::fs::FindData> found = plat::fs::FindFiles(path);
  // A folder can match the pattern too, but cannot be played.
  found.erase(std::remove_if(found.begin(), found.end(), [](const auto& entry) { return entry.isDirectory; }),
              found.end());
  if (found.empty()) return std::string();
  // Listing order depends on the folder: sorted, a seed replays the same.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // With three matches a draw of 7 picks index 1, the second name.
  const size_t pick = size_t(plat::rand::Rand()) % found.size();
  // Matches are joined to the pattern's folder: "sfx/cry*.wav" matching "cry2.wav" gives
  // "sfx/cry2.wav".
  const size_t slash = path.find_last_of('/');
  return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + found[pick].name;
}

bool PlayActionSound(const char* path) {
  CGameWorld* world = GetGameWorld();
  if (path == nullptr || world == nullptr || world->GetSoundMan() == nullptr ||
      world->GetResourceTable() == nullptr)
    return false;
  const std::string file = PickSoundVariant(path);
  if (file.empty()) return false;
  const int32_t index = world->GetResourceTable()->Register(file.c_str());
  if (index < 0) return false;
  ActiveSoundDesc request;
  request.m_Volume = 1.0f;
  world->GetSoundMan()->Play(index, request, -1);
  return true;
}
