/*
 * Builds the record a level is opened from, turning null strings into empty ones and telling the
 * file's kind from its name without opening the file.
 */
#include "framework/world/LevelSource.h"

LevelFileKind LevelFileKindOf(std::string_view name) {
  if (name.empty()) return LevelFileKind::kNone;
  const size_t slash = name.find_last_of("/\\");
  const std::string_view file = slash == std::string_view::npos ? name : name.substr(slash + 1);
  constexpr std::string_view kSettingsExtension = ".ini";
  // A part shorter than four characters cannot end in ".ini", and without this check the
  // subtraction below would wrap around.
  if (file.size() < kSettingsExtension.size()) return LevelFileKind::kSavegame;
  const std::string_view end = file.substr(file.size() - kSettingsExtension.size());
  for (size_t i = 0; i < end.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? char(end[i] - 'A' + 'a') : end[i];
    if (c != kSettingsExtension[i]) return LevelFileKind::kSavegame;
  }
  return LevelFileKind::kSettings;
}

LevelSource LevelSource::Named(const char* name, const char* argument) {
  LevelSource source;
  source.path = name != nullptr ? name : "";
  // The kind is read from the stored path because name may be null.
  source.kind = LevelFileKindOf(source.path);
  source.argument = argument != nullptr ? argument : "";
  return source;
}
