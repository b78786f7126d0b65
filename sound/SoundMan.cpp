#include "sound/SoundMan.h"

bool CSoundMan::Init(CResourceTable*, plat::window::HWND, CGameSettings*) {
  return true;
}

void CSoundMan::Tick(float, CCamera*, double) {
  ++m_TickCount;
}

void CSoundMan::StopAllSounds(bool) {
  ++m_StopCount;
}
