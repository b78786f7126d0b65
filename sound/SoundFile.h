#pragma once
// One loaded variant of a sound resource, which makes the playing sounds of
// its kind and keeps a list of those still alive (they belong to the sound
// manager; the list does not own them).

#include <cstdint>
#include <list>
#include <memory>

#include "sound/ActiveSoundDesc.h"

class CActiveSound;
class CSoundMan;

class CSoundFile {
 public:
  CSoundFile() = default;
  // Flushes the instances.
  virtual ~CSoundFile();
  CSoundFile(const CSoundFile&) = delete;
  CSoundFile& operator=(const CSoundFile&) = delete;

  // Appends the sound and makes this file its owner.
  virtual void AddInstance(CActiveSound* sound);
  // Deletes every instance, taking each from the manager first.
  virtual void FlushCache();
  virtual const void* GetData() const { return m_Data; }
  // Keeps the source; false when it is null.
  virtual bool Load(const void* source, uint32_t size);
  // Null in the base.
  virtual std::unique_ptr<CActiveSound> CreateActiveSound(ActiveSoundDesc& request, CSoundMan* manager);
  // Forgets the data and flushes the instances.
  virtual void Unload();
  // False in the base.
  virtual bool RefillBuffer(CActiveSound* sound);
  // False when the sound is not an instance.
  virtual bool RemoveInstance(CActiveSound* sound);
  // A parked instance of the request's buffer kind, restored when its buffer
  // was lost; null when none.
  virtual CActiveSound* FindReusableInstance(const ActiveSoundDesc& request);

  const std::list<CActiveSound*>& GetInstances() const { return m_Instances; }

 protected:
  const void* m_Data = nullptr;
  std::list<CActiveSound*> m_Instances;
};
