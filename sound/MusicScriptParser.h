#pragma once
// The music scripts' text: a file of the game's own that names number
// variables and routines of steps, read with the common tokenizer ("//"
// comments run to the end of the line):
//
//   variable volume 0
//   routine DM_music_menu
//     play "menu.ogg" loop intensity 0
//   end
//
// Steps: play "FILE" [loop] [intensity N] starts a streamed Ogg from the
// music folder (a looping stream of another intensity gives way to it at its
// next loop point); fade SECONDS LEVEL moves every playing stream to LEVEL
// (hundredths of a decibel below the volume) over SECONDS, and streams that
// reach silence stop; stop ends every stream at once; set NAME VALUE sets a
// declared variable.

#include <cstdint>
#include <string>
#include <vector>

struct MusicScriptStep {
  enum Kind : uint8_t { Play, Fade, Stop, Set };
  Kind kind = Stop;
  // Play: the file; Set: the variable.
  std::string name;
  bool loop = false;
  // -1: none.
  int32_t intensity = -1;
  float seconds = 0.0f;
  // Fade: the level; Set: the value.
  int32_t value = 0;
};

struct MusicScriptRoutine {
  std::string name;
  std::vector<MusicScriptStep> steps;
};

struct MusicScriptData {
  std::vector<std::pair<std::string, int32_t>> variables;
  std::vector<MusicScriptRoutine> routines;
};

// False on the first error, described with its line in error.
bool ParseMusicScript(const char* text, MusicScriptData* script, std::string* error);
