/*
 * Carries out the actions a challenge stage can start. For each script, GetParamDef describes a
 * packed parameter record to the parameter system, SetParams later hands over a pointer to such a
 * record, and Start reads it through the matching struct and acts on the current level and world.
 * Start gives up quietly when something it needs is absent. The cut scene and the text message
 * also override Update, whose true result says that they are finished. Random places are drawn
 * from the world, and the fire strike uses IsNearStructure to judge its candidates.
 */
#include "rules/StageScripts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WeatherEvent.h"
#include "fire/WindController.h"
#include "framework/level/SwoopCam.h"
#include "framework/cutscene/CutScene.h"
#include "framework/world/GameWorld.h"
#include "rules/ChallengeScreens.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/AIManager.h"
#include "units/CirclePoints.h"
#include "units/GameGrid.h"
#include "units/HUDInterface.h"
#include "units/StrandedAction.h"
#include "units/UnitConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

constexpr float kSpreadStep = 5.0f;

// The screens the program registered; a build without them says so once
// and the challenge goes on without the window.
CChallengeScreens* ScreensOrSay() {
  // The flag is shared by the message and results scripts, so whichever needs a screen first
  // prints the line. The registration itself is asked for afresh on each call, so screens
  // installed later are still used.
  static bool s_Said = false;
  CChallengeScreens* screens = GetChallengeScreens();
  if (screens == nullptr && !s_Said) {
    s_Said = true;
    DebugPrintf("Challenge: no objective or results screens are registered - not shown.\n");
  }
  return screens;
}
// The two limits end differently: a unit that finds no place in its tries is left out, while a
// strike that finds none still lands on its last candidate.
constexpr int kSpawnTries = 200;
constexpr int kStrikeTries = 100;
constexpr float kMessageSeconds = 3.0f;

// Null both when there is no world and when the current one is of another kind, so callers have a
// single test to make.
CVarnholtWorld* World() {
  return dynamic_cast<CVarnholtWorld*>(GetGameWorld());
}

bool Simulating() {
  CVarnholtWorld* world = World();
  return world != nullptr && world->IsSimulating();
}

// Without a world the draw is 0, which puts a candidate on the minimum corner of its region.
float Random() {
  CVarnholtWorld* world = World();
  return world != nullptr ? world->NextRandom() : 0.0f;
}

// A registered type by name; an enumeration the world has not made yet is
// made empty so that the members keep their places.
CParamDef* Type(const char* name, bool enumeration = false) {
  if (CParamDef* known = FindParamType(name)) return known;
  CParamManager* manager = GetParamManager();
  if (!enumeration || manager == nullptr) return nullptr;
  auto type = std::make_unique<CEnumParamDef>();
  type->SetName(name);
  CParamDef* raw = type.get();
  // Ownership passes to the manager only when Register succeeds; on failure the unique_ptr still
  // holds the type and frees it.
  if (!manager->Register(raw)) return nullptr;
  type.release();
  return raw;
}

// The six floats of a region inside a packed record, copied out bytewise:
// they need not be aligned as floats.
CBox BoxOf(const void* region) {
  float v[6];
  std::memcpy(v, region, sizeof v);
  // The first three floats are the minimum corner and the last three the maximum.
  return CBox(C3DVector(v[0], v[1], v[2]), C3DVector(v[3], v[4], v[5]));
}

