/*
 * Starts the menu theme unless music is already active, so a repeated call leaves a playing piece
 * alone; without a sound manager or a current script it returns early.
 */
#include "screens/MenuMusic.h"

#include "core/diag/DebugLog.h"
#include "sound/DMusicScript.h"
#include "sound/SoundMan.h"

void StartMenuMusic() {
  CSoundMan* manager = GetSoundMan();
  if (manager == nullptr) return;
  if (manager->IsSoundActive(manager->m_CurrentMusic)) return;
  manager->PlayMusicScript("data/sounds/music/Varnholt.spt", kMusicCategory, true);
  CDMusicScript* music = GetCurrentMusicScript();
  if (music == nullptr) return;
  music->CallRoutine("DM_music_menu");
  DebugPrintf("Menu music: DM_music_menu plays %zu stream(s)\n", music->GetStreamCount());
}
