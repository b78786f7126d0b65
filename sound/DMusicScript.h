#pragma once
// The game's music: a script of named routines (sound/MusicScriptParser.h)
// that is an active sound of its own. It sits in the sound manager's table
// under a handle, holds no buffer, follows its category's volume through its
// "volume" variable and the "DM_volume" routine, and plays the routines'
// streamed Ogg files (category 1, from the music folder) itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/ActiveSound.h"
#include "sound/MusicScriptParser.h"

class CSoundMan;
class COggFile;
class CVorbisActiveSound;

class CDMusicScript : public CActiveSound {
 public:
  CDMusicScript();
  ~CDMusicScript() override;

  // Loads the script at path (as given, or by its name in the manager's music
  // folder). False without a manager that has a sound device, for a missing
  // file or for a text that does not parse (each logged).
  bool LoadScript(const char* path, CSoundMan* manager);
  // Linear 0..1: sets "volume" to its level in hundredths of a decibel and
  // calls "DM_volume".
  void SetVolume(float volume);
  void SetVariable(const wchar_t* name, long value);
  // Runs a routine's steps; a routine the script lacks does nothing.
  void CallRoutine(const char* name);
  void CallRoutineW(const wchar_t* name);
  // The value of a variable, false when the script has none of that name.
  bool GetVariable(const char* name, long* value) const;
  float GetCurrentVolume() const { return m_CurrentVolume; }

  // Once per sound-manager update: fades move on, streams take the volume,
  // hand-overs at loop points are noted and ended streams go.
  void Update();
  // The streams the script plays now.
  size_t GetStreamCount() const { return m_Streams.size(); }
  const CVorbisActiveSound* GetStreamSound(size_t index) const {
    return index < m_Streams.size() ? m_Streams[index].sound.get() : nullptr;
  }
  // The file a stream plays ("" when none).
  const char* GetStreamFile(size_t index) const;
  // The intensity of the looping stream that carries the intensities, -1
  // when none.
  int32_t GetIntensity() const;

  void Pause() override {}
  void Resume() override {}
  void Play() override {}
  bool IsPaused() const override { return false; }
  // Calls "DM_stop_everything"; the script stays loaded.
  void Stop() override;
  // Releases the script.
  void Release() override;
  bool IsPlaying() override { return m_Loaded; }
  bool IsTerminated() override { return !m_Loaded; }
  bool Restart(float) override { return true; }
  bool IsBufferLost() override { return false; }
  bool Restore() override { return true; }

 private:
  struct Stream {
    std::unique_ptr<CVorbisActiveSound> sound;
    COggFile* file = nullptr;
    int32_t intensity = -1;
    bool loop = false;
    // Hundredths of a decibel below the volume, and the fade on the way.
    float level = 0.0f;
    float fadeFrom = 0.0f;
    float fadeTo = 0.0f;
    float fadeSeconds = 0.0f;
    float fadeElapsed = 0.0f;
    bool fading = false;
    // A file waiting for this stream's next loop point.
    COggFile* nextFile = nullptr;
    int32_t nextIntensity = -1;
    bool nextLoop = false;
    bool hasNext = false;
    uint32_t switches = 0;
    int32_t appliedVolume = 1;
  };

  void RunStep(const MusicScriptStep& step);
  void PlayStep(const MusicScriptStep& step);
  COggFile* FindFile(const std::string& name);
  std::unique_ptr<CVorbisActiveSound> StartStream(COggFile* file, bool loop);
  void ApplyVolume(Stream& stream);
  void StopStreams();
  int32_t* Variable(const std::string& name);

  CSoundMan* m_Manager = nullptr;
  bool m_Loaded = false;
  MusicScriptData m_Script;
  std::wstring m_VolumeRoutine = L"DM_volume";
  std::wstring m_VolumeVariable = L"volume";
  float m_CurrentVolume = 1.0f;
  std::string m_Folder;
  // The files the routines played, each mapped once and kept while the
  // script is loaded; the streams go before them.
  std::vector<std::pair<std::string, std::unique_ptr<COggFile>>> m_Files;
  std::vector<Stream> m_Streams;
  // The clock at the last update (or the load).
  uint32_t m_LastUpdateMs = 0;
};

// A heap copy of text, each byte widened to one wide character (the game's
// texts are Latin-1).
std::unique_ptr<wchar_t[]> ToWideString(const char* text);

// The sound manager's current music when it is a script; null otherwise.
CDMusicScript* GetCurrentMusicScript();
