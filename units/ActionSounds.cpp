#include "units/ActionSounds.h"

#include "core/resources/ResourceTable.h"
#include "framework/world/GameWorld.h"
#include "sound/SoundMan.h"

bool PlayActionSound(const char* path) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || world->GetSoundMan() == nullptr || world->GetResourceTable() == nullptr)
    return false;
  const int32_t index = world->GetResourceTable()->Register(path);
  if (index < 0) return false;
  ActiveSoundDesc request;
  request.m_Volume = 1.0f;
  world->GetSoundMan()->Play(index, request, -1);
  return true;
}
