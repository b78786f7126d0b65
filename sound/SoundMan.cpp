/*
 * Owns the playing sounds in a table keyed by handle, and beside it a list of parked sounds kept
 * for reuse. Play makes a sound from a file in the resource table, enters it and starts it; Tick
 * then updates the listener and walks the table, refreshing sounds or taking them out.
 * EraseActiveSound stops a sound and may park it, while DestroyActiveSound deletes it. Music
 * scripts share the table, and m_CurrentMusic holds the current one's handle or -1. Init must open
 * the device before Play or Prepare can make a sound.
 */
#include "sound/SoundMan.h"

#include <algorithm>
#include <filesystem>

#include "core/diag/DebugLog.h"
#include "core/diag/Profiler.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/GameSettings.h"
#include "platform/rand/Rand.h"
#include "sound/DMusicScript.h"
#include "sound/SoundFile.h"

namespace {

CSoundMan* g_SoundMan = nullptr;
constexpr uint32_t kSoundProfileMask = 0x4000;
// Room for the usual number of sounds, so that a tick that parks a finished
// one does not allocate.
constexpr size_t kTableRoom = 100;
constexpr size_t kParkedRoom = 64;

bool IsSoundResource(uint32_t type) {
  return type == kResourceWav || type == kResourceOgg;
}

}  // namespace

CSoundMan* GetSoundMan() {
  return g_SoundMan;
}

CSoundMan::CSoundMan() {
  m_ActiveSounds.reserve(kTableRoom);
  m_Parked.reserve(kParkedRoom);
}

CSoundMan::~CSoundMan() {
  // Done first, so that code run while the sounds go gets null from GetSoundMan and does not reach
  // into a manager that is being destroyed.
  if (g_SoundMan == this) g_SoundMan = nullptr;
  // Normally stopped already; what is left goes before the device.
  m_ActiveSounds.clear();
  m_Parked.clear();
  ReleaseInterfaces();
}

void CSoundMan::ReleaseInterfaces() {
  // The listener was created by the device, so it goes first.
  m_ListenerInterface.reset();
  m_Device.reset();
}

// False only when no device opens; the volumes and the music folder are set even then. An unusable
// working directory is logged and leaves the folder as it was.
bool CSoundMan::Init(CResourceTable* resources, plat::window::HWND, const CGameSettings* settings) {
  m_Resources = resources;
  SetVolumes(settings);
  if (settings != nullptr) m_Plain3DAlgorithm = settings->GetAudio().m_Plain3DSound != 0;

  // Music scripts are found in the install's music folder.
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  if (error || current.native().size() > 260) {
    DebugPrintf("CSoundMan::Init - Could not specify DirectMusic search path.");
  } else {
    m_MusicFolder = current.string() + "/data/sounds/music";
    DebugPrintf("CSoundMan::Init - Setting DirectMusic search directory to: %s\n", m_MusicFolder.c_str());
  }

  m_Device = plat::audio::OpenDevice();
  if (m_Device == nullptr) return false;
  // A device without a listener is accepted, which is why each use of m_ListenerInterface checks
  // for null.
  if (plat::audio::Failed(m_Device->CreateListener(&m_ListenerInterface))) m_ListenerInterface.reset();
  // The first manager to open a device becomes the shared one; a later one does not replace it.
  if (g_SoundMan == nullptr) g_SoundMan = this;
  return true;
}

void CSoundMan::SetVolumes(const CGameSettings* settings) {
  if (settings == nullptr) return;
  const CAudioSettingsData& audio = settings->GetAudio();
  SetCategoryVolume(0, audio.m_Volume1);
  SetCategoryVolume(1, audio.m_Volume2);
  SetCategoryVolume(2, audio.m_Volume3);
}

void CSoundMan::SetCategoryVolume(uint32_t category, float volume) {
  // 1.5 is stored as 1 and -0.2 as 0.
  if (category >= kSoundCategoryCount) return;
  // NaN counts as silence.
  m_CategoryVolume[category] = volume >= 0.0f ? std::min(volume, 1.0f) : 0.0f;
}

