/*
 * Runs the rules of a level in play: money and unit pools, orders and work records, burnable
 * plants, explosions, landing and parking choices, music, rain sound and camera effects. Tick
 * drives it, moving the level first, then money, pools and camera shake, and then slower jobs that
 * run on their own timers. The level supplies the fire, terrain, path grid, splines and display,
 * and nearly every method copes with one of them being absent. Lines of finished work are gathered
 * in m_EndedLines and deleted later by ClearPlannedLines, so ClearWorkRecords has to run before
 * it. Pools are indexed by unit type and must be sized by ResizePools before units can be
 * allotted.
 */
#include "rules/GameLogic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/diag/DebugSwitches.h"
#include "core/math/Orientation.h"
#include "core/resources/ResourceTable.h"
#include "fire/BurnableTerrainDecoration.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/WindController.h"
#include "framework/input/UIInputEvent.h"
#include "framework/level/SwoopCam.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/D3DRasterizer.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/MusicScript.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "sound/ActiveSoundDesc.h"
#include "sound/SoundMan.h"
#include "units/CommandLayerInterface.h"
#include "units/DangerAction.h"
#include "units/GameGrid.h"
#include "units/HUDInterface.h"
#include "units/NavInterface.h"
#include "units/SplineManager.h"
#include "units/SplineSection.h"
#include "units/UnitAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace {

// Set by the constructor and cleared by the destructor of the same object; GetGameLogic hands it
// out without ownership, so it can be null between levels.
CGameLogic* g_GameLogic = nullptr;

// Plays a user-interface sound once (category 0, volume 1, random variant).
constexpr const char* kUnitLostSound = "data/sounds/ui/death.wav";
constexpr const char* kExplosionSound = "data/sounds/ui/screen_explosion.wav";
constexpr const char* kRainSound = "data/sounds/ambience/rain.wav";

// Stays silent when the world, its sound manager or its resource table is missing, or when the
// path gets no index, so the rules can call it without checking first.
void PlayUISound(const char* path) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || world->GetSoundMan() == nullptr || world->GetResourceTable() == nullptr) return;
  const int32_t index = world->GetResourceTable()->Register(path);
  if (index < 0) return;
  ActiveSoundDesc request;
  request.m_Volume = 1.0f;
  world->GetSoundMan()->Play(index, request, -1);
}

// Points into the loaded game constants and is null while there are none. Callers fetch it at each
// use and do not keep it, since the constants can be read again during play.
const GeneralGameConstants* General() {
  VarnholtGameConstants* k = GetGameConstants();
  return k != nullptr ? &k->General : nullptr;
}

// The distance in the plane from p to the segment a-b.
float SegmentDistance2D(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length2 = dx * dx + dy * dy;
  // t is where p falls along a-b, 0 at a and 1 at b, and the clamp keeps the nearest point on the
  // segment. For a (0,0), b (10,0) and p (13,4), t is 1.3, clamped to 1, and the distance is 5. A
  // segment of zero length uses t = 0, which gives the distance to a.
  float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// A removed plant keeps its place in the patch, so its presence in a list is not enough; one faded
// to opacity 0 counts as gone too.
bool IsShown(const CTerrainDecoration* item) {
  return item != nullptr && item->m_Instance != nullptr && !item->IsRemoved() && item->GetOpacity() > 0.0f;
}

// Height is ignored and the edges count as inside, so a point in the air above a structure is
// still within it.
bool Contains2D(const CBox& box, const C3DVector& p) {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y;
}


}  // namespace

EditLayerFactory GetEditLayerFactory() {
  return GetRulesHost().editLayer;
}

CGameLogic* GetGameLogic() {
  return g_GameLogic;
}

void PreloadSound(CResourceTable& resources, int32_t index) {
  const char* path = index >= 0 ? resources.GetPath(index) : nullptr;
  // The count itself is dropped; the call is made so that the sound is read now. A path with no
  // file behind it is skipped.
  if (path != nullptr && plat::fs::Exists(path)) resources.GetCount(index);
}

CGameLogic::CGameLogic(CVarnholtLevel* level) : m_Level(level) {
  g_GameLogic = this;
  // The sounds of play's events are read with the level, not at the first
  // unit lost or the first rain.
  CGameWorld* world = GetGameWorld();
  if (CResourceTable* resources = world != nullptr ? world->GetResourceTable() : nullptr) {
    for (const char* path : {kUnitLostSound, kExplosionSound, kRainSound})
      PreloadSound(*resources, resources->Register(path));
  }
}

CGameLogic::~CGameLogic() {
  // If a newer game logic has already taken the pointer, it is left alone, so destroying the old
  // one late does not hide the new one.
  if (g_GameLogic == this) g_GameLogic = nullptr;
  // The display lives exactly as long as this layer.
  if (m_Level != nullptr && m_Level->GetHUD() != nullptr) m_Level->GetHUD()->MarkDead();
  // The lines are cleared while the level is still the current one. ClearWorkRecords comes first
  // because it adds the lines that ClearPlannedLines then deletes.
  if (m_Level != nullptr && GetVarnholtLevel() == m_Level) {
    ClearWorkRecords();
    ClearPlannedLines();
  }
}

// Puts the layer into its starting state when it joins the world: normal speed, no money, one pool
// for each unit type, the run's statistics and the display. The pools are sized here, so anything
// that allots units must come afterwards, as SetPool ignores a type that has no pool.
void CGameLogic::OnAddToWorld(bool active) {
  CGameActionLayer::OnAddToWorld(active);
  m_Halted = false;
  SetGameSpeed(0);
  if (m_Level != nullptr) {
    m_Level->GetCurrentCameraObject()->Update(COrientation().SetIdentity(), 0.033f, nullptr,
                                              m_Level->GetOctree(), nullptr, nullptr);
  }
  if (CMusicScript* script = GetMusicScript()) script->CallRoutine("DM_fade");
  m_TotalGranted = m_Money = m_CashRate = m_CashTime = 0.0f;
  std::vector<float> delays;
  if (VarnholtGameConstants* k = GetGameConstants()) {
    // Copied out of the packed record before push_back binds a reference.
    for (uint32_t i = 0; i < GetNumUnitTypes(*k); ++i)
      delays.push_back(float(GetUnitType(*k, i)->EquipDelay));
  }
  ResizePools(delays);
  LoadScenarioStats();
  CreateHUD();
}

