// Music script texts: any bytes up to a NUL are parsed, and what parses
// holds only what the steps may hold.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sound/MusicScriptParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MusicScriptData script;
  std::string error;
  if (!ParseMusicScript(text.c_str(), &script, &error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const MusicScriptRoutine& routine : script.routines) {
    for (const MusicScriptStep& step : routine.steps) {
      if (step.kind == MusicScriptStep::Play && (step.name.empty() || step.intensity < -1)) std::abort();
      if (step.kind == MusicScriptStep::Fade &&
          (step.value < -10000 || step.value > 0 || step.seconds < 0.0f))
        std::abort();
    }
  }
  return 0;
}