float CSoundMan::GetCategoryVolume(uint32_t category) const {
  return category < kSoundCategoryCount ? m_CategoryVolume[category] : 0.0f;
}

void CSoundMan::SetDopplerFactor(float factor, bool deferred) {
  if (m_ListenerInterface == nullptr) return;
  // Held to 0 to 10, so 12 becomes 10. A deferred change waits for the next commit.
  factor = factor < 0.0f ? 0.0f : factor > 10.0f ? 10.0f : factor;
  m_ListenerInterface->SetDopplerFactor(
      factor, deferred ? plat::audio::Apply::Deferred : plat::audio::Apply::Immediate);
}

// The listener and the sounds are both updated with deferred settings, and the single commit at
// the end applies them together. UpdateSounds(true) therefore leaves the commit to this method.
void CSoundMan::Tick(float, const CCamera* camera, double gameTime) {
  CProfiler& profiler = GetProfiler();
  profiler.BeginSection("SoundMan_Tick", kSoundProfileMask);
  UpdateListener(camera, gameTime, true);
  UpdateSounds(true);
  if (m_ListenerInterface != nullptr) {
    profiler.BeginSection("SoundManCommitSettings", kSoundProfileMask);
    m_ListenerInterface->CommitDeferredSettings();
    profiler.EndSection("SoundManCommitSettings", kSoundProfileMask);
  }
  profiler.EndSection("SoundMan_Tick", kSoundProfileMask);
}

SoundHandle CSoundMan::Play(SoundId id, ActiveSoundDesc& request, int32_t variant) {
  if (m_Device == nullptr || id == -1) return -1;
  // A silent category gets no sound at all, so raising its volume later does not bring this one
  // in.
  if (GetCategoryVolume(request.m_Category) == 0.0f) return -1;
  // Squared lengths spare a square root: with a maximum distance of 50, a sound 60 away gives 2500
  // < 3600 and is refused. Persistent loops pass, because UpdateSound starts them once they are in
  // range.
  if (request.m_Positional && !request.m_PersistentLoop) {
    const float d2 = (request.GetPosition() - m_Listener.position).LengthSquared();
    const float max = request.m_3D.maxDistance;
    if (max * max < d2) return -1;
  }
  request.m_SoundId = id;
  request.m_Variant = variant;
  std::unique_ptr<CActiveSound> made = CreateActiveSound(request);
  if (made == nullptr) return -1;
  // Taken before the table becomes the owner, since made is null after the move.
  CActiveSound* sound = made.get();
  const SoundHandle handle = AddActiveSound(std::move(made));
  // The settings go onto the sound before it starts, so its first moments do not play with old
  // ones.
  ModifySound(sound->m_Desc, false);
  sound->Play();
  sound->m_Desc.m_ChangeMask = kSoundChangeAll;
  ModifySound(sound->m_Desc, true);
  // Marked again after the call, so the next update goes over every setting whatever ModifySound
  // did to the mask.
  sound->m_Desc.m_ChangeMask = kSoundChangeAll;
  return handle;
}

SoundHandle CSoundMan::PlaySound(SoundId id, uint32_t category, bool loop, float volume, int32_t variant) {
  ActiveSoundDesc request(nullptr, nullptr, false, kDefaultSoundMaxDistance, 0, 1.0f, 0, false, false);
  // The fields are filled after Reset so that it cannot undo them.
  request.Reset();
  request.m_Category = category;
  request.m_Loop = loop;
  request.m_Volume = volume;
  return Play(id, request, variant);
}

// Makes one sound of each variant ahead of time and parks it. When one variant fails the result is
// false, but those made before it stay parked. ParkSound does not keep a sound without an owner,
// though it still counts as prepared. An id with no variants gives false.
bool CSoundMan::Prepare(SoundId id, uint32_t category) {
  if (m_Device == nullptr || m_Resources == nullptr || id == -1) return false;
  const uint32_t count = m_Resources->GetCount(id);
  for (uint32_t variant = 0; variant < count; ++variant) {
    ActiveSoundDesc request(nullptr, nullptr, false, kDefaultSoundMaxDistance, 0, 1.0f, 0, false, false);
    request.Reset();
    request.m_Category = category;
    request.m_SoundId = id;
    request.m_Variant = int32_t(variant);
    std::unique_ptr<CActiveSound> made = CreateActiveSound(request);
    if (made == nullptr) return false;
    ParkSound(std::move(made));
  }
  return count > 0;
}