void CGameLogic::CreateHUD() {
  CGameWorld* world = GetGameWorld();
  HUDFactory factory = GetHUDFactory();
  // A level that already has a display keeps it, so a second call adds nothing.
  if (world == nullptr || m_Level == nullptr || factory == nullptr || m_Level->GetHUD() != nullptr) return;
  std::unique_ptr<CHUDInterface> hud = factory();
  if (hud == nullptr) return;
  // The level gets a plain pointer while ownership passes to the world with release() below. That
  // is why the destructor marks the display dead and does not delete it.
  m_Level->SetHUD(hud.get());
  // Above this layer: the display takes the clicks on its panels first.
  world->AddLayer(hud.release());
}

void CGameLogic::LoadScenarioStats() {
  m_SimStats = SimStatsRecord{};
  auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
  const std::string name = m_Level != nullptr ? m_Level->GetChallengeFile() : std::string();
  if (world == nullptr || !world->LoadSimStats(name.c_str(), world->GetGameNumber(), m_SimStats)) {
    // Without a recorded run the music and results use typical figures.
    m_SimStats.MaxFireStrength = 2000.0f;
    m_SimStats.EarlyMaxFireStrength = 100.0f;
  }
}

// Pools that already exist keep their counts when the number of types changes; new ones start with
// default values. The delays are stored by the same index as the pools.
void CGameLogic::ResizePools(const std::vector<float>& equipDelays) {
  m_EquipDelays = equipDelays;
  m_Pools.resize(equipDelays.size());
}

float CGameLogic::EquipDelay(uint32_t type) const {
  return type < m_EquipDelays.size() ? m_EquipDelays[type] : 0.0f;
}

// While halted or paused for a dialog, the level, money, pools and shake stand still, but the
// timers for records, fire sounds and music go on. Those timers restart from 0 when they fire, so
// their periods are slightly longer than 0.5, 0.25 and 10 seconds.
void CGameLogic::Tick(float seconds) {
  CGameWorld* world = GetGameWorld();
  // On the first tick the camera is updated before the level moves. Render draws nothing until
  // m_Started is set below, so the first frame already has a camera that has been updated.
  if (!m_Started && m_Level != nullptr) {
    m_Level->GetCurrentCameraObject()->Update(COrientation().SetIdentity(),
                                              world != nullptr ? world->GetTickLength() : seconds, nullptr,
                                              m_Level->GetOctree(), nullptr, nullptr);
  } else if (m_Level != nullptr && world != nullptr && world->m_FirstTickPending != 0) {
    m_Level->GetCurrentCameraObject()->Update(COrientation().SetIdentity(), world->GetTickLength(), nullptr,
                                              m_Level->GetOctree(), nullptr, nullptr);
  }
  m_Started = true;
  if (!m_Halted && m_PauseForDialog == 0) {
    if (m_Level != nullptr) m_Level->Tick(seconds);
    TickMoneyAndPools(seconds);
    TickCameraShake(seconds);
  }
  OpenEditLayerOnKeys();
  m_RecordTimer += seconds;
  if (m_RecordTimer > 0.5f) {
    m_RecordTimer = 0.0f;
    ScanWorkRecords();
    PruneOrders();
  }
  m_FireSoundTimer += seconds;
  if (m_FireSoundTimer > 0.25f) {
    m_FireSoundTimer = 0.0f;
    m_FireSounds.Update(m_Level != nullptr ? m_Level->GetFire() : nullptr);
  }
  m_MusicTimer += seconds;
  if (m_MusicTimer > 10.0f) {
    m_MusicTimer = 0.0f;
    UpdateMusic();
  }
  UpdateRainSound();
  // Comes after the level's tick, so the camera aims at where the unit stands now and not where it
  // stood a tick ago.
  FollowTrackedUnit();
}

void CGameLogic::OpenEditLayerOnKeys() {
  using namespace plat::input;
  CGameWorld* world = GetGameWorld();
  const EditLayerFactory factory = GetEditLayerFactory();
  if (!DebugSwitches::GameDiagnostics || world == nullptr || factory == nullptr) return;
  if (!IsKeyHeld(VK_SHIFT) || !IsKeyHeld(VK_CONTROL) || !IsKeyHeld('E')) return;
  // The keys stay held over many ticks, so without this test a new edit layer would be added on
  // each of them.
  if (world->FindLayerByName("EditLayer") != nullptr) return;
  if (std::unique_ptr<CGameActionLayer> layer = factory()) world->AddLayer(layer.release());
}

