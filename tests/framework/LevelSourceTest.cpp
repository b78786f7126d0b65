// A level's file is told by its extension alone: a settings file (a
// challenge or a scenario's settings) ends in ".ini", anything else is a
// savegame, and no name is no file.

#include <gtest/gtest.h>

#include "framework/world/LevelSource.h"

namespace {

TEST(LevelSource, TheKindComesFromTheExtension) {
  const struct {
    const char* name;
    LevelFileKind kind;
  } cases[] = {
      {"data/terrain/demo/tutorial.ini", LevelFileKind::kSettings},
      {"DATA\\CHALLENGES\\RIDGE.INI", LevelFileKind::kSettings},
      {"x.Ini", LevelFileKind::kSettings},
      {"x.ini.bak", LevelFileKind::kSavegame},
      {"levels/ini/foo.lvl", LevelFileKind::kSavegame},
      {"levels.ini/foo.vns", LevelFileKind::kSavegame},
      {"levels.ini\\foo", LevelFileKind::kSavegame},
      {"save.vns", LevelFileKind::kSavegame},
      {"ini", LevelFileKind::kSavegame},
      {"xini", LevelFileKind::kSavegame},
      {"", LevelFileKind::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LevelFileKindOf(c.name), c.kind) << c.name;
    const LevelSource source = LevelSource::Named(c.name, "argument");
    EXPECT_EQ(source.path, c.name);
    EXPECT_EQ(source.kind, c.kind) << c.name;
    EXPECT_EQ(source.argument, "argument");
  }
  EXPECT_EQ(LevelSource::Named(nullptr).kind, LevelFileKind::kNone);
  EXPECT_EQ(LevelSource::Named("a.ini").argument, "");
}

}  // namespace