// Horizontal distance from a point to the nearest point of a box.
float HorizontalDistance(const C3DVector& p, const CBox& box) {
  // An axis adds nothing while the point lies within the box's extent on it. For a point at (2,
  // 14) and a box from (5, 0) to (9, 10), dx is 3 and dy is 4, so the distance is 5. Height is
  // ignored.
  const float dx = p.x < box.min.x ? box.min.x - p.x : (p.x > box.max.x ? p.x - box.max.x : 0.0f);
  const float dy = p.y < box.min.y ? box.min.y - p.y : (p.y > box.max.y ? p.y - box.max.y : 0.0f);
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// ---------------------------------------------------------------------------
// "CreateUnits"

CParamDef* CCreateUnitScript::GetParamDef() {
  // Members are added in the order of the CreateUnitParams fields, because Start reads the value
  // through that struct. The struct is packed to single bytes, so a Boolean takes one byte with no
  // padding after it. Change the two together, or the fields after the change are read from the
  // wrong place.
  return RegisterRecordType("CreateUnitParams", sizeof(CreateUnitParams), [](CMultiParamDef& t) {
    CParamDef* number = Type("Number");
    CParamDef* boolean = Type("Boolean");
    t.AddParam(Type("UnitType", true), "UnitType");
    t.AddParam(Type("3DVector"), "Location");
    t.AddParam(Type("String"), "Alias", "Name of character which can be referenced later.");
    t.AddParam(Type("Integer"), "Count",
               "Spawns a group of units around the point. Units after the first one are named <name>XX");
    t.AddParam(boolean, "RandomInBox", "RandomSpawnRegion");
    t.AddParam(Type("Box"), "Region", "RandomSpawnRegion");
    t.AddParam(number, "AvoidFireDistance", "Min Distance from a fire");
    t.AddParam(number, "MinStructureRange");
    t.AddParam(number, "MaxStructureRange");
    t.AddParam(boolean, "SpawnStranded", "True to be stranded.");
    t.AddParam(boolean, "SpawnWounded", "True to be wounded.");
  });
}

// Each unit gets a place, from the ring or from a random draw in the region, is then put on the
// ground, set up and handed to the world. The parameters are checked once before the loop, so a
// bad unit type creates nothing at all.
void CCreateUnitScript::Start(CAIBaseInterface* owner) {
  if (Simulating()) return;
  CAIActionScript::Start(owner);
  const CreateUnitParams* p = Params<CreateUnitParams>();
  CVarnholtLevel* level = GetVarnholtLevel();
  VarnholtGameConstants* k = GetGameConstants();
  CGameWorld* world = GetGameWorld();
  if (p == nullptr || level == nullptr || k == nullptr || world == nullptr) return;
  // The negative test comes first because the index is used as unsigned from here on.
  if (p->UnitType < 0 || uint32_t(p->UnitType) >= GetNumUnitTypes(*k)) return;
  const UnitConstants* type = GetUnitType(*k, uint32_t(p->UnitType));
  if (type == nullptr || p->Count <= 0) return;
  const C3DVector location(p->Location[0], p->Location[1], p->Location[2]);
  const float radius = 2.0f * type->RadiusScalar;
  const CBox region = BoxOf(p->Region);
  CGameGrid* grid = level->GetPathGrid();
  CFireMatrix* fire = level->GetFire();

  std::vector<C3DVector> ring;
  // The loop indexes ring by unit number, so this call has to supply at least Count points. A
  // RadiusScalar of 1.5 asks for a circle of radius 3 around the location.
  MakeCirclePoints(location, radius, p->Count, ring);
  for (int32_t i = 0; i < p->Count; ++i) {
    C3DVector spawn = ring[size_t(i)];
    // With RandomInBox set, the ring point is dropped and the unit must earn a place in the
    // region; otherwise the ring point is taken without the water and fire tests.
    if (p->RandomInBox != 0) {
      bool found = false;
      for (int tries = 0; tries < kSpawnTries && !found; ++tries) {
        // The draws go into named values because C++ leaves the evaluation order of function
        // arguments open; this way u is drawn before v on every compiler.
        const float u = Random();
        const float v = Random();
        const C3DVector candidate(region.min.x + (region.max.x - region.min.x) * u,
                                  region.min.y + (region.max.y - region.min.y) * v, region.min.z);
        // Water is tested only where the path grid has a square; a candidate with no square passes
        // on to the fire test.
        if (grid != nullptr && grid->GetSquareAtPoint(candidate) != nullptr &&
            grid->IsOverWater(candidate.x, candidate.y, candidate.z))
          continue;
        if (p->AvoidFireDistance > 0.0f && fire != nullptr) {
          // The fire test covers a box, not a sphere: a distance of 10 around (100, 50, 0) looks
          // from (90, 40, -10) to (110, 60, 10). The height used is the region's minimum z, as the
          // ground is looked up only later.
          const C3DVector reach(p->AvoidFireDistance, p->AvoidFireDistance, p->AvoidFireDistance);
          if (fire->GetFireIntensityInRegion(CBox(candidate - reach, candidate + reach), -1) > 0.0f) continue;
        }
        spawn = candidate;
        found = true;
      }
      // A unit with no room is left out; the numbering keeps its gap.
      if (!found) continue;
    }
    C3DVector ground, normal;
    // Only the height is taken from the ground. Where no ground is found, the unit keeps the z of
    // the ring point or of the region.
    if (level->GetGround(spawn.x, spawn.y, ground, normal)) spawn = C3DVector(spawn.x, spawn.y, ground.z);
    COrientation at;
    at.SetIdentity();
    at.position = spawn;
    auto unit = std::make_unique<CVNUnit>();
    unit->Init(at, type);
    if (p->SpawnStranded != 0) unit->SetActionScript(std::make_unique<CStrandedAction>(), true);
    // Draws from 0 to 1 give an energy from 0.25 to 0.5; a draw of 0.6 gives 0.4.
    if (p->SpawnWounded != 0) unit->SetEnergy((Random() + 1.0f) * 0.25f);
    if (p->Alias != nullptr && p->Alias[0] != '\0') {
      char name[256];
      if (i == 0) {
        std::snprintf(name, sizeof(name), "%s", p->Alias);
      } else {
        // The number is padded with a space to two places: for the alias "Crew", unit 3 is named
        // "Crew 3" and unit 12 "Crew12", while the first unit has the bare alias. Code that looks
        // a unit up by name must use the same form.
        std::snprintf(name, sizeof(name), "%s%2d", p->Alias, int(i));
      }
      unit->SetAIName(name);
    }
    // The unit is given up here, so its script, energy and name are all set beforehand.
    world->NotifyNewObject(unit.release(), kNoObjectId);
  }
}

// ---------------------------------------------------------------------------
// "PlayCutScene"

CParamDef* CCutSceneScript::GetParamDef() {
  return RegisterRecordType("CutSceneParams", sizeof(CutSceneParams), [](CMultiParamDef& t) {
    CParamDef* number = Type("Number");
    CParamDef* boolean = Type("Boolean");
    // A File member arrives as an integer, which Start turns into a path through the world's
    // resource table.
    t.AddParam(Type("File"), "Filename");
    t.AddParam(number, "FireSpreadSpeed");
    t.AddParam(boolean, "HideUnits");
    t.AddParam(boolean, "Skippable");
    t.AddParam(number, "FogNearFar", "0 use near fog, 1 use far fog");
  });
}

// Sets the game speed to 0, creates the scene and replaces the fire's time scale and the forecast
// rate for as long as it plays. The old values are kept in members, from which Update puts them
// back.
void CCutSceneScript::Start(CAIBaseInterface* owner) {
  if (Simulating()) return;
  CAIActionScript::Start(owner);
  const CutSceneParams* p = Params<CutSceneParams>();
  CVarnholtLevel* level = GetVarnholtLevel();
  CGameWorld* world = GetGameWorld();
  if (p == nullptr || level == nullptr || world == nullptr) return;
  if (CGameLogic* rules = level->GetGameLogic()) {
    rules->SetGameSpeed(0);
    if (level->GetHUD() != nullptr) level->GetHUD()->SetGameSpeed(0);
    rules->SetGameSpeed(0);
  }
  const char* path =
      world->GetResourceTable() != nullptr ? world->GetResourceTable()->GetPath(p->Filename) : nullptr;
  // A null path, from a world without a resource table or a file the table does not give, is
  // replaced by an empty string so that the scene is not built from a null pointer.
  auto cut = std::make_unique<CCutScene>(path != nullptr ? path : "", 0, false, p->Skippable != 0);
  // Taken before release empties the unique_ptr. The raw pointer is used only within this call;
  // later calls go by the id.
  CCutScene* scene = cut.get();
  m_CutSceneId = world->NotifyNewObject(cut.release(), kNoObjectId);
  m_CutSceneId = scene->GetId();
  m_Playing = true;
  if (CFireMatrix* fire = level->GetFire()) {
    // The current scale has to be read before it is overwritten, as this member is the only copy
    // Update can restore from.
    m_SavedTimeFactor = fire->GetTimeScale();
    fire->SetTimeScale(p->FireSpreadSpeed);
  }
  // Queued weather must not come closer while the cut scene plays.
  if (CWindController* weather = world->GetWeather()) {
    m_SavedForecastRate = weather->GetForecastRate();
    weather->SetForecastRate(0.0f);
  }
  scene->UpdateCameraCut();
  scene->Start();
}

// Reports false while the scene runs. The first call that finds it stopped or gone restores the
// saved rates, and calls after that only report true.
bool CCutSceneScript::Update(float seconds) {
  (void)seconds;
  // This also covers a Start that returned early: nothing was saved then, and going on would write
  // the members' default rates of 1 over the real ones.
  if (Simulating() || !m_Playing) return true;
  CGameWorld* world = GetGameWorld();
  auto* scene = world != nullptr ? dynamic_cast<CCutScene*>(world->FindObject(m_CutSceneId)) : nullptr;
  // A scene the world has already deleted counts as ended, so the rates are restored on that path
  // too.
  if (scene != nullptr && scene->IsRunning()) return false;
  CVarnholtLevel* level = GetVarnholtLevel();
  if (CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr)
    fire->SetTimeScale(m_SavedTimeFactor);
  if (CWindController* weather = world != nullptr ? world->GetWeather() : nullptr)
    weather->SetForecastRate(m_SavedForecastRate);
  // Only a scene that still exists needs marking; the lookup above gives null for one that is
  // gone.
  if (scene != nullptr) scene->MarkDead();
  m_Playing = false;
  return true;
}

// ---------------------------------------------------------------------------
// "AllocateResources"

CParamDef* CResourceScript::GetParamDef() {
  // The types are built from the inside out: the element record first, then the vector of such
  // elements, then the record that holds the vector. Without the vector type there is no
  // definition to return.
  CParamDef* element = RegisterRecordType("UnitOnOrder", sizeof(UnitOnOrderRecord), [](CMultiParamDef& t) {
    CParamDef* integer = Type("Integer");
    t.AddParam(Type("UnitType", true), "UnitType");
    t.AddParam(integer, "TotalCount");
    t.AddParam(integer, "NumAtOnce");
  });
  CParamDef* vector = FindParamType("UnitOnOrderVector");
  CParamManager* manager = GetParamManager();
  // The vector type is made only when no earlier call has registered it. As in Type, the manager
  // takes it over only if Register succeeds.
  if (vector == nullptr && element != nullptr && manager != nullptr) {
    auto made = std::make_unique<CVectorParamDef>(element);
    if (manager->Register(made.get())) vector = made.release();
  }
  if (vector == nullptr) return nullptr;
  return RegisterRecordType("ResourceAllocDef", sizeof(ResourceAllocParams), [vector](CMultiParamDef& t) {
    CParamDef* integer = Type("Integer");
    t.AddParam(integer, "InstantCash");
    t.AddParam(integer, "CashPerSecond");
    t.AddParam(integer, "NumSeconds");
    t.AddParam(vector, "UnitAvailability");
  });
}

// Grants the money first and then sets one unit pool per list entry. A bad entry is reported and
// skipped, and the entries after it still count.
void CResourceScript::Start(CAIBaseInterface* owner) {
  if (Simulating()) return;
  CAIActionScript::Start(owner);
  const ResourceAllocParams* p = Params<ResourceAllocParams>();
  CVarnholtLevel* level = GetVarnholtLevel();
  CGameLogic* rules = level != nullptr ? level->GetGameLogic() : nullptr;
  if (p == nullptr || rules == nullptr) return;
  rules->AddMoney(float(p->InstantCash), float(p->CashPerSecond), float(p->NumSeconds), false);
  // An absent element block is treated as an empty list, and its count is then not asked for.
  const uint8_t* elements = CVectorParamDef::GetElements(&p->UnitAvailability);
  const uint32_t count = elements != nullptr ? CVectorParamDef::GetCount(&p->UnitAvailability) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Elements lie end to end, 12 bytes each, so entry 2 starts at byte 24.
    const auto entry = LoadBlock<UnitOnOrderRecord>(elements + size_t(i) * sizeof(UnitOnOrderRecord));
    if (entry.UnitType < 0 || rules->GetPool(uint32_t(entry.UnitType)) == nullptr) {
      // An entry whose type did not read (a misspelt name, or more than the
      // name on its line) would leave its units silently off the panel.
      DebugPrintf("AllocateResources: unit pool entry %u of '%s' names no unit type - nothing offered.\n",
                  unsigned(i), level->GetChallengeFile().c_str());
      continue;
    }
    rules->SetPool(uint32_t(entry.UnitType), entry.TotalCount, uint32_t(entry.NumAtOnce), false);
  }
}

