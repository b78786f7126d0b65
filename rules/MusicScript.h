#pragma once
// The music as the game rules and the screens above them steer it: the sound
// manager's current music script, null when no script is the current music.

#include "sound/DMusicScript.h"

using CMusicScript = CDMusicScript;

inline CMusicScript* GetMusicScript() {
  return GetCurrentMusicScript();
}
