/*
 * Tracks the sounds made from one sound file and deletes them when the file's data goes. The
 * manager owns the sounds, so deletion goes through its ForgetSound, and a listed sound is offered
 * again only while the manager has it parked.
 */
#include "sound/SoundFile.h"

#include <memory>

#include "core/diag/DebugLog.h"
#include "sound/ActiveSound.h"
#include "sound/SoundMan.h"

namespace {

// Takes a sound from the manager that holds it and deletes it. A sound held
// by no manager of this process is only let go: its holder deletes it.
void DeleteInstance(CActiveSound* sound) {
  sound->m_Owner = nullptr;
  CSoundMan* manager = GetSoundMan();
  // The returned owner is discarded, which deletes the sound right here.
  if (manager != nullptr) manager->ForgetSound(sound);
}

}  // namespace

CSoundFile::~CSoundFile() {
  CSoundFile::FlushCache();
}

void CSoundFile::AddInstance(CActiveSound* sound) {
  if (sound == nullptr) return;
  m_Instances.push_back(sound);
  sound->m_Owner = this;
}

void CSoundFile::FlushCache() {
  // The list is emptied before any sound is deleted, so a RemoveInstance call during a deletion
  // cannot disturb the loop.
  std::list<CActiveSound*> instances;
  instances.swap(m_Instances);
  for (CActiveSound* sound : instances) DeleteInstance(sound);
}

bool CSoundFile::Load(const void* source, uint32_t) {
  m_Data = source;
  return source != nullptr;
}

std::unique_ptr<CActiveSound> CSoundFile::CreateActiveSound(ActiveSoundDesc&, CSoundMan*) {
  return nullptr;
}

void CSoundFile::Unload() {
  m_Data = nullptr;
  CSoundFile::FlushCache();
}

bool CSoundFile::RefillBuffer(CActiveSound*) {
  return false;
}

bool CSoundFile::RemoveInstance(CActiveSound* sound) {
  for (auto it = m_Instances.begin(); it != m_Instances.end(); ++it) {
    if (*it == sound) {
      m_Instances.erase(it);
      return true;
    }
  }
  return false;
}

CActiveSound* CSoundFile::FindReusableInstance(const ActiveSoundDesc& request) {
  CSoundMan* manager = GetSoundMan();
  if (manager == nullptr) return nullptr;
  for (auto it = m_Instances.begin(); it != m_Instances.end();) {
    CActiveSound* sound = *it;
    if (!sound->m_Desc.HasSameBufferKind(request) || sound->IsActive() || !manager->IsSoundParked(sound)) {
      ++it;
      continue;
    }
    // Restore is tried only for a lost buffer; a sound that fails it is dropped and the search
    // goes on.
    if (!sound->IsBufferLost() || sound->Restore()) return sound;
    DebugPrintf("Found cached item that we couldn't restore, ");
    DebugPrintf("nuking sound.\n");
    // Erased before the deletion, so the iterator does not depend on what the deletion does to the
    // list.
    it = m_Instances.erase(it);
    DeleteInstance(sound);
  }
  return nullptr;
}
