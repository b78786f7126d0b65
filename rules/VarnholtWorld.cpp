/*
 * Sets up the game's world and serves its shared data. The constructor loads the string tables,
 * reads the game and fire constants, builds the FuelType and UnitType enumerations from them, then
 * makes the AI manager and registers its scripts. The world owns both constants blocks through raw
 * pointers, and a reload releases the old block first, so pointers into it must be fetched again.
 * The random generator stands apart: SetGameNumber derives a seed, ResetRandom copies it to the
 * state and NextRandom advances that state.
 */
#include "rules/VarnholtWorld.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "fire/FireConstants.h"
#include "fire/FireLevelWeather.h"
#include "fire/WeatherEvent.h"
#include "framework/camera/GenericCam.h"
#include "framework/level/GameLevel.h"
#include "framework/level/NetObjectFactory.h"
#include "rules/ChallengePredicates.h"
#include "rules/ChallengeTypes.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "sound/SoundMan.h"
#include "ui/StringTable.h"
#include "units/AIManager.h"
#include "units/UnitConstDef.h"

namespace {

constexpr const char* kGameConstantsFile = "data/Game.ini";
constexpr const char* kFireConstantsFile = "data/Fire.ini";

// Replaces a registered enumeration by one with the given items (a reload
// of the constants renames the items).
void RegisterEnum(const char* name, const std::vector<std::string>& items) {
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return;
  // A known enumeration is extended in place. With 3 items known and 5 given, the loop starts at 3
  // and adds items 3 and 4; the names of 0 to 2 stay, and a shorter list removes nothing.
  if (auto* known = dynamic_cast<CEnumParamDef*>(manager->Find(name))) {
    // Values already read keep their indexes; only new items are appended.
    for (size_t i = known->GetNumItems(); i < items.size(); ++i) known->AddItem(items[i].c_str());
    return;
  }
  auto type = std::make_unique<CEnumParamDef>();
  type->SetName(name);
  for (const std::string& item : items) type->AddItem(item.c_str());
  // The manager owns the definition only once Register succeeds; on failure the unique_ptr still
  // holds it and deletes it.
  if (manager->Register(type.get())) type.release();
}

// The string files of the user interface, in load order: a key defined in
// two files keeps the text of the earlier one.
constexpr const char* kStringTables[] = {
    "UI_Text",        "Shell_Text",       "Fuel_Text",      "Challenge_Ingame_Desc",
    "Challenge_Desc", "Challenge_Name",   "Challenge_Win",  "Challenge_Lose",
    "Challenge_Ending", "Random_Name",    "Random_Desc",    "Random_IngameDesc"};

}  // namespace

CVarnholtWorld::CVarnholtWorld(HWND window, HINSTANCE instance, CGameSettings* settings)
    : CGameWorld(window, instance, settings, true) {
  m_StringTable = std::make_unique<CStringTable>();
  for (const char* table : kStringTables) {
    char path[256];
    std::snprintf(path, sizeof(path), "data/ui/%s.%s", table, "eng");
    m_StringTable->Load(path, false);
  }
  if (m_SoundMan != nullptr) {
    m_SoundMan->SetDopplerFactor(0.0f, false);
    m_SoundMan->SetNo3DBuffers(true);
  }
  m_Simulating = false;
  m_GameNumber = m_RandomSeed = m_RandomState = 0;

  RegisterWeatherTypes();
  GetFireConstantsDef();
  GetUnitConstDef();
  GetGameConstantsDef();
  LoadGameConstants();
  LoadFireConstants();
  // Must follow both loads, because the item names are read out of the constants.
  RegisterEnumerations();
  RegisterChallengeTypes();
  // Challenge files name their scripts and predicates; the registry must
  // exist before the first level is read, which may come before any tick.
  m_AIManager = CreateAIManager();
  m_AIManagerMade = true;
  // Works on m_AIManager, so the manager has to be made first. A virtual call in a constructor
  // runs this class's version, not one from a derived class.
  RegisterAIScripts();
}

CVarnholtWorld::~CVarnholtWorld() {
  BeginDestruction();
  // The level goes before the constants, since its units and structures hold pointers into those
  // records.
  CloseLevel(true);
  ReleaseGameConstants();
  ReleaseFireConstants();
}

void CVarnholtWorld::RegisterEnumerations() {
  std::vector<std::string> fuels;
  if (m_FireConstants != nullptr) {
    // Items are added in record order, so an enumeration value equals the fuel's index. Without
    // constants the list stays empty.
    for (uint32_t i = 0; i < GetNumFuels(*m_FireConstants); ++i)
      fuels.emplace_back(GetFuelName(*GetFuelRecord(*m_FireConstants, int32_t(i))));
  }
  RegisterEnum("FuelType", fuels);
  std::vector<std::string> units;
  if (m_GameConstants != nullptr) {
    for (uint32_t i = 0; i < GetNumUnitTypes(*m_GameConstants); ++i) {
      const UnitConstants* unit = GetUnitType(*m_GameConstants, i);
      units.emplace_back(GetObjectTypeName(LoadBlock<ObjectTypeCommon>(unit)));
    }
  }
  RegisterEnum("UnitType", units);
}