// ---------------------------------------------------------------------------
// "FireStrike"

CParamDef* CFireStrikeScript::GetParamDef() {
  return RegisterRecordType("FireStrikeDef", sizeof(FireStrikeParams), [](CMultiParamDef& t) {
    CParamDef* number = Type("Number");
    t.AddParam(Type("Box"), "Region");
    t.AddParam(number, "StrikeRadius");
    t.AddParam(number, "HeatIntensity");
    t.AddParam(Type("Integer"), "NumStrikes");
    t.AddParam(number, "SpreadTime");
    t.AddParam(Type("Boolean"), "bAffectCanopy");
    t.AddParam(Type("File"), "AnimationMeshFile");
    t.AddParam(number, "AvoidBuildingDistance");
  });
}

// Lights all the strikes first and then, if asked, runs the fire ahead, so that they spread
// together. There is no test for a simulated run here, unlike in most of the other scripts.
void CFireStrikeScript::Start(CAIBaseInterface* owner) {
  CAIActionScript::Start(owner);
  const FireStrikeParams* p = Params<FireStrikeParams>();
  CVarnholtLevel* level = GetVarnholtLevel();
  CVarnholtWorld* world = World();
  CFireMatrix* fire = level != nullptr ? level->GetFire() : nullptr;
  const FireConstants* k = world != nullptr ? world->GetFireConstants() : nullptr;
  if (p == nullptr || fire == nullptr || k == nullptr) return;
  const float low = k->Burn.MinCombustionHeat;
  const float high = k->Burn.MaxHeat;
  const CBox region = BoxOf(p->Region);
  // The same flag picks the layer searched for fuel and is passed on to IgniteRadius, so the
  // strike lands in the layer that was tested.
  const int layer = p->bAffectCanopy != 0 ? 1 : 0;
  for (int32_t strike = 0; strike < p->NumStrikes; ++strike) {
    // HeatIntensity runs from the lowest burning heat at 0 to the highest at 1: with limits of 200
    // and 1000, an intensity of 0.25 gives 400. Values outside 0 to 1 are not clamped.
    const float heat = low + (high - low) * p->HeatIntensity;
    C3DVector candidate;
    for (int tries = 0; tries < kStrikeTries; ++tries) {
      const float u = Random();
      const float v = Random();
      const float w = Random();
      candidate = C3DVector(region.min.x + (region.max.x - region.min.x) * u,
                            region.min.y + (region.max.y - region.min.y) * v,
                            region.min.z + (region.max.z - region.min.z) * w);
      // A place without fuel is passed over whatever the building distance, so the break below is
      // reached only over fuel.
      if (fire->GetFuelTypeAt(candidate, layer) == 0) continue;
      // After the last try the last candidate is struck anyway.
      if (p->AvoidBuildingDistance <= 0.0f || !IsNearStructure(candidate, p->AvoidBuildingDistance)) break;
    }
    fire->IgniteRadius(candidate, p->StrikeRadius, heat, p->bAffectCanopy != 0);
  }
  if (p->SpreadTime > 0.0f) {
    float t = 0.0f;
    // Time advances in whole steps, so it can run past SpreadTime: 12 takes three steps and
    // reaches 15, while 10 takes exactly two.
    do {
      fire->Tick(kSpreadStep, true);
      ++s_SpreadSteps;
      t += kSpreadStep;
    } while (t < p->SpreadTime);
  }
}