// Picks a music level from the fire's strength: 0 to 3 for calm play, 4 to 7 for intense play.
// m_MusicMode tells which set is playing, 0 for calm and 1 for intense, or 2 while one set fades
// out before the other starts. Tick calls this about every 10 seconds, which is also how long a
// fade is given.
void CGameLogic::UpdateMusic() {
  static const char* const kRoutines[] = {"DM_ingame_1",         "DM_ingame_2",         "DM_ingame_3",
                                          "DM_ingame_4",         "DM_loop_intensity_1", "DM_loop_intensity_2",
                                          "DM_loop_intensity_3", "DM_loop_intensity_4"};
  CMusicScript* script = GetMusicScript();
  if (script == nullptr) return;
  CFireMatrix* fire = m_Level != nullptr ? m_Level->GetFire() : nullptr;
  const float intensity = fire != nullptr ? fire->GetTotalFireIntensity() : 0.0f;
  static constexpr int32_t kIntenseChallenges[] = {2, 9, 16, 18, 25, 28};
  // A level is calm when it comes from a challenge whose number is not in the list. Play that did
  // not start from a challenge always uses the intense set.
  const bool calm =
      m_ChallengeOrigin && std::find(std::begin(kIntenseChallenges), std::end(kIntenseChallenges),
                                     m_ChallengeNumber) == std::end(kIntenseChallenges);
  int32_t level;
  if (calm) {
    // One level for each 500 of intensity: 1200 gives 2.4, cut to 2, and anything from 1500 up
    // gives 3.
    level = std::clamp(int32_t(intensity * 0.002f), 0, 3);
  } else {
    const float most = m_MaxFireStrength;
    // The steps lie at 10, 20 and 40 percent of m_MaxFireStrength. With a maximum of 2000, an
    // intensity of 300 is above 200 but below 400 and gives level 5.
    level = intensity < 0.1f * most ? 4 : intensity < 0.2f * most ? 5 : intensity < 0.4f * most ? 6 : 7;
  }
  if (level != m_MusicLevel && m_MusicMode != 2) {
    m_MusicLevel = level;
    if ((level > 3 ? 1 : 0) == m_MusicMode) {
      script->CallRoutine(kRoutines[level]);
    } else {
      // The other set starts once this one has faded out.
      script->CallRoutine("DM_fade");
      m_MusicMode = 2;
    }
  } else if (m_MusicMode == 2) {
    // The fade is over, so the level stored when it began is started, even if the fire has changed
    // since; a new level is taken up on the next call. The -1 case has no stored level and uses
    // the current one, because -1 cannot index the routines.
    if (m_MusicLevel == -1) m_MusicLevel = level;
    m_MusicMode = m_MusicLevel > 3 ? 1 : 0;
    script->CallRoutine(kRoutines[m_MusicLevel]);
  }
}

void CGameLogic::UpdateRainSound() {
  CGameWorld* world = GetGameWorld();
  CSoundMan* sounds = world != nullptr ? world->GetSoundMan() : nullptr;
  CWindController* weather = m_Level != nullptr ? m_Level->GetWeather() : nullptr;
  if (sounds == nullptr || weather == nullptr) return;
  const float strength = weather->GetPrecipStrength();
  // Precipitation weaker than 0.3 makes no sound, so a light drizzle is silent and a shower that
  // weakens below that stops the loop.
  const bool raining = weather->GetPrecipType() != 0 && strength >= 0.3f;
  // -1 means that no rain loop is playing. The handle is kept because the sound loops until it is
  // stopped, and later ticks need it to follow the strength of the rain.
  if (m_RainSound == -1) {
    if (!raining || world->GetResourceTable() == nullptr) return;
    const int32_t id = world->GetResourceTable()->Register(kRainSound);
    if (id < 0) return;
    ActiveSoundDesc request;
    request.m_Volume = strength;
    request.m_Loop = true;
    m_RainSound = sounds->Play(id, request, -1);
  } else if (raining) {
    CActiveSound* sound = sounds->GetActiveSound(m_RainSound);
    if (sound != nullptr && sound->IsActive()) {
      sound->m_Desc.m_Volume = strength;
      sounds->ModifySound(sound->m_Desc, true);
    }
  } else {
    sounds->StopSound(m_RainSound);
    m_RainSound = -1;
  }
}

CStaticBurnable* CGameLogic::FindBurnable(CTerrainDecoration* decoration) {
  // The fire's part of a placed plant is the plant's ground-draw part.
  if (decoration == nullptr || decoration->m_Instance == nullptr) return nullptr;
  return dynamic_cast<CBurnableTerrainDecoration*>(decoration->GetGDI());
}

CTerrainDecoration* CGameLogic::FindPlacedDecoration(const void* handle) const {
  CRenderablePatchGrid* terrain = m_Level != nullptr ? m_Level->GetPatchGrid() : nullptr;
  if (terrain == nullptr || handle == nullptr) return nullptr;
  // Only addresses are compared: a gone plant's part is not read.
  for (CRenderablePatchSquare* patch : terrain->GetPatchList())
    for (CTerrainDecoration& d : patch->GetDecorations())
      if (d.m_Instance != nullptr && d.GetGDI() == handle) return &d;
  return nullptr;
}

// Finds the plants whose coverage touches a strip of the given width around the segment a-b. The
// grown box gives a rough choice, and the distance in the plane then decides. Results are appended
// to out, which is not cleared. Without terrain or a fire nothing is added.
void CGameLogic::CollectBurnablesInBox(const C3DVector& a, const C3DVector& b, float width,
                                       std::vector<CTerrainDecoration*>& out, bool groundFuels,
                                       bool canopyFuels) {
  CRenderablePatchGrid* terrain = m_Level != nullptr ? m_Level->GetPatchGrid() : nullptr;
  CFireMatrix* fire = m_Level != nullptr ? m_Level->GetFire() : nullptr;
  const FireConstants* constants = fire != nullptr ? fire->GetConstants() : nullptr;
  if (terrain == nullptr || constants == nullptr) return;
  CBox box(C3DVector(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)),
           C3DVector(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)));
  box.Grow(C3DVector(width, width, width));
  std::vector<CTerrainDecoration*>& items = m_SectionScratch;
  items.clear();
  terrain->GetPatchSectionsInBox(box, items, true, true);
  for (CTerrainDecoration* item : items) {
    if (!IsShown(item)) continue;
    CStaticBurnable* burnable = FindBurnable(item);
    if (burnable == nullptr) continue;
    // A plant counts when its edge is within reach, not just its centre: width 2, coverage radius
    // 1.5 and scale 2 give a reach of 5.
    const float reach = width + burnable->GetCoverageRadius(fire) * item->GetScale();
    if (SegmentDistance2D(a, b, item->m_Instance->GetWorldTransform().position) > reach) continue;
    const FuelRecord* fuel = GetFuelRecord(*constants, burnable->GetFuelType());
    // A fuel type with no record or with density 0 has nothing to clear and is left out.
    if (fuel == nullptr || fuel->DensityFactor == 0.0f) continue;
    // A plant belongs to one group only: canopy when its fuel has a positive canopy factor, ground
    // otherwise. The matching flag decides whether it is kept.
    if (fuel->CanopyFactor > 0.0f ? canopyFuels : groundFuels) out.push_back(item);
  }
}

