/*
 * Turns a PCM wave image in memory into sounds with buffers of their own. Load copies the header
 * and the samples out of the image, so the image is not needed for them afterwards.
 * CreateActiveSound first looks for a parked sound to reuse and otherwise has CreateBuffer make a
 * device buffer and copy the samples in; RefillBuffer writes the same samples into an existing
 * buffer again. CreateBuffer takes a null m_Data as nothing loaded, which is why FreeData clears
 * it together with the samples.
 */
#include "sound/WaveFile.h"

#include <algorithm>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "sound/ActiveSound.h"
#include "sound/SoundMan.h"

namespace {

// Built byte by byte, low byte first, so neither the alignment of p nor the byte order of the
// machine matters: 0x44, 0xAC gives 0xAC44, or 44100.
uint16_t U16(const uint8_t* p) {
  return uint16_t(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Copies the samples into the whole buffer (both lock regions).
bool Fill(plat::audio::Buffer* buffer, const uint8_t* samples, uint32_t size) {
  void* first = nullptr;
  void* second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (plat::audio::Failed(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes))) {
    DebugPrintf("Lock failed");
    return false;
  }
  // The lock may hand out the buffer in two pieces. With 1000 bytes and a first piece of 600, head
  // is 600 and the second piece takes the other 400, from sample byte 600 on.
  const uint32_t head = std::min(firstBytes, size);
  if (head > 0) std::memcpy(first, samples, head);
  if (second != nullptr) std::memcpy(second, samples + head, std::min(secondBytes, size - head));
  // The samples are already copied here, so a failed unlock is only logged and the fill still
  // counts as done.
  if (plat::audio::Failed(buffer->Unlock(first, firstBytes, second, secondBytes)))
    DebugPrintf("Unlock failed");
  return true;
}

}  // namespace

CWaveFile::~CWaveFile() {
  FreeData();
}

void CWaveFile::FreeData() {
  m_Samples.reset();
  m_Data = nullptr;
}

bool CWaveFile::Load(const void* image, uint32_t size) {
  FreeData();
  m_DataSize = 0;
  if (image == nullptr || size < kWaveHeaderSize) return false;
  const auto* bytes = static_cast<const uint8_t*>(image);
  std::memcpy(m_Header, bytes, kWaveHeaderSize);
  m_Format.formatTag = U16(m_Header + 20);
  m_Format.channels = U16(m_Header + 22);
  m_Format.samplesPerSec = U32(m_Header + 24);
  m_Format.avgBytesPerSec = U32(m_Header + 28);
  m_Format.blockAlign = U16(m_Header + 32);
  m_Format.bitsPerSample = U16(m_Header + 34);
  m_Format.extraSize = 0;
  // The header's size is believed only as far as the file goes.
  uint32_t dataSize = std::min(U32(m_Header + 40), size - kWaveHeaderSize);
  // A trailing part of a block is dropped: 1003 bytes with blocks of 4 become 1000. A zero block
  // size must skip this, as it would divide by zero.
  if (m_Format.blockAlign != 0) dataSize -= dataSize % m_Format.blockAlign;
  m_DataSize = dataSize;
  m_Samples = std::make_unique<uint8_t[]>(std::max<uint32_t>(dataSize, 1));
  if (dataSize > 0) std::memcpy(m_Samples.get(), bytes + kWaveHeaderSize, dataSize);
  return CSoundFile::Load(m_Samples.get(), size);
}

std::unique_ptr<plat::audio::Buffer> CWaveFile::CreateBuffer(ActiveSoundDesc& request, CSoundMan* manager) {
  if (m_Data == nullptr || manager == nullptr) return nullptr;
  // Zero asks for the file's own rate; it is written back into the request, so the sound made from
  // that request gets it too.
  if (request.m_Frequency == 0) request.m_Frequency = m_Format.samplesPerSec;
  plat::audio::BufferDesc desc;
  desc.bufferBytes = m_DataSize;
  desc.format = &m_Format;
  // Only a mono file gets a 3D buffer. A positional request for a stereo file falls through to the
  // plain buffer with volume and pan.
  if (request.m_Positional && m_Format.channels == 1 && !manager->GetNo3DBuffers()) {
    desc.flags = plat::audio::kCaps3D | plat::audio::kCapsVolume | plat::audio::kCapsLocSoftware |
                 plat::audio::kCapsMute3DAtMaxDistance;
    desc.algorithm = manager->GetPlain3DAlgorithm() ? plat::audio::Algorithm3D::NoVirtualization
                                                    : plat::audio::Algorithm3D::HrtfFull;
  } else {
    desc.flags = plat::audio::kCapsVolume | plat::audio::kCapsPan | plat::audio::kCapsLocSoftware;
  }
  if (request.m_FrequencyControl) desc.flags |= plat::audio::kCapsFrequency;
  std::unique_ptr<plat::audio::Buffer> buffer;
  plat::audio::Device* device = manager->GetAudioDevice();
  if (device == nullptr || plat::audio::Failed(device->CreateBuffer(desc, &buffer)) || buffer == nullptr) {
    DebugPrintf("Failed to create sound buffer.\n");
    return nullptr;
  }
  Fill(buffer.get(), m_Samples.get(), m_DataSize);
  return buffer;
}

std::unique_ptr<CActiveSound> CWaveFile::CreateActiveSound(ActiveSoundDesc& request, CSoundMan* manager) {
  if (CActiveSound* found = FindReusableInstance(request)) {
    // ForgetSound hands over the ownership of the parked sound. When it gives nothing back, the
    // code goes on and makes a fresh buffer.
    std::unique_ptr<CActiveSound> parked = manager != nullptr ? manager->ForgetSound(found) : nullptr;
    if (parked != nullptr) {
      if (request.m_Frequency == 0) request.m_Frequency = m_Format.samplesPerSec;
      parked->TakeRequest(request);
      return parked;
    }
  }
  std::unique_ptr<plat::audio::Buffer> buffer = CreateBuffer(request, manager);
  if (buffer == nullptr) return nullptr;
  request.m_Buffer = buffer.get();
  // The manager cannot be null here, because CreateBuffer has already answered null for that case.
  manager->ModifySound(request, false);
  auto sound = std::make_unique<CActiveSound>(request, std::move(buffer));
  // The buffer is the sound's: the caller's request does not keep it.
  request.m_Buffer = nullptr;
  AddInstance(sound.get());
  return sound;
}

bool CWaveFile::RefillBuffer(CActiveSound* sound) {
  if (sound == nullptr || sound->m_Desc.m_Buffer == nullptr) return false;
  return Fill(sound->m_Desc.m_Buffer, m_Samples.get(), m_DataSize);
}

void CWaveFile::Unload() {
  FreeData();
  CSoundFile::Unload();
}
