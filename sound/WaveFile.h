#pragma once
// A ".wav" sound: a canonical PCM wave file read at fixed offsets (the format
// block at 20, the data size at 40, the samples from 44), kept in memory and
// copied whole into a static buffer per playing sound. Finished sounds stay
// parked with their buffers for the next request of the same kind.

#include <cstdint>
#include <memory>

#include "platform/audio/Audio.h"
#include "sound/SoundFile.h"

inline constexpr uint32_t kWaveHeaderSize = 44;

class CWaveFile : public CSoundFile {
 public:
  CWaveFile() = default;
  ~CWaveFile() override;

  // The whole file in memory. False for an image shorter than the header;
  // the data size is held to the bytes after the header and cut to whole
  // sample blocks.
  bool Load(const void* image, uint32_t size) override;
  std::unique_ptr<CActiveSound> CreateActiveSound(ActiveSoundDesc& request, CSoundMan* manager) override;
  bool RefillBuffer(CActiveSound* sound) override;
  void Unload() override;

  // A buffer of the request's kind filled with the samples; null on failure.
  std::unique_ptr<plat::audio::Buffer> CreateBuffer(ActiveSoundDesc& request, CSoundMan* manager);

  const plat::audio::WaveFormat& GetFormat() const { return m_Format; }
  uint32_t GetDataSize() const { return m_DataSize; }

 private:
  void FreeData();

  uint8_t m_Header[kWaveHeaderSize] = {};
  plat::audio::WaveFormat m_Format;
  uint32_t m_DataSize = 0;
  std::unique_ptr<uint8_t[]> m_Samples;
};
