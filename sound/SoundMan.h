#pragma once
// The sound manager. Until sound is built it plays nothing; it counts its
// ticks so the world's post-tick can be seen working, and keeps a table of
// the sounds it was asked to play (with their requests) so that the game's
// sound logic can run and be checked without a device.

#include <cstdint>
#include <map>

#include "core/math/3DVector.h"
#include "sound/ActiveSoundDesc.h"

#include "platform/window/Window.h"

class CResourceTable;
class CGameSettings;
class CCamera;

class CSoundMan {
 public:
  CSoundMan() = default;
  ~CSoundMan() = default;
  bool Init(CResourceTable* resources, plat::window::HWND window, CGameSettings* settings);
  void Tick(float seconds, CCamera* listener, double totalGameTime);
  void StopAllSounds(bool keepPersistent);
  void RefreshAllSounds() {}

  // A handle for the sound, or -1: an invalid id, a category whose volume is
  // 0, or a positional sound farther from the listener than its maximum
  // distance. The variant index (-1 random) is not used yet.
  int32_t Play(int32_t soundId, const ActiveSoundDesc& request, int32_t variant);
  // Handles that name no sound are ignored.
  void StopSound(int32_t handle);
  CActiveSound* GetActiveSound(int32_t handle);
  // Applies the playing sound's changed request.
  void ModifySound(ActiveSoundDesc& request, bool apply3D, bool applyVolume);
  size_t GetNumSounds() const { return m_Sounds.size(); }
  // Settings the game world makes at start-up; kept until sound is built.
  void SetDopplerFactor(float factor, bool deferred) {
    m_DopplerFactor = factor;
    (void)deferred;
  }
  void SetPlainBuffers(bool plain) { m_PlainBuffers = plain; }

  float m_DopplerFactor = 1.0f;
  bool m_PlainBuffers = false;
  bool m_StartupFlag = false;
  // Per-frame volume scales, set back to 1 after every tick.
  float m_FrameVolumeScalars[2] = {1.0f, 1.0f};

  C3DVector m_ListenerPosition;
  float m_CategoryVolumes[3] = {1.0f, 1.0f, 1.0f};
  std::map<int32_t, CActiveSound> m_Sounds;
  int32_t m_NextHandle = 0;
  uint32_t m_PlayCount = 0;
  uint32_t m_ModifyCount = 0;
  uint32_t m_TickCount = 0;
  uint32_t m_StopCount = 0;
};
