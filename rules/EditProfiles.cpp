#include "rules/EditProfiles.h"

#include "framework/world/GameWorld.h"
#include "rules/VarnholtWorld.h"

void CFireEditProfile::Apply(const char*) {
  // A level's fire reads the saved file when the level makes its fire again;
  // while a level is open its fire may point into the loaded value, so the
  // file is only read at once when there is none.
  auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
  if (world != nullptr && world->GetLevel() == nullptr) world->LoadFireConstants();
}

void CGameEditProfile::Apply(const char*) {
  if (auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld())) world->LoadGameConstants();
}
