#pragma once
// The game's one sound manager. It plays sound effects named by their
// resource-table index, keeps every playing sound in a table under a handle,
// scales loudness by three volume categories (1 is music), places positional
// sounds through 3D buffers or a pan and distance law of its own on plain
// buffers, follows the camera with the listener once per tick, and parks
// finished wave sounds so that their buffers play again.
//
// The table and the parked list are main-thread only. Sounds and their
// buffers are freed on the thread that frees them through the standard
// allocator, which is safe across threads.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"
#include "platform/audio/Audio.h"
#include "platform/window/Window.h"
#include "sound/ActiveSound.h"
#include "sound/ActiveSoundDesc.h"

class CResourceTable;
class CGameSettings;
class CCamera;

inline constexpr uint32_t kMusicCategory = 1;
inline constexpr uint32_t kSoundCategoryCount = 3;

class CSoundMan {
 public:
  CSoundMan();
  // Deletes whatever sounds are left (their buffers cannot outlive the
  // device) and clears the process-wide pointer when it names this manager.
  ~CSoundMan();
  CSoundMan(const CSoundMan&) = delete;
  CSoundMan& operator=(const CSoundMan&) = delete;

  // Opens the sound device and the listener; false leaves the manager without
  // a device, and every play request is then refused.
  bool Init(CResourceTable* resources, plat::window::HWND window, const CGameSettings* settings);
  // The listener follows the camera; every sound is brought up to date and
  // the deferred settings are committed. frameTime is not used.
  void Tick(float frameTime, const CCamera* camera, double gameTime);
  void StopAllSounds(bool keepPersistent);
  // After the window gains or loses focus: every buffer's volume is written
  // anew.
  void RefreshAllSounds();

  // The three category volumes of the settings, each held to 0..1.
  void SetVolumes(const CGameSettings* settings);
  void SetCategoryVolume(uint32_t category, float volume);
  float GetCategoryVolume(uint32_t category) const;
  // From then on mono positional sounds play on plain buffers with pan.
  void SetNo3DBuffers(bool no3D) { m_No3DBuffers = no3D; }
  bool GetNo3DBuffers() const { return m_No3DBuffers; }
  void SetDopplerFactor(float factor, bool deferred);

  // The handle, or -1: no device, id -1, a silent category, a positional
  // request beyond its maximum distance (unless a persistent loop), no such
  // variant, or no buffer. The request receives the id, the variant and the
  // file's frequency for 0.
  SoundHandle Play(SoundId id, ActiveSoundDesc& request, int32_t variant);
  // A plain request with the defaults but category, loop and volume.
  SoundHandle PlaySound(SoundId id, uint32_t category, bool loop, float volume, int32_t variant);
  // Makes a stopped instance of each variant of a wave sound and parks it,
  // as a plain play in the category would make it, so that the first plays
  // read and create nothing. False when the sound cannot be made.
  bool Prepare(SoundId id, uint32_t category);
  // Loads a music script and enters it in the table; with asCurrentMusic and
  // category 1 it replaces the current music. -1 when it does not load.
  SoundHandle PlayMusicScript(const char* path, uint32_t category, bool asCurrentMusic);
  // "<current folder>/data/sounds/music", where scripts and their files are
  // found; empty before Init.
  const std::string& GetMusicFolder() const { return m_MusicFolder; }

  // Null for a handle not in the table.
  CActiveSound* GetActiveSound(SoundHandle handle);
  bool IsSoundActive(SoundHandle handle);
  CActiveSound* FindActiveSoundById(SoundId id);
  // Stops and parks the sound; unknown handles and -1 do nothing.
  void StopSound(SoundHandle handle);
  void StopActiveSounds(bool keepPersistent);
  void StopSoundsExceptCategory1();

  // Brings a request's buffer in line with it: volume, frequency and the 3D
  // parameters or the pan.
  void ModifySound(ActiveSoundDesc& request, bool deferred);
  void UpdateListener(const CCamera* camera, double gameTime, bool deferred);

