#pragma once
// What a level is opened from: the file the player chose (or a peer named),
// with its kind told once by the file's extension, and the load argument.
// The screen that makes the choice builds it; the world, the level and the
// network state carry it down unchanged.

#include <string>
#include <string_view>

enum class LevelFileKind {
  // No file: an empty level.
  kNone,
  // A settings file (".ini"): a challenge, which names its scenario, or a
  // scenario's settings themselves.
  kSettings,
  // Any other file: a savegame, which names its challenge and scenario.
  kSavegame,
};

// The kind by the last part of the name alone: ".ini" in any letter case at
// its end is a settings file ("x.ini.bak" and "levels.ini/a.vns" are not).
LevelFileKind LevelFileKindOf(std::string_view name);

struct LevelSource {
  std::string path;
  LevelFileKind kind = LevelFileKind::kNone;
  std::string argument;

  // The record for a file name (null for none) and a load argument.
  static LevelSource Named(const char* name, const char* argument = nullptr);
};