// ---------------------------------------------------------------------------
// "FocusCamera"

CParamDef* CFocusCameraScript::GetParamDef() {
  return RegisterRecordType("CameraParams", sizeof(CameraParams), [](CMultiParamDef& t) {
    CParamDef* number = Type("Number");
    t.AddParam(Type("Orientation"), "FocalPoint");
    t.AddParam(number, "Zoom");
    t.AddParam(number, "Tilt");
    t.AddParam(Type("Boolean"), "Smooth");
  });
}

void CFocusCameraScript::Start(CAIBaseInterface* owner) {
  if (Simulating()) return;
  CAIActionScript::Start(owner);
  const CameraParams* p = Params<CameraParams>();
  CVarnholtLevel* level = GetVarnholtLevel();
  CSwoopCam* camera = level != nullptr ? level->GetSwoopCam() : nullptr;
  if (p == nullptr || camera == nullptr) return;
  const bool smooth = p->Smooth != 0;
  // The orientation is 12 floats. The last three are the position the camera looks at, and the
  // first two, read further down, give the heading in the horizontal plane.
  camera->SetFocalPoint(C3DVector(p->FocalPoint[9], p->FocalPoint[10], p->FocalPoint[11]), smooth);
  camera->SetZoom(p->Zoom, smooth);
  camera->SetTilt(p->Tilt, smooth);
  const float heading[2] = {p->FocalPoint[0], p->FocalPoint[1]};
  camera->SetHeading(heading, smooth);
  // Five updates of 0.1 move the camera on by half a second at once, within Start, instead of
  // leaving that to later frames.
  for (int i = 0; i < 5; ++i) {
    camera->Update(COrientation().SetIdentity(), 0.1f, nullptr, level->GetOctree(), nullptr, nullptr);
  }
}