  // Takes a sound out of the parked list or the table (stopped) and hands it
  // over; null when this manager does not hold it.
  std::unique_ptr<CActiveSound> ForgetSound(CActiveSound* sound);
  bool IsSoundParked(const CActiveSound* sound) const;
  void ClearParkedSounds(bool keepPersistent);

  plat::audio::Device* GetAudioDevice() const { return m_Device.get(); }
  plat::audio::Listener* GetListener() const { return m_ListenerInterface.get(); }
  bool GetPlain3DAlgorithm() const { return m_Plain3DAlgorithm; }
  size_t GetNumSounds() const { return m_ActiveSounds.size(); }
  size_t GetNumParked() const { return m_Parked.size(); }
  const COrientation& GetListenerFrame() const { return m_Listener; }
  const C3DVector& GetListenerVelocity() const { return m_ListenerVelocity; }
  const C3DVector& GetPreviousPosition() const { return m_PreviousPosition; }
  // The animation triggers skip their refresh while this is set (always).
  bool IsTriggerRefreshOff() const { return m_TriggerRefreshOff; }

  // The music script playing as the current music, -1 none.
  SoundHandle m_CurrentMusic = -1;

 private:
  // The table's entries come from the manager's own pool: an entry freed by
  // a finished sound is the next play's, so playing allocates nothing once
  // the table has held as many sounds at a time.
  using Table = std::pmr::unordered_map<SoundHandle, std::unique_ptr<CActiveSound>>;

  std::unique_ptr<CActiveSound> CreateActiveSound(ActiveSoundDesc& request);
  SoundHandle AddActiveSound(std::unique_ptr<CActiveSound> sound);
  void UpdateSounds(bool deferred);
  bool UpdateSound(Table::iterator entry);
  void EraseActiveSound(Table::iterator entry);
  void DestroyActiveSound(Table::iterator entry);
  void ParkSound(std::unique_ptr<CActiveSound> sound);
  bool IsPersistentResource(const CActiveSound& sound) const;
  void ReleaseInterfaces();

  const CCamera* m_LastCamera = nullptr;
  float m_PanDistanceScale = 1.0f;
  COrientation m_Listener;
  C3DVector m_ListenerVelocity;
  C3DVector m_MeasuredVelocity;
  C3DVector m_PreviousPosition;
  double m_LastUpdateTime = 0.0;
  float m_MaxAccelerationSquared = 22000.0f;
  uint32_t m_NextHandle = 1;
  bool m_TriggerRefreshOff = true;
  bool m_No3DBuffers = false;
  float m_CategoryVolume[kSoundCategoryCount] = {1.0f, 1.0f, 1.0f};
  CResourceTable* m_Resources = nullptr;
  std::string m_MusicFolder;
  bool m_ListenerOrthographic = false;
  bool m_Plain3DAlgorithm = false;
  // The device first: the buffers of every sound below need it.
  std::unique_ptr<plat::audio::Device> m_Device;
  std::unique_ptr<plat::audio::Listener> m_ListenerInterface;
  std::pmr::unsynchronized_pool_resource m_TablePool;
  Table m_ActiveSounds{&m_TablePool};
  std::vector<std::unique_ptr<CActiveSound>> m_Parked;
};

// The manager that initialised first and still exists; null when none.
CSoundMan* GetSoundMan();

// Category 0, volume 1, a random variant; 0 without a manager.
SoundHandle PlaySimpleSound(SoundId id, bool loop);
// Stops (without erasing) the first sound of the id.
void StopSoundById(SoundId id);
bool IsSoundIdPlaying(SoundId id);
bool IsSoundIdLooping(SoundId id);

// A linear volume (0..1; more counts as 1) in hundredths of a decibel:
// 0 gives -10000, anything else 5000 (1 - (1 - v)^2) - 5000.
int32_t SoundVolumeCurve(float volume);
// The pan of a sideways ratio p (-1 left .. 1 right): +-2^n with n the whole
// part of 13 |p|, +-8192 beyond +-1.
int32_t SoundPanOfRatio(float ratio);
// The text of a sound device result code.
const char* DirectSoundErrorText(plat::audio::Result result);