void CGameLogic::CollectBurnables(const C3DVector& a, const C3DVector& b, float width,
                                  std::vector<BurnableInfo>& out) {
  // This needs a list of its own, because CollectBurnablesInBox clears and refills
  // m_SectionScratch while it adds to this one.
  std::vector<CTerrainDecoration*>& items = m_BurnableScratch;
  items.clear();
  CollectBurnablesInBox(a, b, width, items, true, true);
  CFireMatrix* fire = m_Level != nullptr ? m_Level->GetFire() : nullptr;
  for (CTerrainDecoration* item : items) {
    // Neither burnable nor fire is tested here: CollectBurnablesInBox keeps just the plants that
    // have a burnable part, and adds none when there is no fire.
    CStaticBurnable* burnable = FindBurnable(item);
    BurnableInfo info;
    // The handle is the address of the plant's ground-draw part, the same one FindPlacedDecoration
    // searches for when the plant is to be cleared later.
    info.handle = item->GetGDI();
    info.isStaticBurnable = true;
    info.position = item->m_Instance->GetWorldTransform().position;
    info.clearingCentre = info.position;
    info.standDistance = burnable->GetCoverageRadius(fire) * item->GetScale();
    info.fuelType = burnable->GetFuelType();
    const CBox bounds = item->m_Instance->GetBounds(true);
    info.sizeX = bounds.max.x - bounds.min.x;
    info.sizeY = bounds.max.y - bounds.min.y;
    out.push_back(info);
  }
}

void CGameLogic::ClearBurnableObject(CTerrainDecoration* decoration) {
  if (!IsShown(decoration)) return;
  // The plant is marked, not deleted, so RestoreDecorations can bring it back. The mark is set
  // before the path grid is worked out again around it, and a second call for the same plant ends
  // at the test above.
  decoration->SetRemoved(true);
  CGameGrid* grid = m_Level != nullptr ? m_Level->GetPathGrid() : nullptr;
  if (grid == nullptr) return;
  const C3DVector& at = decoration->m_Instance->GetWorldTransform().position;
  const C3DVector half(kClearingRebuildHalfSize, kClearingRebuildHalfSize, kClearingRebuildHalfSize);
  const CBox box(at - half, at + half);
  grid->MarkObstaclesInBox(box, true);
  grid->RefreshRegion(box);
}

void CGameLogic::RestoreDecorations() {
  CRenderablePatchGrid* terrain = m_Level != nullptr ? m_Level->GetPatchGrid() : nullptr;
  if (terrain == nullptr) return;
  for (CRenderablePatchSquare* patch : terrain->GetPatchList()) {
    for (CTerrainDecoration& item : patch->GetDecorations()) item.SetRemoved(false);
  }
  // The grid is refreshed once over the whole terrain after the last plant is back, which spares a
  // refresh for each plant.
  if (CGameGrid* grid = m_Level->GetPathGrid()) {
    grid->MarkObstaclesInBox(terrain->GetBounds(), true);
    grid->RefreshRegion(terrain->GetBounds());
  }
}

// Draws nothing before the first tick. A held back buffer lock is released before the scene is
// drawn, and the caller's word is set to null so that it no longer names a lock that has ended.
void CGameLogic::Render(CRenderContext* context, CSurfaceLock** lockWord) {
  if (!m_Started || m_Level == nullptr || context == nullptr) return;
  if (lockWord != nullptr && *lockWord != nullptr) {
    if (context->GetRasterizer() != nullptr) context->GetRasterizer()->UnlockBackBuffer();
    *lockWord = nullptr;
  }
  context->m_Camera = *m_Level->GetCurrentCamera();
  // The projected shadows are prepared from the same view before the level
  // draws with every other pass.
  m_Level->PrepareShadows(context);
  m_Level->Render(context, nullptr, 0x1FE);
  if (CGameWorld* world = GetGameWorld()) world->m_TickRequested = 1;
}

void CGameLogic::HandleInput(UIInputEvent& event) {
  CGameWorld* world = GetGameWorld();
  CSessionManager* session = world != nullptr ? world->GetSessionManager() : nullptr;
  // The local player takes input through the object it controls.
  CPlayer* player = session != nullptr ? session->GetLocalPlayer() : nullptr;
  // The cast gives null for a missing player or avatar, and also for an avatar that cannot be
  // controlled, so one test covers these cases.
  if (auto* avatar = dynamic_cast<CControllableObject*>(player != nullptr ? player->GetAvatar() : nullptr))
    avatar->HandleControlEvent(event);
  if (!DebugSwitches::EngineDiagnostics || m_Level == nullptr) return;
  if (event.control == 7) m_Level->PrevCamera();
  if (event.control == 8) m_Level->NextCamera();
}

// Brings the layer back to the start of a level without building it again. Work records are
// cleared before planned lines, since clearing them adds to the list of lines to delete. With
// m_Started false, drawing waits for the next tick.
void CGameLogic::Reset() {
  m_UnitsLost = 0;
  m_Started = false;
  AddMoney(0.0f, 0.0f, 0.0f, true);
  for (uint32_t i = 0; i < m_Pools.size(); ++i) SetPool(i, 0, 0, true);
  ClearWorkRecords();
  ClearPlannedLines();
  RestoreDecorations();
  m_Halted = false;
  SetGameSpeed(0);
}