SoundHandle CSoundMan::PlayMusicScript(const char* path, uint32_t category, bool asCurrentMusic) {
  const bool current = asCurrentMusic && category == kMusicCategory;
  // The old music goes before the new script is loaded, so a script that fails to load leaves no
  // current music.
  if (current && m_CurrentMusic != -1) {
    auto it = m_ActiveSounds.find(m_CurrentMusic);
    if (it != m_ActiveSounds.end()) EraseActiveSound(it);
  }
  auto script = std::make_unique<CDMusicScript>();
  if (!script->LoadScript(path, this)) return -1;
  // SetVolume runs the script's "DM_volume" routine, so it is called only for a real change. A new
  // script starts at 1.0: a category at 0.5 and an own volume of 1 give 0.5, and the call is made.
  const float volume = GetCategoryVolume(category) * script->m_Desc.m_Volume;
  if (volume != script->GetCurrentVolume()) script->SetVolume(volume);
  script->m_Desc.m_Category = category;
  const SoundHandle handle = AddActiveSound(std::move(script));
  if (current) m_CurrentMusic = handle;
  return handle;
}

std::unique_ptr<CActiveSound> CSoundMan::CreateActiveSound(ActiveSoundDesc& request) {
  if (m_Resources == nullptr) return nullptr;
  const uint32_t count = m_Resources->GetCount(request.m_SoundId);
  if (count == 0) return nullptr;
  int32_t variant = request.m_Variant;
  // -1 picks a variant at random: a draw of 7 among 3 variants gives 7 % 3 = 1. The cast to
  // unsigned comes before the remainder, so a negative draw could not give a negative index. Any
  // other number outside the array is refused, not wrapped.
  if (variant == -1) {
    variant = int32_t(uint32_t(plat::rand::Rand()) % count);
  } else if (variant < 0 || uint32_t(variant) >= count) {
    return nullptr;
  }
  // Written back so that the request names the variant really chosen.
  request.m_Variant = variant;
  void** files = m_Resources->GetArray(request.m_SoundId);
  auto* file = files != nullptr ? static_cast<CSoundFile*>(files[variant]) : nullptr;
  if (file == nullptr) return nullptr;
  return file->CreateActiveSound(request, this);
}

SoundHandle CSoundMan::AddActiveSound(std::unique_ptr<CActiveSound> sound) {
  // The counter wraps without a check: four billion sounds are not played.
  const auto handle = static_cast<SoundHandle>(m_NextHandle);
  sound->m_Handle = handle;
  m_ActiveSounds[handle] = std::move(sound);
  ++m_NextHandle;
  return handle;
}

CActiveSound* CSoundMan::GetActiveSound(SoundHandle handle) {
  auto it = m_ActiveSounds.find(handle);
  return it != m_ActiveSounds.end() ? it->second.get() : nullptr;
}

bool CSoundMan::IsSoundActive(SoundHandle handle) {
  CActiveSound* sound = GetActiveSound(handle);
  return sound != nullptr && sound->IsActive();
}

// Several sounds may share an id; the first in the table's order is returned, and the others are
// not seen by callers.
CActiveSound* CSoundMan::FindActiveSoundById(SoundId id) {
  for (auto& [handle, sound] : m_ActiveSounds) {
    if (sound != nullptr && sound->m_Desc.m_SoundId == id) return sound.get();
  }
  return nullptr;
}

void CSoundMan::StopSound(SoundHandle handle) {
  auto it = m_ActiveSounds.find(handle);
  if (it != m_ActiveSounds.end()) EraseActiveSound(it);
}

