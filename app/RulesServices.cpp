// The rules' piece of the composition root: what the fire, the units and the
// game rules fill in for the libraries below them, and the rules' part of
// the units' host, which the program's piece completes and installs. The
// fire-fighting actions reach the current level's fire, lines and work
// records whenever they ask, so nothing is installed again when a level
// opens.

#include "app/Services.h"
#include "fire/BurnableTerrainDecoration.h"
#include "fire/FireMatrix.h"
#include "framework/level/LevelMarkerMakers.h"
#include "framework/level/NetObjectFactory.h"
#include "framework/world/EditProfile.h"
#include "render/terrain/DecorationGDI.h"
#include "rules/BurningStructure.h"
#include "rules/FireActionServices.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/ActionServices.h"
#include "units/Creature.h"
#include "units/LevelMarkerObjects.h"
#include "units/UnitsHost.h"

namespace {

// The current level's game rules while they live; none otherwise.
CGameLogic* LiveGameLogic() {
  CVarnholtLevel* level = GetVarnholtLevel();
  return level != nullptr && level->HasLiveGameLogic() ? level->GetGameLogic() : nullptr;
}

CFireActionServices& CurrentLevelActionServices() {
  static CFireActionServices services([] {
    CFireActionServices::Sources sources;
    sources.fire = []() -> CFireMatrix* {
      CVarnholtLevel* level = GetVarnholtLevel();
      return level != nullptr ? level->GetFire() : nullptr;
    };
    sources.constants = []() -> const VarnholtGameConstants* {
      auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
      return world != nullptr ? world->GetConstants() : nullptr;
    };
    sources.splines = []() -> CSplineManager* {
      CVarnholtLevel* level = GetVarnholtLevel();
      return level != nullptr ? level->GetSplineManager() : nullptr;
    };
    sources.findWorkRecord = [](int32_t plannedLine) -> WorkRecord* {
      CGameLogic* logic = LiveGameLogic();
      return logic != nullptr ? logic->FindWorkRecord(plannedLine) : nullptr;
    };
    sources.collectBurnables = [](const C3DVector& a, const C3DVector& b, float width,
                                  std::vector<BurnableInfo>& out) {
      if (CGameLogic* logic = LiveGameLogic()) logic->CollectBurnables(a, b, width, out);
    };
    sources.clearBurnable = [](void* handle) {
      if (CGameLogic* logic = LiveGameLogic()) logic->ClearBurnableObject(logic->FindPlacedDecoration(handle));
    };
    return sources;
  }());
  return services;
}

// The navigator lists the game's own profiles first.
void GameEditProfiles(EditProfileList& profiles) {
  if (auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld())) world->AddEditProfiles(profiles);
}

constexpr ServiceInstall kRulesServices[] = {
    {"SetLevelMarkerMaker", [] { RegisterLevelMarkerMakers(); },
     [] { return GetLevelMarkerMaker(kJointPathGraph) != nullptr && GetLevelMarkerMaker(kJointSpline) != nullptr; }},
    {"RegisterNetObjectMaker",
     [] { RegisterNetObjectMaker(kClassCreature, []() -> CGameObject* { return new CCreature(); }); },
     [] { return FindNetObjectMaker(kClassCreature) != nullptr; }},
    {"SetDecorationGDIFactory", [] { SetDecorationGDIFactory(CreateBurnableDecoration); },
     [] { return GetDecorationGDIFactory() != nullptr; }},
    {"SetWorldEditProfileSource", [] { SetWorldEditProfileSource(GameEditProfiles); },
     [] { return GetWorldEditProfileSource() != nullptr; }},
};

}  // namespace

std::span<const ServiceInstall> RulesServices() { return kRulesServices; }

UnitsHost RulesUnitsHost() {
  return {.structure = &CBurningStructure::Make, .actionServices = &CurrentLevelActionServices()};
}