void CGameLogic::SetGameSpeed(int32_t speed) {
  m_GameSpeed = speed;
  static const float kScales[] = {1.0f, 2.5f, 8.0f};
  CGameWorld* world = GetGameWorld();
  // Speeds 0, 1 and 2 run the world at 1, 2.5 and 8 times normal time; another number leaves the
  // time scale as it is.
  if (world != nullptr && speed >= 0 && speed <= 2) world->SetTimeScale(kScales[speed]);
}

// The income given here takes the place of the one still running, even when the amount is added,
// so what was left of the old income is not paid. A negative duration counts as 0.
void CGameLogic::AddMoney(float amount, float cashPerSecond, float cashSeconds, bool replace) {
  if (replace) {
    m_TotalGranted = m_Money = amount;
  } else {
    m_TotalGranted += amount;
    m_Money += amount;
  }
  m_CashRate = cashPerSecond;
  m_CashTime = cashSeconds > 0.0f ? cashSeconds : 0.0f;
  m_PoolsChanged = true;
}

void CGameLogic::TickMoneyAndPools(float seconds) {
  if (m_CashTime > 0.0f && seconds > 0.0f) {
    // Pays only for the time that is left, so a long tick cannot overpay: at 10 per second with 3
    // seconds left, a tick of 5 seconds pays 30.
    const float paid = m_CashRate * std::min(seconds, m_CashTime);
    m_Money += paid;
    m_TotalGranted += paid;
    m_CashTime = std::max(m_CashTime - seconds, 0.0f);
    m_PoolsChanged = true;
  }
  for (uint32_t type = 0; type < m_Pools.size(); ++type) {
    UnitPool& pool = m_Pools[type];
    // A pool waits for nothing when its at-once places are full or when no units are queued, so
    // its timer stands still.
    if (pool.available >= pool.atOnce || pool.queued == 0) continue;
    pool.restockTimer -= seconds;
    if (pool.restockTimer > 0.0f) continue;
    pool.restockTimer = 0.0f;
    ++pool.available;
    --pool.queued;
    // The next unit waits a full equip delay. At most one unit is restocked in a tick, and time
    // beyond the delay is not carried over.
    if (pool.available < pool.atOnce) pool.restockTimer = EquipDelay(type);
    m_PoolsChanged = true;
  }
}

// Allots units of a type: atOnce are ready now and the rest wait in the queue. A total of 12 with
// 5 at once gives 5 available and 7 queued. The total adds up over calls, while the at-once number
// is replaced.
void CGameLogic::SetPool(uint32_t type, int32_t total, uint32_t atOnce, bool replace) {
  if (type >= m_Pools.size()) return;
  UnitPool& pool = m_Pools[type];
  // -1 stands for an unlimited supply and is kept as 9999; other negative totals become 0.
  const uint32_t count = total == -1 ? 9999u : uint32_t(std::max(total, 0));
  if (replace) {
    pool.total = pool.queued = pool.atOnce = 0;
    pool.available = atOnce;
  } else {
    pool.atOnce = atOnce;
    pool.total += count;
    // More at once than allocated queues nothing (the count never wraps).
    pool.queued += count > atOnce ? count - atOnce : 0;
    pool.available = atOnce;
  }
  m_PoolsChanged = true;
}

uint32_t CGameLogic::TakeUnitFromPool(uint32_t type, uint32_t count) {
  if (type >= m_Pools.size()) return 0;
  UnitPool& pool = m_Pools[type];
  // All or nothing: asking for 3 when 2 are available takes none and returns 0.
  if (count > pool.available) return 0;
  pool.available -= count;
  // Taking units starts the equip delay afresh, even if the pool was partly through one.
  if (pool.queued > 0) pool.restockTimer = EquipDelay(type);
  m_PoolsChanged = true;
  return count;
}

// Returned units fill the free at-once places first and then the queue, which cannot grow past the
// total; units beyond both limits are dropped.
void CGameLogic::RestockPool(uint32_t type, uint32_t count) {
  if (type >= m_Pools.size()) return;
  UnitPool& pool = m_Pools[type];
  for (uint32_t i = 0; i < count; ++i) {
    if (pool.available < pool.atOnce) {
      ++pool.available;
    } else if (pool.queued < pool.total) {
      ++pool.queued;
    }
  }
  if (pool.available == pool.atOnce) pool.restockTimer = 0.0f;
  m_PoolsChanged = true;
}

uint32_t CGameLogic::GetAvailableUnitCount(uint32_t type) const {
  if (type >= m_Pools.size()) return 0;
  const UnitPool& pool = m_Pools[type];
  // The answer is capped for a large queue. An unlimited pool with 5 at once holds 5 available and
  // 9994 queued, which is 9999.
  return pool.queued > 9999 ? 9999 : pool.available + pool.queued;
}

float CGameLogic::GetTimeToFullPool(uint32_t type) const {
  if (type >= m_Pools.size()) return 0.0f;
  const UnitPool& pool = m_Pools[type];
  // The subtraction is done in 64 bits, because available can exceed atOnce and an unsigned result
  // would wrap. With 5 at once, 2 available, a delay of 10 and 4 seconds on the timer, 3 are
  // missing, one is already under way, and the answer is 2 * 10 + 4 = 24.
  int64_t n = int64_t(pool.atOnce) - int64_t(pool.available);
  if (pool.restockTimer > 0.0f) --n;
  return float(std::max<int64_t>(n, 0)) * EquipDelay(type) + pool.restockTimer;
}