// ---------------------------------------------------------------------------
// "SetWindProfile"

CParamDef* CWeatherScript::GetParamDef() {
  // Registration has to come first, since the lookup after it only finds types that are already
  // known.
  RegisterWeatherTypes();
  return FindParamType("WeatherEvent");
}

// Acts in a simulated run as well, so the queued wind affects the fire there too.
void CWeatherScript::Start(CAIBaseInterface* owner) {
  CAIActionScript::Start(owner);
  // The concrete type is needed because its Read turns the raw parameter value into the event to
  // queue. A missing type or one of another class gives null, and nothing is queued.
  auto* type = dynamic_cast<CWeatherEventDef*>(FindParamType("WeatherEvent"));
  CGameWorld* world = GetGameWorld();
  CWindController* weather = world != nullptr ? world->GetWeather() : nullptr;
  if (type == nullptr || weather == nullptr || m_Params == nullptr) return;
  weather->AddForecastEvent(type->Read(m_Params), true);
}

// ---------------------------------------------------------------------------
// "TextMessage"

CParamDef* CMessageScript::GetParamDef() {
  return RegisterRecordType("MessageParams", sizeof(MessageParams), [](CMultiParamDef& t) {
    t.AddParam(Type("StringTableID"), "MessageText");
    t.AddParam(Type("Boolean"), "PersistentWindow");
  });
}