void CSoundMan::UpdateSounds(bool deferred) {
  CProfiler& profiler = GetProfiler();
  profiler.BeginSection("SoundMan_UpdateSounds", kSoundProfileMask);
  for (auto it = m_ActiveSounds.begin(); it != m_ActiveSounds.end();) {
    // Taken before the update, which may erase the current entry.
    auto next = std::next(it);
    CActiveSound* sound = it->second.get();
    // True means that the sound is still in the table and may be used. After false the pointer may
    // dangle, so nothing below touches it.
    if (UpdateSound(it)) {
      ModifySound(sound->m_Desc, true);
      // The flag marks a script, which makes the cast valid. Its volume is the category's times
      // its own, compared first so that "DM_volume" does not run on every update.
      if ((sound->m_Flags & kActiveSoundMusic) != 0) {
        auto* script = static_cast<CDMusicScript*>(sound);
        const float volume = GetCategoryVolume(sound->m_Desc.m_Category) * sound->m_Desc.m_Volume;
        if (volume != script->GetCurrentVolume()) script->SetVolume(volume);
        script->Update();
      }
    }
    it = next;
  }
  if (!deferred && m_ListenerInterface != nullptr) m_ListenerInterface->CommitDeferredSettings();
  profiler.EndSection("SoundMan_UpdateSounds", kSoundProfileMask);
}

// Decides whether an entry stays, and returns true when its settings should be refreshed. False
// does not always mean that it is gone: a persistent loop out of range stays in the table, silent.
bool CSoundMan::UpdateSound(Table::iterator entry) {
  CActiveSound* sound = entry->second.get();
  if (sound == nullptr) {
    m_ActiveSounds.erase(entry);
    return false;
  }
  const ActiveSoundDesc& request = sound->m_Desc;
  const bool persistent = request.m_Loop && request.m_PersistentLoop;
  const bool playing = sound->IsPlaying();
  if (persistent && !playing) {
    const float max = request.m_3D.maxDistance;
    // With a maximum distance of 100 and the sound 120 from m_PreviousPosition, 10000 < 14400 and
    // the loop waits for a later update.
    if (max * max < (request.GetPosition() - m_PreviousPosition).LengthSquared()) return false;
    if (sound->IsBufferLost() && !sound->Restore()) {
      DebugPrintf("Uh oh, tried to restore a persistant sound, but it failed.\n");
      EraseActiveSound(entry);
      return false;
    }
    sound->Play();
    return true;
  }
  if (!persistent && !playing) {
    EraseActiveSound(entry);
    return false;
  }
  if (sound->IsBufferLost()) {
    if (!sound->Restore()) {
      // Destroyed, not erased, so that a sound whose buffer cannot be restored is not parked for
      // reuse.
      DestroyActiveSound(entry);
      return false;
    }
    // Restoring does not resume playback, so the sound is started again unless it was paused.
    if (!sound->IsPaused()) sound->Play();
  }
  if (sound->IsActive() || persistent) return true;
  EraseActiveSound(entry);
  return false;
}

// The sound is moved out and its entry removed before Stop runs, so code reached from Stop no
// longer finds it under its handle. The handle is compared with m_CurrentMusic first, because
// entry is invalid after the erase.
void CSoundMan::EraseActiveSound(Table::iterator entry) {
  std::unique_ptr<CActiveSound> sound = std::move(entry->second);
  if (entry->first == m_CurrentMusic) m_CurrentMusic = -1;
  m_ActiveSounds.erase(entry);
  if (sound == nullptr) return;
  sound->Stop();
  ParkSound(std::move(sound));
}

// Leaves the table in the same order as EraseActiveSound, but skips the parking: the sound is
// deleted on return.
void CSoundMan::DestroyActiveSound(Table::iterator entry) {
  std::unique_ptr<CActiveSound> sound = std::move(entry->second);
  if (entry->first == m_CurrentMusic) m_CurrentMusic = -1;
  m_ActiveSounds.erase(entry);
  if (sound != nullptr) sound->Stop();
}