// The loss is counted even for a null unit. A lost vehicle also explodes, which hurts units near
// it and shakes the camera but lights no fire.
void CGameLogic::OnUnitLost(CVNUnit* unit, bool announce) {
  ++m_UnitsLost;
  if (unit == nullptr) return;
  CHUDInterface* hud = m_Level != nullptr ? m_Level->GetHUD() : nullptr;
  if (announce && hud != nullptr) {
    const char* name = GetString(GetObjectTypeName(unit->Type()));
    // Falls back to the type name when no text is found for it; snprintf cuts a name too long for
    // the buffer.
    char text[256];
    std::snprintf(text, sizeof(text), "%s has been lost!",
                  name != nullptr ? name : GetObjectTypeName(unit->Type()));
    hud->AddMessage(text);
  }
  if (unit->IsVehicle()) {
    const GeneralGameConstants* g = General();
    OnExplosion(unit->GetPosition(), g != nullptr ? g->BoomRange : 0.0f, 0.0f, 0, false, false, true, true);
  }
  PlayUISound(kUnitLostSound);
}

void CGameLogic::OnExplosion(const C3DVector& position, float radius, float ignitionRadius, int32_t strikes,
                             bool ignitionFlag, bool ignite, bool damageUnits, bool shake) {
  if (ignite && m_Level != nullptr && m_Level->GetFire() != nullptr) {
    for (int32_t i = 0; i < strikes; ++i) {
      // Strikes are spread over a square around the blast: with radius 10, a draw of 0.75 moves
      // the point by +5 and a draw of 0.5 leaves it in the centre. The draws come from the level's
      // own random source, so their number and order affect what later draws return.
      const float x = position.x + 2.0f * radius * (m_Level->NextRandom() - 0.5f);
      const float y = position.y + 2.0f * radius * (m_Level->NextRandom() - 0.5f);
      m_Level->GetFire()->IgniteRadius(C3DVector(x, y, position.z), ignitionRadius, -1.0f, ignitionFlag);
    }
  }
  PlayUISound(kExplosionSound);
  if (damageUnits) {
    const GeneralGameConstants* g = General();
    BlastUnits(position, radius, g != nullptr ? g->BoomDamage : 0.0f);
  }
  if (shake) StartCameraShake();
  if (m_Level != nullptr && m_Level->GetHUD() != nullptr)
    m_Level->GetHUD()->AddMessage(GetString("ExplosionOccurred"));
}

// Hurts the living units within the radius and makes them run from the blast. The damage is the
// same at the edge as in the centre.
void CGameLogic::BlastUnits(const C3DVector& position, float radius, float damage) {
  if (m_Level == nullptr) return;
  C3DVector ground = position, normal;
  m_Level->GetGround(position.x, position.y, ground, normal);
  const std::vector<uint32_t> units = m_Level->GetUnitList();
  for (uint32_t id : units) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    if (unit == nullptr || unit->GetEnergy() <= 0.0f) continue;
    // Units on the ground are measured from the ground under the blast. Hovering ones are measured
    // from the blast point raised by their own altitude.
    C3DVector from = unit->Type().HoverElevation == 0.0f ? ground : position;
    if (unit->Type().HoverElevation != 0.0f) from.z += unit->GetAltitude();
    if ((unit->GetPosition() - from).LengthSquared() > radius * radius) continue;
    const C3DVector away = Normalized(unit->GetPosition() - position);
    std::unique_ptr<CAIActionScript> old = unit->SetActionScript(nullptr, false);
    // The interrupted action is not lost: it is taken from the unit and handed to the danger
    // action, which owns it from then on. The cast relies on a unit's script being a CUnitAction.
    std::unique_ptr<CUnitAction> kept(static_cast<CUnitAction*>(old.release()));
    unit->SetActionScript(
        std::make_unique<CDangerAction>(std::move(kept), unit->GetPosition() + away * 15.0f), false);
    unit->SetEnergy(unit->GetEnergy() - damage);
  }
}

void CGameLogic::StartCameraShake() {
  if (m_Level == nullptr || m_Level->GetSwoopCam() == nullptr) return;
  // A second blast during a shake starts the full duration again and does not add to it.
  m_ShakeRemaining = m_ShakeDuration;
  m_ShakeTimer = m_ShakeInterval;
}

void CGameLogic::TickCameraShake(float seconds) {
  if (m_ShakeRemaining <= 0.0f) return;
  m_ShakeRemaining -= seconds;
  if (m_ShakeRemaining <= 0.0f) {
    m_ShakeRemaining = 0.0f;
    return;
  }
  m_ShakeTimer -= seconds;
  if (m_ShakeTimer > 0.0f) return;
  // The push changes side at each interval and shrinks with the time left: halfway through the
  // shake it is half of m_ShakeAmplitude. It is added to the current focal point, so the camera
  // can still be moved meanwhile.
  m_ShakeSign = -m_ShakeSign;
  m_ShakeTimer = m_ShakeInterval;
  CSwoopCam* camera = m_Level != nullptr ? m_Level->GetSwoopCam() : nullptr;
  if (camera == nullptr) return;
  const C3DVector side = camera->m_View.m_Orientation.rows[1];
  camera->SetFocalPoint(
      camera->m_FocalPoint + side * (m_ShakeSign * (m_ShakeRemaining / m_ShakeDuration) * m_ShakeAmplitude),
      false);
}

// UINT32_MAX means no unit. The id and the camera's tracking flag are set together here, and
// FollowTrackedUnit relies on both.
void CGameLogic::SetTrackedUnit(uint32_t id) {
  CSwoopCam* camera = m_Level != nullptr ? m_Level->GetSwoopCam() : nullptr;
  if (camera == nullptr) return;
  m_TrackedUnit = id;
  camera->m_Tracking = id != UINT32_MAX;
}

