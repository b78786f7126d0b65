#pragma once
// The layer that runs a level's rules while it is played: it drives the
// level's tick (and with it the fire), keeps the player's money and the
// purchase pools of the unit types, sets the game speed, counts lost units,
// keeps the fire-line work records and the issued orders, handles
// explosions, shakes and steers the camera, and answers where units can land
// or park. One exists at a time, reachable through GetGameLogic.

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Color.h"
#include "fire/FireSounds.h"
#include "framework/world/GameActionLayer.h"
#include "rules/RulesHost.h"
#include "units/ActionServices.h"
#include "rules/SimStats.h"
#include "units/WorkRecord.h"

class CResourceTable;
class CHUDInterface;
class CStaticBurnable;
class CTerrainDecoration;
class CVarnholtLevel;
class CVNUnit;

struct UnitPool {
  uint32_t total = 0;
  uint32_t queued = 0;
  uint32_t atOnce = 0;
  uint32_t available = 0;
  float restockTimer = 0.0f;
};

class CGameLogic : public CGameActionLayer {
 public:
  explicit CGameLogic(CVarnholtLevel* level);
  ~CGameLogic() override;

  const char* GetName() override { return "GameLogic"; }
  // The add hook: speed, camera, display, money and pools from scratch.
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  // After the first tick: the level through the current camera, then the
  // world is asked for a tick at once.
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;
  // The local player first; with engine debugging controls 7 and 8 step
  // through the level's cameras.
  void HandleInput(UIInputEvent& event) override;

  void Reset();
  // The scenario statistics of the level's challenge and game number.
  const SimStatsRecord& GetSimStats() const { return m_SimStats; }
  void LoadScenarioStats();
  void SetGameSpeed(int32_t speed);
  int32_t GetGameSpeed() const { return m_GameSpeed; }

  // --- money ---
  // The cash rate is paid for cashSeconds seconds of play.
  void AddMoney(float amount, float cashPerSecond, float cashSeconds, bool replace);
  void SetMoney(float amount) { m_Money = amount; }
  float GetMoney() const { return m_Money; }
  float GetTotalGranted() const { return m_TotalGranted; }

  // --- pools (type indexes outside the pools do nothing) ---
  void SetPool(uint32_t type, int32_t total, uint32_t atOnce, bool replace);
  uint32_t TakeUnitFromPool(uint32_t type, uint32_t count);
  void RestockPool(uint32_t type, uint32_t count);
  uint32_t GetAvailableUnitCount(uint32_t type) const;
  float GetTimeToFullPool(uint32_t type) const;
  const UnitPool* GetPool(uint32_t type) const { return type < m_Pools.size() ? &m_Pools[type] : nullptr; }
  // The pools and their types' EquipDelay, one per unit type.
  void ResizePools(const std::vector<float>& equipDelays);

  void OnUnitLost(CVNUnit* unit, bool announce);
  void OnExplosion(const C3DVector& position, float radius, float ignitionRadius, int32_t strikes,
                   bool ignitionFlag, bool ignite, bool damageUnits, bool shake);
  void BlastUnits(const C3DVector& position, float radius, float damage);
  void StartCameraShake();
  void SetTrackedUnit(uint32_t id);
  uint32_t GetTrackedUnit() const { return m_TrackedUnit; }
  int32_t GetUnitsLost() const { return m_UnitsLost; }
  int32_t GetRainSound() const { return m_RainSound; }
  // Picks the music routine for the fire's strength (every 10 s of play).
  void UpdateMusic();
  int32_t GetMusicLevel() const { return m_MusicLevel; }
  int32_t GetMusicMode() const { return m_MusicMode; }
  // Set by the challenge screen when the level came from the challenge list.
  bool m_ChallengeOrigin = false;
  int32_t m_ChallengeNumber = -1;
  // The instant-action scenario being played; negative outside instant
  // action (its best score is kept per scenario).
  int32_t m_InstantActionIndex = -1;
  // Set while a screen that waits for the player is up (objective, results)
  // or the player paused: the level does not tick.
  uint8_t m_PauseForDialog = 0;
  bool IsPaused() const { return m_PauseForDialog != 0; }
  void SetPaused(bool paused) { m_PauseForDialog = paused ? 1 : 0; }
  // Bought units walk to one of the slots round the rally point in turn;
  // no slots means the centre itself.
  int32_t m_RallySlotIndex = 0;
  int32_t m_RallySlotCount = 8;
  // The scenario's greatest fire strength, the scale of the intensity music.
  float m_MaxFireStrength = 2000.0f;
  const FireSounds& GetFireSounds() const { return m_FireSounds; }

  // No fire heat at the point, canopy and ground alike (true without a fire).
  bool IsSafeToLand(const C3DVector& point);
  bool FindFreeHelipad(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot, bool checkOnly);
  bool ResolveOrderDestination(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                               int32_t flag);
  uint32_t FindCommandCenter();
  uint32_t GetCommandCenter() const { return m_CommandCenter; }
  void GetWorldCenter(C3DVector& out);

