#pragma once
// The music as the game rules steer it: a script of named routines (calm
// sets, intensity sets and a fade) that the sound manager plays. The sound
// manager plays no scripts yet, so none is current unless one is set.

class CMusicScript {
 public:
  virtual ~CMusicScript() = default;
  virtual void CallRoutine(const char* name) = 0;
};

// The music script that is playing, null when the music is not a script.
CMusicScript* GetMusicScript();
void SetMusicScript(CMusicScript* script);