void CGameLogic::FollowTrackedUnit() {
  if (m_TrackedUnit == UINT32_MAX || m_Level == nullptr) return;
  CCommandLayerInterface* commands = m_Level->GetCommandLayer();
  if (commands == nullptr || !commands->IsSelected(m_TrackedUnit)) {
    SetTrackedUnit(UINT32_MAX);
    return;
  }
  CVNUnit* unit = CUnitLevel::GetUnit(m_TrackedUnit);
  CSwoopCam* camera = m_Level->GetSwoopCam();
  if (unit == nullptr || camera == nullptr) return;
  // The camera's flag can be cleared elsewhere, and the id is then dropped as well so that the
  // view is not pulled back to the unit.
  if (!camera->m_Tracking) {
    SetTrackedUnit(UINT32_MAX);
    return;
  }
  camera->SetFocalPoint(unit->GetPosition(), true);
}

bool CGameLogic::IsSafeToLand(const C3DVector& point) {
  CFireMatrix* fire = m_Level != nullptr ? m_Level->GetFire() : nullptr;
  if (fire == nullptr) return true;
  return fire->GetTemperatureAt(point, true, true) <= fire->GetAmbientTemperature();
}

// Checks a landing point and, unless checkOnly is set, moves it to a free spot of the structure
// below. With checkOnly, true says only that the ground is level and not heated, and structureId
// and spot stay unset.
bool CGameLogic::FindFreeHelipad(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                                 bool checkOnly) {
  structureId = UINT32_MAX;
  spot = -1;
  if (m_Level == nullptr) return false;
  C3DVector ground, normal(0.0f, 0.0f, 1.0f);
  m_Level->GetGround(point.x, point.y, ground, normal);
  // The ground must be nearly level: a normal.z of 0.95 is a slope of about 18 degrees.
  if (normal.z < 0.95f || !IsSafeToLand(point)) return false;
  if (checkOnly) return true;
  const uint32_t own = unit != nullptr ? unit->GetSpotStructure() : UINT32_MAX;
  for (uint32_t id : m_Level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (structure == nullptr || !Contains2D(structure->m_Bounds, point)) continue;
    // Structures other than helipads are passed over, except the one where the unit already has
    // its spot.
    if (std::strcmp(GetObjectTypeName(structure->Type()), "Helipad") != 0 && id != own) continue;
    const int32_t kinds[] = {kSpotParkingSpot, kSpotChinookParkingSpot, kSpotHeliSpot,
                             kSpotHelicopterHealPoint};
    const int32_t found =
        structure->FindFreeSpotOfKinds(kinds, 4, unit != nullptr ? unit->GetId() : UINT32_MAX);
    if (found < 0) continue;
    // A spot held by another unit is not free for this one.
    const StructureSpot* s = structure->GetSpot(found);
    if (s->occupant != UINT32_MAX && (unit == nullptr || s->occupant != unit->GetId())) continue;
    point = s->transform.position;
    structureId = id;
    spot = found;
    return true;
  }
  return false;
}

// Turns an ordered point into one the unit can go to. Hovering units look for a landing place,
// vehicles ordered onto a structure get a free heal point there, and the rest need a point they
// can reach. On false, structureId may still name the structure that had no free spot.
bool CGameLogic::ResolveOrderDestination(CVNUnit* unit, C3DVector& point, uint32_t& structureId,
                                         int32_t& spot, int32_t flag) {
  structureId = UINT32_MAX;
  spot = -1;
  if (unit == nullptr) return false;
  if (unit->Type().HoverElevation > 0.0f) return FindFreeHelipad(unit, point, structureId, spot, flag != 0);
  CNavInterface* nav = unit->GetNavInterface();
  if (unit->IsVehicle()) {
    uint32_t id = GetStructureAt(point);
    if (id != UINT32_MAX) {
      // An order onto the command center sends a vehicle that has a spot in another structure back
      // to that structure.
      if (id == m_CommandCenter && unit->GetSpotStructure() != UINT32_MAX) id = unit->GetSpotStructure();
      structureId = id;
      CVNStructure* structure = CUnitLevel::GetStructure(id);
      const int32_t found =
          structure != nullptr ? structure->FindFreeSpot(kSpotVehicleHealPoint, unit->GetId()) : -1;
      if (found < 0) return false;
      // Reach is tested for the ordered point, before point is replaced by the position of the
      // spot.
      if (nav == nullptr || !nav->CanReach(point)) return false;
      point = structure->GetSpot(found)->transform.position;
      spot = found;
      return true;
    }
  }
  return nav != nullptr && nav->CanReach(point);
}

// Keeps the first structure whose type name matches, for ResolveOrderDestination to compare with.
// The result is UINT32_MAX when there is none, which also clears an earlier answer.
uint32_t CGameLogic::FindCommandCenter() {
  m_CommandCenter = UINT32_MAX;
  if (m_Level == nullptr) return m_CommandCenter;
  for (uint32_t id : m_Level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (structure != nullptr && std::strcmp(GetObjectTypeName(structure->Type()), "Command Center") == 0) {
      m_CommandCenter = id;
      break;
    }
  }
  return m_CommandCenter;
}

void CGameLogic::GetWorldCenter(C3DVector& out) {
  out.Set(0.0f, 0.0f, 0.0f);
  if (m_Level == nullptr || m_Level->GetPatchGrid() == nullptr) return;
  const CBox& box = m_Level->GetPatchGrid()->GetBounds();
  out = (box.min + box.max) * 0.5f;
}