void CMessageScript::Start(CAIBaseInterface* owner) {
  // Reset before any early return, so a script started again counts its message from zero.
  m_Timer = 0.0f;
  if (Simulating()) return;
  CAIActionScript::Start(owner);
  const MessageParams* p = Params<MessageParams>();
  if (p == nullptr) return;
  // A message without text is shown as an empty string, so neither display is handed a null
  // pointer.
  const char* text = p->MessageText != nullptr ? p->MessageText : "";
  // A persistent message goes to the objective window and any other to the HUD. Update follows the
  // same split: it finishes at once for the window and waits out the time for the HUD.
  if (p->PersistentWindow != 0) {
    if (CChallengeScreens* screens = ScreensOrSay()) screens->OpenObjective(text);
  } else if (CVarnholtLevel* level = GetVarnholtLevel(); level != nullptr && level->GetHUD() != nullptr) {
    level->GetHUD()->AddMessage(text);
  }
}

bool CMessageScript::Update(float seconds) {
  const MessageParams* p = Params<MessageParams>();
  // An unattended run shows nothing and has no frames to count the message
  // by: it would hold its stage for ever.
  if (Simulating() || (p != nullptr && p->PersistentWindow != 0)) return true;
  // Counted once a frame, so faster game speeds do not shorten the message.
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && world->m_FirstTickPending != 0) m_Timer += seconds;
  // With frames of 0.5 seconds, the sixth counted frame reaches 3 and ends the message.
  return m_Timer >= kMessageSeconds;
}

