#pragma once
// An ".ogg" sound: the file is mapped, never read or decoded whole, and every
// play streams it through a small buffer of its own (CVorbisActiveSound).
// Streamed sounds are never kept for reuse.

#include <memory>
#include <string>

#include "platform/audio/Audio.h"
#include "platform/fs/FileMapping.h"
#include "sound/SoundFile.h"

class COggFile : public CSoundFile {
 public:
  COggFile() = default;
  ~COggFile() override = default;

  // The path of the file (the resource table passes the path and 0). Maps
  // it and reads the stream's channels and rate; false (and no sound later)
  // for a file that does not map or is not Ogg Vorbis of one or two channels.
  bool Load(const void* path, uint32_t size) override;
  std::unique_ptr<CActiveSound> CreateActiveSound(ActiveSoundDesc& request, CSoundMan* manager) override;
  void AddInstance(CActiveSound*) override {}
  // The mapping stays until the file object goes.
  void Unload() override { CSoundFile::Unload(); }
  // The stream fills its buffer again from its start time.
  bool RefillBuffer(CActiveSound* sound) override;

  const std::string& GetPath() const { return m_Path; }
  const uint8_t* GetView() const { return m_Mapping.Data(); }
  uint32_t GetFileSize() const { return uint32_t(m_Mapping.Size()); }
  // Channels 0 when the file is not playable.
  const plat::audio::WaveFormat& GetFormat() const { return m_Format; }

 private:
  std::string m_Path;
  plat::fs::FileMapping m_Mapping;
  plat::audio::WaveFormat m_Format;
};

// The buffer format of 16-bit samples of an Ogg Vorbis stream in memory;
// false (format untouched) when the bytes do not open as one of one or two
// channels.
bool ReadVorbisFormat(const uint8_t* data, uint32_t length, plat::audio::WaveFormat* format);