  // The level is going: the layer forgets it.
  void DetachLevel() { m_Level = nullptr; }
  void SetHalted(bool halted) { m_Halted = halted; }
  bool IsHalted() const { return m_Halted; }
  bool HasStarted() const { return m_Started; }
  bool m_PoolsChanged = false;

  // --- burnable decorations (the terrain's trees and bushes) ---
  // Hides a shown decoration and frees the path grid around it.
  void ClearBurnableObject(CTerrainDecoration* decoration);
  // Shows every decoration again and re-marks the whole path grid.
  void RestoreDecorations();
  // The shown static burnables near the segment from a to b (within width
  // plus their own burn radius), of the fuels asked for.
  void CollectBurnablesInBox(const C3DVector& a, const C3DVector& b, float width,
                             std::vector<CTerrainDecoration*>& out, bool groundFuels, bool canopyFuels);
  // The shown static burnables of the strip of both fuels, as the
  // fire-fighting actions see them.
  void CollectBurnables(const C3DVector& a, const C3DVector& b, float width, std::vector<BurnableInfo>& out);
  // The placed plant whose ground-draw part the handle of a burnable names;
  // null once the plant is gone (removed under a structure, say). The part
  // stays where it is while its plant's slot moves, so a handle kept over
  // ticks stays good.
  CTerrainDecoration* FindPlacedDecoration(const void* handle) const;
  // The fire's part of a placed decoration, null when it does not burn.
  static CStaticBurnable* FindBurnable(CTerrainDecoration* decoration);

  // --- work records and orders ---
  WorkRecord* CreateWorkRecord(int32_t plannedLine, int32_t trailType);
  WorkRecord* FindWorkRecord(int32_t plannedLine);
  void ClearWorkRecords();
  void ClearPlannedLines();
  void RecordOrder(const C3DVector& first, const C3DVector& second, uint32_t word1, uint32_t word2,
                   const std::vector<uint32_t>& units, uint32_t orderId);
  // A player's order: its radius and colour in the record's two words, its
  // command mode as the order id.
  void RecordOrder(const C3DVector& first, const C3DVector& second, float radius, CColor colour,
                   const std::vector<uint32_t>& units, int32_t mode);
  int64_t GetOrderIdAt(size_t index) const;
  void CollectOrderUnits(size_t index, std::set<uint32_t>& out) const;
  void ScanWorkRecords();
  void PruneOrders();
  const std::list<WorkRecord>& GetWorkRecords() const { return m_WorkRecords; }
  const std::list<OrderRecord>& GetOrders() const { return m_Orders; }
  const std::vector<int32_t>& GetEndedLines() const { return m_EndedLines; }

 private:
  // The level's display from the registered factory, on top of the stack.
  void CreateHUD();
  void TickMoneyAndPools(float seconds);
  void TickCameraShake(float seconds);
  void FollowTrackedUnit();
  // With game debugging, Shift+Ctrl+E opens the level edit layer once.
  void OpenEditLayerOnKeys();
  // The rain ambience follows the weather's precipitation.
  void UpdateRainSound();
  float EquipDelay(uint32_t type) const;

  CVarnholtLevel* m_Level;
  bool m_Started = false;
  bool m_Halted = false;
  int32_t m_GameSpeed = 0;
  uint32_t m_TrackedUnit = UINT32_MAX;
  uint32_t m_CommandCenter = UINT32_MAX;
  float m_RecordTimer = 0.0f;
  float m_FireSoundTimer = 0.0f;
  float m_MusicTimer = 0.0f;
  FireSounds m_FireSounds;
  int32_t m_RainSound = -1;
  int32_t m_MusicLevel = -1;
  // 0 calm set, 1 intensity set, 2 fading.
  int32_t m_MusicMode = 2;
  SimStatsRecord m_SimStats;
  std::list<WorkRecord> m_WorkRecords;
  std::list<OrderRecord> m_Orders;
  std::list<uint32_t> m_OrderIds;
  std::vector<int32_t> m_EndedLines;
  float m_TotalGranted = 0.0f;
  float m_Money = 0.0f;
  float m_CashRate = 0.0f;
  float m_CashTime = 0.0f;
  std::vector<UnitPool> m_Pools;
  std::vector<float> m_EquipDelays;
  // Working lists of the burnable searches, emptied on each use and kept
  // with their room: the units ask every tick.
  std::vector<CTerrainDecoration*> m_SectionScratch;
  std::vector<CTerrainDecoration*> m_BurnableScratch;
  int32_t m_UnitsLost = 0;
  float m_ShakeSign = 1.0f;
  float m_ShakeAmplitude = 3.0f;
  float m_ShakeRemaining = 0.0f;
  float m_ShakeDuration = 1.0f;
  float m_ShakeTimer = 0.0f;
  float m_ShakeInterval = 0.04f;
};

// The one game-rules layer, null when no level is played.
CGameLogic* GetGameLogic();
// Reads the sound of the resource while the level loads, so that its first
// play reads nothing; a sound whose file is not there is left for its play to
// report.
void PreloadSound(CResourceTable& resources, int32_t index);

// How the level edit layer is made: the rules' host's (RulesHost.h).
EditLayerFactory GetEditLayerFactory();
