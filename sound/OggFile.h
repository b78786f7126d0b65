#pragma once
// An ".ogg" sound. Streamed playback is not built yet: the file is found and
// named, and a play request for it answers no sound.

#include <memory>
#include <string>

#include "sound/SoundFile.h"

class COggFile : public CSoundFile {
 public:
  COggFile() = default;
  ~COggFile() override = default;

  // The path of the file (the resource table passes the path and 0).
  bool Load(const void* path, uint32_t size) override;
  std::unique_ptr<CActiveSound> CreateActiveSound(ActiveSoundDesc& request, CSoundMan* manager) override;
  // Streamed sounds are never kept for reuse.
  void AddInstance(CActiveSound*) override {}

  const std::string& GetPath() const { return m_Path; }

 private:
  std::string m_Path;
};
