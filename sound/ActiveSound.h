#pragma once
// One playing (or parked) sound: its own buffer and its own copy of the play
// request. Wave sounds belong to the file that made them, which may hand a
// finished one out again.

#include <cstdint>
#include <memory>

#include "platform/audio/Audio.h"
#include "sound/ActiveSoundDesc.h"

class CSoundFile;

// Flag bits.
inline constexpr uint16_t kActiveSoundFlag = 1;
inline constexpr uint16_t kActiveSoundMusic = 4;

class CActiveSound {
 public:
  // Takes the buffer; the request's buffer field names it.
  CActiveSound(const ActiveSoundDesc& request, std::unique_ptr<plat::audio::Buffer> buffer);
  // As Release.
  virtual ~CActiveSound();
  CActiveSound(const CActiveSound&) = delete;
  CActiveSound& operator=(const CActiveSound&) = delete;

  virtual void Pause();
  virtual void Resume();
  virtual bool IsPaused() const { return m_Desc.m_Paused; }
  // From the start.
  virtual void Play();
  virtual void Stop();
  // Stops, frees the buffer and leaves the owning file.
  virtual void Release();
  virtual bool IsPlaying() { return HasStatus(plat::audio::kStatusPlaying); }
  // Playing or paused.
  virtual bool IsActive() { return IsPlaying() || IsPaused(); }
  virtual bool IsTerminated() { return HasStatus(plat::audio::kStatusTerminated); }
  virtual bool Restart(float startSeconds);
  virtual bool IsBufferLost() { return HasStatus(plat::audio::kStatusBufferLost); }
  // The buffer's memory back and its contents written again by the owner.
  virtual bool Restore();

  // Whether the sound plays through a 3D buffer.
  bool Is3D() const { return m_Desc.m_Buffer != nullptr && m_Desc.m_Buffer->Get3D() != nullptr; }
  // Puts a request's settings in place of this sound's, keeping its buffer.
  void TakeRequest(const ActiveSoundDesc& request);

  ActiveSoundDesc m_Desc;
  CSoundFile* m_Owner = nullptr;
  SoundHandle m_Handle = -1;
  uint16_t m_Flags = kActiveSoundFlag;

 private:
  bool HasStatus(uint32_t bit);
  std::unique_ptr<plat::audio::Buffer> m_BufferObject;
};
