/*
 * Maps an Ogg Vorbis file into memory and makes sounds that stream from the mapped bytes. Load
 * maps the file and has ReadVorbisFormat find its buffer format; CreateActiveSound makes a silent
 * buffer of that format, gives it to a CVorbisActiveSound and starts the stream. The stream is
 * handed a pointer into the mapping, which Unload leaves in place.
 */
#include "sound/OggFile.h"

#include <cstring>
#include <limits>

#include "core/diag/DebugLog.h"
#include "sound/SoundMan.h"
#include "sound/VorbisActiveSound.h"
#include "sound/VorbisMemoryReader.h"

bool ReadVorbisFormat(const uint8_t* data, uint32_t length, plat::audio::WaveFormat* format) {
  if (data == nullptr || format == nullptr) return false;
  VorbisMemoryReader reader{data, length, 0, nullptr};
  OggVorbis_File decoder;
  if (ov_open_callbacks(&reader, &decoder, nullptr, 0, VorbisMemoryCallbacks()) != 0) return false;
  const vorbis_info* info = ov_info(&decoder, -1);
  bool good = info != nullptr && (info->channels == 1 || info->channels == 2) && info->rate >= 100 &&
              info->rate <= 100000;
  // The format is written only for an accepted stream. Stereo at 44100 gives a block of 2 * 2 = 4
  // bytes and 176400 bytes a second.
  if (good) {
    format->formatTag = plat::audio::kFormatPcm;
    format->channels = uint16_t(info->channels);
    format->samplesPerSec = uint32_t(info->rate);
    format->bitsPerSample = 16;
    format->blockAlign = uint16_t(2 * info->channels);
    format->avgBytesPerSec = format->samplesPerSec * format->blockAlign;
    format->extraSize = 0;
  }
  // Needed for a refused stream as well, because the decoder did open; it also has to come before
  // the reader on the stack goes.
  ov_clear(&decoder);
  return good;
}

bool COggFile::Load(const void* path, uint32_t) {
  // On a second load the base's pointer into the old mapping is dropped before that mapping goes.
  if (m_Mapping.Data() != nullptr) CSoundFile::Unload();
  m_Path = path != nullptr ? static_cast<const char*>(path) : "";
  m_Mapping.Unmap();
  m_Format = {};
  // GetFileSize cuts the size to 32 bits, so a larger file is refused here: 4 GiB exactly would
  // read as 0.
  if (!m_Mapping.Map(m_Path) || m_Mapping.Size() > std::numeric_limits<uint32_t>::max()) {
    m_Mapping.Unmap();
    DebugPrintf("COggFile: could not map %s\n", m_Path.c_str());
    return false;
  }
  if (!ReadVorbisFormat(m_Mapping.Data(), GetFileSize(), &m_Format)) {
    m_Format = {};
    DebugPrintf("COggFile: %s is not an Ogg Vorbis stream of one or two channels\n", m_Path.c_str());
    return false;
  }
  return CSoundFile::Load(m_Mapping.Data(), 0);
}

std::unique_ptr<CActiveSound> COggFile::CreateActiveSound(ActiveSoundDesc& request, CSoundMan* manager) {
  plat::audio::BufferDesc desc;
  desc.bufferBytes = kVorbisBufferSize;
  desc.format = &m_Format;
  desc.flags = plat::audio::kCapsCurrentPosition2 | plat::audio::kCapsPositionNotify |
               plat::audio::kCapsVolume | plat::audio::kCapsLocSoftware;
  if (request.m_Category != kMusicCategory) desc.flags |= plat::audio::kCapsPan;
  if (request.m_FrequencyControl) desc.flags |= plat::audio::kCapsFrequency;
  // A frequency of 0 asks for the file's own rate, which is written back into the caller's
  // request.
  if (request.m_Frequency == 0) request.m_Frequency = m_Format.samplesPerSec;
  std::unique_ptr<plat::audio::Buffer> buffer;
  plat::audio::Device* device = manager != nullptr ? manager->GetAudioDevice() : nullptr;
  if (device == nullptr || GetView() == nullptr || plat::audio::Failed(device->CreateBuffer(desc, &buffer)) ||
      buffer == nullptr) {
    DebugPrintf("Failed to create sound buffer\n");
    return nullptr;
  }
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (plat::audio::Failed(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes))) {
    DebugPrintf("Lock failed");
  } else {
    // Silence first, so no leftover memory is heard before the stream writes. The lock may return
    // the range in two pieces; a failed lock is logged and the sound is still made.
    std::memset(first, 0, firstBytes);
    if (second != nullptr) std::memset(second, 0, secondBytes);
    if (plat::audio::Failed(buffer->Unlock(first, firstBytes, second, secondBytes)))
      DebugPrintf("Unlock failed");
  }
  // The request must name the buffer before ModifySound and the sound's constructor use it.
  request.m_Buffer = buffer.get();
  manager->ModifySound(request, false);
  auto sound = std::make_unique<CVorbisActiveSound>(request, std::move(buffer));
  // The buffer is the sound's: the caller's request does not keep it.
  request.m_Buffer = nullptr;
  sound->StartStream(GetView(), GetFileSize());
  return sound;
}

// Only a CVorbisActiveSound can be refilled; null or another kind gives false. True means that the
// refill was requested.
bool COggFile::RefillBuffer(CActiveSound* sound) {
  auto* streamed = dynamic_cast<CVorbisActiveSound*>(sound);
  if (streamed == nullptr) return false;
  streamed->RequestRefill();
  return true;
}