void CVarnholtWorld::ReleaseGameConstants() {
  if (m_GameConstants == nullptr) return;
  void* value = m_GameConstants;
  if (CParamDef* type = GetGameConstantsDef()) type->ReleaseParamValue(&value);
  m_GameConstants = nullptr;
}

void CVarnholtWorld::ReleaseFireConstants() {
  if (m_FireConstants == nullptr) return;
  void* value = m_FireConstants;
  if (CParamDef* type = GetFireConstantsDef()) type->ReleaseParamValue(&value);
  m_FireConstants = nullptr;
}

void CVarnholtWorld::LoadGameConstants() {
  // Units and scenario structures hold pointers into the old records; the
  // level's lists that would be killed here come with units and structures.
  ReleaseGameConstants();
  CParamDef* type = GetGameConstantsDef();
  CParamManager* manager = GetParamManager();
  // The old block is already gone here, so an early return leaves m_GameConstants null, and users
  // must check for that.
  if (type == nullptr || manager == nullptr) return;
  // The reader reports a file that cannot be read, or one that does not
  // open with the type's name (and then gives the defaults).
  m_GameConstants = static_cast<VarnholtGameConstants*>(manager->LoadParamFile(type, kGameConstantsFile, true));
}

FireConstants* CVarnholtWorld::LoadFireConstants() {
  ReleaseFireConstants();
  CParamDef* type = GetFireConstantsDef();
  CParamManager* manager = GetParamManager();
  if (type != nullptr && manager != nullptr)
    m_FireConstants = static_cast<FireConstants*>(manager->LoadParamFile(type, kFireConstantsFile, true));
  return m_FireConstants;
}

void CVarnholtWorld::SetGameNumber(uint32_t number, const char* levelName) {
  m_GameNumber = number;
  m_RandomSeed = MakeRandomSeed(levelName, number);
  ResetRandom();
}

uint32_t CVarnholtWorld::MakeRandomSeed(const char* levelName, uint32_t number) {
  uint32_t crc = 0;
  if (levelName != nullptr) crc = Crc32Update(crc, levelName, static_cast<int32_t>(std::strlen(levelName)));
  // The number is split low byte first, so the seed does not depend on the machine's byte order:
  // 258 gives 2, 1, 0, 0. The checksum runs on from the name, so both name and number shape the
  // seed.
  const uint8_t bytes[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16),
                            uint8_t(number >> 24)};
  return Crc32Update(crc, bytes, 4);
}

uint32_t CVarnholtWorld::ResetRandom() {
  m_RandomState = m_RandomSeed;
  return m_RandomState;
}

float CVarnholtWorld::NextRandom() {
  // Unsigned overflow wraps modulo 2^32, which the generator relies on.
  m_RandomState = m_RandomState * 1664525u + 1013904223u;
  // Puts the state's low 23 bits into the mantissa of a float with the exponent of 1.0, giving a
  // value in [1, 2). Low bits of 0x400000 make 1.5, so 0.5 is returned.
  const uint32_t bits = 0x3F800000u | (m_RandomState & 0x007FFFFFu);
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value - 1.0f;
}

void CVarnholtWorld::PostTick(float seconds) {
  if (m_SoundMan == nullptr) return;
  static CCamera s_DefaultListener;
  // The default view stands in while there is no level or no current camera, so the sound still
  // gets its tick.
  CCamera* listener = &s_DefaultListener;
  CGenericCam* camera = m_Level != nullptr ? m_Level->GetCurrentCameraObject() : nullptr;
  if (camera != nullptr) listener = &camera->GetView();
  m_SoundMan->Tick(seconds, listener, GetTotalGameTime());
}

CGameObject* CVarnholtWorld::CreateObjectByType(uint32_t classId) {
  if (classId == kClassLevel) return new CVarnholtLevel();
  return CreateNetObject(classId);
}

std::unique_ptr<CAIManagerInterface> CVarnholtWorld::CreateAIManager() {
  return std::make_unique<CAIManager>();
}

std::unique_ptr<CLevelWeather> CVarnholtWorld::CreateLevelWeather() {
  return std::make_unique<CFireLevelWeather>();
}

void CVarnholtWorld::RegisterAIScripts() {
  auto* manager = dynamic_cast<CAIManager*>(m_AIManager.get());
  RegisterStageScripts(manager);
  RegisterChallengePredicates(manager);
}

void CVarnholtWorld::AddEditProfiles(EditProfileList& profiles) {
  profiles.push_back(std::make_unique<CFireEditProfile>());
  profiles.push_back(std::make_unique<CGameEditProfile>());
  profiles.push_back(std::make_unique<CChallengeEditProfile>());
}

VarnholtGameConstants* GetGameConstants() {
  // Looks the world up on each call, so callers get the block loaded now, not one from before a
  // reload.
  auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
  return world != nullptr ? world->GetConstants() : nullptr;
}
