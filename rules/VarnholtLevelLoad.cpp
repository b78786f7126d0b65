// The game level's own load, as far as it stands before the game rules do:
// the scenario file is the level's settings text; the level keeps its path and
// loads from its text. Fire, path grid and the game's layers come with the
// game-rules issues.

#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "rules/VarnholtLevel.h"

bool CVarnholtLevel::Load(const char* scenario, const char* argument, bool showLoadScreen) {
  std::string path = scenario != nullptr ? scenario : "";
  uint32_t size = 0;
  uint8_t* bytes = path.empty() ? nullptr : ReadFileRange(path.c_str(), &size, 0);
  if (bytes == nullptr) {
    if (!path.empty()) ReportLoadError(path.c_str());
    return CGameLevel::Load("", argument, showLoadScreen);
  }
  std::string text(reinterpret_cast<const char*>(bytes), size);
  ReleaseFileBuffer(bytes);
  // The text ends at its first NUL, as every reader of it expects.
  text.resize(std::char_traits<char>::length(text.c_str()));
  SetScenarioFile(path);
  return CGameLevel::Load(text.c_str(), argument, showLoadScreen);
}