// The sound must not be null. One that is not parked is deleted when the parameter goes at the end
// of the call.
void CSoundMan::ParkSound(std::unique_ptr<CActiveSound> sound) {
  // Only wave sounds can be played again; the rest go now.
  if (sound->m_Owner != nullptr) m_Parked.push_back(std::move(sound));
}

// Passes ownership to the caller, who deletes the sound by dropping the result; null means that
// the manager does not hold it. The pointer is moved out before the entry is erased, or the erase
// would delete the sound. A sound from the table is also stopped, and one from the parked list is
// not.
std::unique_ptr<CActiveSound> CSoundMan::ForgetSound(CActiveSound* sound) {
  for (auto it = m_Parked.begin(); it != m_Parked.end(); ++it) {
    if (it->get() == sound) {
      std::unique_ptr<CActiveSound> taken = std::move(*it);
      m_Parked.erase(it);
      return taken;
    }
  }
  for (auto it = m_ActiveSounds.begin(); it != m_ActiveSounds.end(); ++it) {
    if (it->second.get() == sound) {
      std::unique_ptr<CActiveSound> taken = std::move(it->second);
      if (it->first == m_CurrentMusic) m_CurrentMusic = -1;
      m_ActiveSounds.erase(it);
      taken->Stop();
      return taken;
    }
  }
  return nullptr;
}

bool CSoundMan::IsSoundParked(const CActiveSound* sound) const {
  return std::any_of(m_Parked.begin(), m_Parked.end(), [&](const auto& p) { return p.get() == sound; });
}

bool CSoundMan::IsPersistentResource(const CActiveSound& sound) const {
  return m_Resources != nullptr && m_Resources->IsPersistent(sound.m_Desc.m_SoundId);
}

void CSoundMan::ClearParkedSounds(bool keepPersistent) {
  // Without keepPersistent the condition holds for every sound and the list empties; with it,
  // sounds of persistent resources stay.
  std::erase_if(m_Parked,
                [&](const auto& sound) { return !(keepPersistent && IsPersistentResource(*sound)); });
}

void CSoundMan::StopActiveSounds(bool keepPersistent) {
  for (auto it = m_ActiveSounds.begin(); it != m_ActiveSounds.end();) {
    auto next = std::next(it);
    const CActiveSound* sound = it->second.get();
    // Scripts are loaded by path, not from the resource table, so their flag is what keeps them.
    // An empty entry counts as not persistent and is removed.
    const bool persistent =
        sound != nullptr && ((sound->m_Flags & kActiveSoundMusic) != 0 || IsPersistentResource(*sound));
    if (!(keepPersistent && persistent)) DestroyActiveSound(it);
    it = next;
  }
  ClearParkedSounds(keepPersistent);
}

// Only the table is walked; parked sounds of other categories stay parked.
void CSoundMan::StopSoundsExceptCategory1() {
  for (auto it = m_ActiveSounds.begin(); it != m_ActiveSounds.end();) {
    auto next = std::next(it);
    if (it->second == nullptr || it->second->m_Desc.m_Category != kMusicCategory) DestroyActiveSound(it);
    it = next;
  }
}

// Works from the users down to the data: first the sounds, then each file's Unload, then the
// table's record. In the other order a streamed sound could still read from a file already
// released.
void CSoundMan::StopAllSounds(bool keepPersistent) {
  StopActiveSounds(keepPersistent);
  ClearParkedSounds(keepPersistent);
  if (m_Resources == nullptr) return;
  const uint32_t records = m_Resources->GetNumRecords();
  for (uint32_t i = 0; i < records; ++i) {
    const auto index = static_cast<int32_t>(i);
    if (!IsSoundResource(m_Resources->GetType(index)) || !m_Resources->IsLoaded(index)) continue;
    // The same test spared the sounds of these resources above, so their files have to stay as
    // well.
    if (keepPersistent && m_Resources->IsPersistent(index)) continue;
    const uint32_t count = m_Resources->GetCount(index);
    void** files = m_Resources->GetArray(index);
    for (uint32_t v = 0; files != nullptr && v < count; ++v) {
      if (files[v] != nullptr) static_cast<CSoundFile*>(files[v])->Unload();
    }
    m_Resources->Unload(index);
  }
}