// Starts the record of work along a planned line and lays an empty trail over it. The new record
// has no units assigned, and ScanWorkRecords drops such records, so the caller must assign units
// before the next scan.
WorkRecord* CGameLogic::CreateWorkRecord(int32_t plannedLine, int32_t trailType) {
  CSplineManager* splines = m_Level != nullptr ? m_Level->GetSplineManager() : nullptr;
  if (splines == nullptr) return nullptr;
  std::vector<CSplineSection*> sections;
  splines->GetLineSections(plannedLine, sections);
  if (sections.empty()) return nullptr;
  const float length = splines->GetLineLength(plannedLine);
  // A line without length is refused, since the progress step below divides by it.
  if (length == 0.0f) return nullptr;
  WorkRecord record;
  record.plannedLine = plannedLine;
  record.trailType = trailType;
  const float width = splines->GetLineWidth(plannedLine);
  int32_t texture = -1, fade = 0;
  if (VarnholtGameConstants* k = GetGameConstants()) {
    if (const TrailConstants* trail = GetTrailType(*k, uint32_t(trailType))) {
      texture = trail->TextureFilename;
      fade = trail->NumFadeSegments;
    }
  }
  record.trailLine = splines->CreateTrailAlongLine(plannedLine, texture, width * 0.5f);
  splines->SetLineProgress(record.trailLine, 0, fade, 0, 1.0f);
  record.progress = 0.0f;
  record.lineLength = length;
  record.lineWidth = width;
  // One step covers a stretch as long as the line is wide: width 4 on a length of 100 gives 0.04,
  // or 25 steps.
  record.progressStep = width / length;
  m_WorkRecords.push_back(record);
  return &m_WorkRecords.back();
}

WorkRecord* CGameLogic::FindWorkRecord(int32_t plannedLine) {
  for (WorkRecord& record : m_WorkRecords) {
    if (record.plannedLine == plannedLine) return &record;
  }
  return nullptr;
}

// Ends the records that no unit works on any more. Their planned lines are only noted here, if
// they still have a length, and stay until ClearPlannedLines deletes them.
void CGameLogic::ScanWorkRecords() {
  CSplineManager* splines = m_Level != nullptr ? m_Level->GetSplineManager() : nullptr;
  for (auto it = m_WorkRecords.begin(); it != m_WorkRecords.end();) {
    if (!it->assigned.empty()) {
      ++it;
      continue;
    }
    it->Cancel();
    if (splines != nullptr && splines->GetLineLength(it->plannedLine) > 0.0f)
      m_EndedLines.push_back(it->plannedLine);
    it = m_WorkRecords.erase(it);
  }
}

void CGameLogic::ClearWorkRecords() {
  CSplineManager* splines = m_Level != nullptr ? m_Level->GetSplineManager() : nullptr;
  for (WorkRecord& record : m_WorkRecords) {
    record.Cancel();
    if (splines != nullptr && splines->GetLineLength(record.plannedLine) > 0.0f) {
      m_EndedLines.push_back(record.plannedLine);
    }
  }
  m_WorkRecords.clear();
}

void CGameLogic::ClearPlannedLines() {
  CSplineManager* splines = m_Level != nullptr ? m_Level->GetSplineManager() : nullptr;
  if (splines != nullptr) {
    for (int32_t line : m_EndedLines) splines->DeleteLine(line);
  }
  // Emptied so that a later call does not delete the same line numbers again.
  m_EndedLines.clear();
}

void CGameLogic::RecordOrder(const C3DVector& first, const C3DVector& second, uint32_t word1, uint32_t word2,
                             const std::vector<uint32_t>& units, uint32_t orderId) {
  OrderRecord record;
  record.first = first;
  record.second = second;
  record.word1 = word1;
  record.word2 = word2;
  for (uint32_t id : units) {
    CVNUnit* unit = CUnitLevel::GetUnit(id);
    CUnitAction* action = unit != nullptr ? unit->GetAction() : nullptr;
    // The serial ties the order to the action the unit has now, so a later action of the same unit
    // is not taken for this one.
    if (action != nullptr) record.actions.push_back({id, action->GetSerial()});
  }
  if (record.actions.empty()) return;
  // m_Orders and m_OrderIds run in parallel, and entries are added and erased in pairs. An order
  // that gave no unit an action has already been turned away above.
  m_Orders.push_back(record);
  m_OrderIds.push_back(orderId);
}

void CGameLogic::RecordOrder(const C3DVector& first, const C3DVector& second, float radius, CColor colour,
                             const std::vector<uint32_t>& units, int32_t mode) {
  // The radius is stored by its bits and not converted, so reading word1 back with bit_cast gives
  // the exact float.
  RecordOrder(first, second, std::bit_cast<uint32_t>(radius), colour.value, units, uint32_t(mode));
}

int64_t CGameLogic::GetOrderIdAt(size_t index) const {
  // Recorded ids are unsigned 32-bit numbers, so -1 in the wider return type cannot be mistaken
  // for one.
  if (index >= m_OrderIds.size()) return -1;
  return *std::next(m_OrderIds.begin(), long(index));
}

void CGameLogic::CollectOrderUnits(size_t index, std::set<uint32_t>& out) const {
  if (index >= m_Orders.size()) return;
  for (const OrderRecord::Entry& entry : std::next(m_Orders.begin(), long(index))->actions)
    out.insert(entry.unit);
}

// Drops units that have finished, been lost or moved on to another action, and then the orders
// left without units. The average covers the units still at work: 0.2 and 0.6 give 0.4, and when
// the second one finishes it falls back to the first one's progress.
void CGameLogic::PruneOrders() {
  auto id = m_OrderIds.begin();
  for (auto order = m_Orders.begin(); order != m_Orders.end();) {
    float sum = 0.0f;
    auto& actions = order->actions;
    actions.erase(std::remove_if(actions.begin(), actions.end(),
                                 [&sum](const OrderRecord::Entry& entry) {
                                   CVNUnit* unit = CUnitLevel::GetUnit(entry.unit);
                                   CUnitAction* action = unit != nullptr ? unit->GetAction() : nullptr;
                                   if (action == nullptr || action->GetSerial() != entry.serial ||
                                       action->GetProgress() >= 1.0f)
                                     return true;
                                   sum += action->GetProgress();
                                   return false;
                                 }),
                  actions.end());
    if (actions.empty()) {
      order = m_Orders.erase(order);
      // The id is erased together with its order; otherwise GetOrderIdAt would give later orders
      // the wrong ids.
      id = m_OrderIds.erase(id);
      continue;
    }
    order->averageProgress = sum / float(actions.size());
    ++order;
    ++id;
  }
}
