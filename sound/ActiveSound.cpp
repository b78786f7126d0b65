/*
 * Drives one device buffer through play, pause, resume and release, with m_Desc holding the
 * settings for each start. m_BufferObject owns the buffer and m_Desc.m_Buffer is a plain pointer
 * to the same object, so the two must change together. Once Release has cleared them, the methods
 * here do nothing or return false.
 */
#include "sound/ActiveSound.h"

#include "core/diag/DebugLog.h"
#include "sound/SoundFile.h"
#include "sound/SoundMan.h"

CActiveSound::CActiveSound(const ActiveSoundDesc& request, std::unique_ptr<plat::audio::Buffer> buffer)
    : m_Desc(request), m_BufferObject(std::move(buffer)) {
  // The copied request may name another buffer, so the field is set again after the copy.
  m_Desc.m_Buffer = m_BufferObject.get();
}

CActiveSound::~CActiveSound() {
  CActiveSound::Release();
}

bool CActiveSound::HasStatus(uint32_t bit) {
  uint32_t status = 0;
  if (m_Desc.m_Buffer == nullptr || plat::audio::Failed(m_Desc.m_Buffer->GetStatus(&status))) return false;
  return (status & bit) != 0;
}

void CActiveSound::Pause() {
  if (m_Desc.m_Buffer == nullptr || m_Desc.m_Paused) return;
  m_Desc.m_Paused = true;
  m_Desc.m_Buffer->Stop();
}

// Unlike Play, this does not move the position back to 0, so the sound goes on from where Pause
// stopped it.
void CActiveSound::Resume() {
  if (m_Desc.m_Buffer == nullptr || !m_Desc.m_Paused) return;
  m_Desc.m_Paused = false;
  uint32_t flags = m_Desc.m_Loop ? plat::audio::kPlayLooping : 0;
  if (m_Desc.m_Positional)
    flags |= plat::audio::kPlayTerminateByDistance | plat::audio::kPlayTerminateByPriority;
  m_Desc.m_Buffer->Play(m_Desc.m_Priority, flags);
}

void CActiveSound::Play() {
  if (m_Desc.m_Buffer == nullptr) return;
  m_Desc.m_Buffer->SetCurrentPosition(0);
  const plat::audio::Result result =
      m_Desc.m_Buffer->Play(m_Desc.m_Priority, m_Desc.m_Loop ? plat::audio::kPlayLooping : 0);
  if (plat::audio::Failed(result)) DebugPrintf("Soundman Error in Play: %s", DirectSoundErrorText(result));
}

void CActiveSound::Stop() {
  if (m_Desc.m_Buffer != nullptr) m_Desc.m_Buffer->Stop();
}

void CActiveSound::Release() {
  if (m_Desc.m_Buffer != nullptr) {
    const plat::audio::Result result = m_Desc.m_Buffer->Stop();
    if (plat::audio::Failed(result)) DebugPrintf("SoundMan Error in Stop: %s", DirectSoundErrorText(result));
  }
  m_BufferObject.reset();
  m_Desc.m_Buffer = nullptr;
  if (m_Owner != nullptr) {
    CSoundFile* owner = m_Owner;
    // Cleared before the call, so a Release entered again from RemoveInstance finds no owner and
    // does not call it twice.
    m_Owner = nullptr;
    owner->RemoveInstance(this);
  }
}

bool CActiveSound::Restart(float) {
  return false;
}

bool CActiveSound::Restore() {
  // The memory must be back before the owner can write the samples into it.
  if (m_Desc.m_Buffer == nullptr || plat::audio::Failed(m_Desc.m_Buffer->Restore())) return false;
  return m_Owner != nullptr && m_Owner->RefillBuffer(this);
}

void CActiveSound::TakeRequest(const ActiveSoundDesc& request) {
  // The assignment overwrites every field, so the own buffer pointer is saved and put back;
  // otherwise m_Desc would name the request's buffer.
  plat::audio::Buffer* buffer = m_Desc.m_Buffer;
  m_Desc = request;
  m_Desc.m_Buffer = buffer;
}