void CSoundMan::RefreshAllSounds() {
  for (auto& [handle, sound] : m_ActiveSounds) {
    plat::audio::Buffer* buffer = sound != nullptr ? sound->m_Desc.m_Buffer : nullptr;
    if (buffer == nullptr) continue;
    // Whatever the volume was before, at least two of these three calls change it. The buffer is
    // left at the minimum, so ModifySound has to bring the real level back. Scripts hold no buffer
    // and are passed over.
    buffer->SetVolume(plat::audio::kVolumeMin);
    buffer->SetVolume(plat::audio::kVolumeMin + 1);
    buffer->SetVolume(plat::audio::kVolumeMin);
    ModifySound(sound->m_Desc, true);
  }
  if (m_ListenerInterface != nullptr) m_ListenerInterface->CommitDeferredSettings();
}

// Plays in category 0 at full volume, with -1 for a random variant. Without a manager the result
// is 0; a play that is refused gives -1.
SoundHandle PlaySimpleSound(SoundId id, bool loop) {
  CSoundMan* manager = GetSoundMan();
  if (manager == nullptr) return 0;
  return manager->PlaySound(id, 0, loop, 1.0f, -1);
}

void StopSoundById(SoundId id) {
  CSoundMan* manager = GetSoundMan();
  CActiveSound* sound = manager != nullptr ? manager->FindActiveSoundById(id) : nullptr;
  // Stops the first match and leaves its entry in the table for the next update to deal with.
  if (sound != nullptr) sound->Stop();
}

bool IsSoundIdPlaying(SoundId id) {
  CSoundMan* manager = GetSoundMan();
  CActiveSound* sound = manager != nullptr ? manager->FindActiveSoundById(id) : nullptr;
  return sound != nullptr && sound->IsPlaying();
}

bool IsSoundIdLooping(SoundId id) {
  CSoundMan* manager = GetSoundMan();
  CActiveSound* sound = manager != nullptr ? manager->FindActiveSoundById(id) : nullptr;
  return sound != nullptr && sound->m_Desc.m_Loop;
}

// Maps a result code to a fixed text, which the caller must not free. A code that is not listed
// gets " No error found.", so that text does not prove success.
const char* DirectSoundErrorText(plat::audio::Result result) {
  switch (result) {
    case 0x00000000:
      return " The request completed successfully. \n";
    case 0x80004001:
      return " The function called is not supported at this time. \n";
    case 0x80004002:
      return " The requested COM interface is not available. \n";
    case 0x80004005:
      return " An undetermined error occurred inside the DirectSound subsystem. \n";
    case 0x80040110:
      return " The object does not support aggregation. \n";
    case 0x8007000E:
      return " The DirectSound subsystem could not allocate sufficient memory to complete the caller's "
             "request. \n";
    case 0x80070057:
      return " An invalid parameter was passed to the returning function. \n";
    case 0x8878000A:
      return " The request failed because resources, such as a priority level, were already in use by "
             "another "
             "caller. \n";
    case 0x8878001E:
      return " The buffer control (volume, pan, and so on) requested by the caller is not available. \n";
    case 0x88780032:
      return " This function is not valid for the current state of this object. \n";
    case 0x88780046:
      return " The caller does not have the priority level required for the function to succeed. \n";
    case 0x88780064:
      return " The specified wave format is not supported. \n";
    case 0x88780078:
      return " No sound driver is available for use. \n";
    case 0x88780082:
      return " The object is already initialized. \n";
    case 0x88780096:
      return " The buffer memory has been lost and must be restored. \n";
    case 0x887800A0:
      return " Another application has a higher priority level, preventing this call from succeeding \n";
    case 0x887800AA:
      return " The IDirectSound::Initialize method has not been called or has not been called successfully "
             "before other methods were called. \n";
    default:
      return " No error found.\n";
  }
}