// ---------------------------------------------------------------------------
// "Results"

CParamDef* CResultsScript::GetParamDef() {
  // The order and types must match ResultsParams, through which the results screen receives the
  // value.
  return RegisterRecordType("ResultsParams", sizeof(ResultsParams), [](CMultiParamDef& t) {
    CParamDef* number = Type("Number");
    CParamDef* boolean = Type("Boolean");
    t.AddParam(Type("StringTableID"), "EndMessage");
    t.AddParam(number, "BaseScore", "Starting Score - get 8 or above to pass");
    t.AddParam(
        boolean, "SimulateMaxPercentBurned",
        "Runs the fire to calculate the maximum possible burned, and uses that as the max percentage.");
    t.AddParam(number, "SimulationTime", "Time to run the simulation.");
    t.AddParam(boolean, "WeighPercentBurned", "True to judge Percent Burned / False to judge Percent Saved.");
    t.AddParam(number, "JunkFuelsWeight", "Weighs percentage of Grass, Brush, and Deadwood Burnt.");
    t.AddParam(number, "SmallTreesWeight", "Weighs percentage of Small trees burnt.");
    t.AddParam(number, "LargeTreesWeight", "Weighs percentage of Large trees burnt.");
    t.AddParam(number, "StructuresWeight", "Weighs the total number of structures burnt.");
    t.AddParam(number, "UnitsLostWeight", "Weighs lives lost to the fire.");
    t.AddParam(number, "ResourcesWeight",
               "Weighs percentage of resources left unspent out of the total given.");
    t.AddParam(number, "AcresScorchedWeight",
               "Weighs area touched by fire regardless of what actually burned.");
  });
}

void CResultsScript::Start(CAIBaseInterface* owner) {
  if (Simulating()) return;
  CAIActionScript::Start(owner);
  // The record is passed on by pointer and not read here. It stays owned by the challenge value,
  // and it may be null when no parameters were set.
  if (CChallengeScreens* screens = ScreensOrSay()) screens->OpenResults(Params<ResultsParams>());
}

// Goes through the level's structures and stops at the first one near enough. With no level
// nothing is near.
bool IsNearStructure(const C3DVector& point, float distance) {
  CVarnholtLevel* level = GetVarnholtLevel();
  if (level == nullptr) return false;
  for (uint32_t id : level->GetStructureList()) {
    // Ids that no longer resolve are skipped.
    const CVNStructure* structure = CUnitLevel::GetStructure(id);
    // The comparison is strict, so a structure exactly at the distance does not count. A point
    // over the structure's bounds has distance 0 and is near for any positive distance.
    if (structure != nullptr && HorizontalDistance(point, structure->GetBounds()) < distance) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------

void RegisterStageScripts(CAIManager* manager) {
  // Each registered object is handed over to the manager and can make further scripts of its kind
  // through Create. A new script class needs a line here to be known to the manager.
  if (manager == nullptr) return;
  manager->RegisterScriptType(std::make_unique<CCreateUnitScript>());
  manager->RegisterScriptType(std::make_unique<CCutSceneScript>());
  manager->RegisterScriptType(std::make_unique<CResourceScript>());
  manager->RegisterScriptType(std::make_unique<CFireStrikeScript>());
  manager->RegisterScriptType(std::make_unique<CFocusCameraScript>());
  manager->RegisterScriptType(std::make_unique<CWeatherScript>());
  manager->RegisterScriptType(std::make_unique<CMessageScript>());
  manager->RegisterScriptType(std::make_unique<CResultsScript>());
}
