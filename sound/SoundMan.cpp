#include "sound/SoundMan.h"

bool CSoundMan::Init(CResourceTable*, plat::window::HWND, CGameSettings*) {
  return true;
}

void CSoundMan::Tick(float, CCamera*, double) {
  ++m_TickCount;
}

void CSoundMan::StopAllSounds(bool) {
  ++m_StopCount;
  m_Sounds.clear();
}

int32_t CSoundMan::Play(int32_t soundId, const ActiveSoundDesc& request, int32_t variant) {
  (void)variant;
  if (soundId < 0) return -1;
  const int32_t category = request.m_Category;
  if (category >= 0 && category < 3 && m_CategoryVolumes[category] <= 0.0f) return -1;
  if (request.m_HasPosition) {
    const C3DVector d = request.m_Position - m_ListenerPosition;
    if (d.x * d.x + d.y * d.y + d.z * d.z > request.m_MaxDistance * request.m_MaxDistance) return -1;
  }
  const int32_t handle = m_NextHandle++;
  if (m_NextHandle < 0) m_NextHandle = 0;
  CActiveSound& sound = m_Sounds[handle];
  sound = CActiveSound();
  sound.m_Desc = request;
  sound.m_SoundId = soundId;
  sound.m_Is3D = request.m_HasPosition;
  ++m_PlayCount;
  return handle;
}

void CSoundMan::StopSound(int32_t handle) {
  m_Sounds.erase(handle);
}

CActiveSound* CSoundMan::GetActiveSound(int32_t handle) {
  auto it = m_Sounds.find(handle);
  return it != m_Sounds.end() ? &it->second : nullptr;
}

void CSoundMan::ModifySound(ActiveSoundDesc& request, bool, bool) {
  ++m_ModifyCount;
  for (auto& [handle, sound] : m_Sounds) {
    if (&sound.m_Desc == &request) ++sound.m_ModifyCount;
  }
}
