#pragma once
// The game's level: the framework's level with what a playable scenario
// needs: the fire, the path grid, the structure footprints, the swoop
// camera, the lists of its units and structures with their lookups, and the
// game-rules layer on the world's layer stack, which ticks it.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/level/GameLevel.h"
#include "rules/ChallengeFile.h"
#include "units/Footprint.h"
#include "units/UnitLevel.h"

class CChallengeLogic;
class CFireMatrix;
class CGameLogic;
class CSplineManager;
class CSwoopCam;
struct UnitConstants;

struct SavegameFileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using SavegameFile = std::unique_ptr<std::FILE, SavegameFileCloser>;

class CVarnholtLevel : public CGameLevel, public CUnitLevel {
 public:
  CVarnholtLevel();
  ~CVarnholtLevel() override;
  const char* GetName() override { return "<Varnholt Level>"; }

  // Opens the level from its source: a settings file that is a challenge
  // opens the challenge's scenario (a settings file that is not is the
  // scenario itself); a savegame names its challenge and scenario. The
  // challenge file is read once, here, and its value goes to the level's
  // challenge logic.
  bool Open(const LevelSource& source, bool showLoadScreen) override;
  // Opens the level from settings text: cameras, footprints, fire, path
  // grid, the game-rules layer and the challenge logic; then the structures
  // of a default savegame when one was opened (its name for the lines).
  bool LoadFromText(const std::string& text, const char* argument, bool showLoadScreen,
                    SavegameFile defaultSavegame = nullptr, const std::string& savegameName = std::string());
  // Reads (or, for tools and tests, writes) a savegame; with scenario the
  // level is opened from the savegame's scenario first. False when nothing
  // was loaded or a record was cut short.
  bool SerializeSavegame(std::FILE* file, const char* path, bool writing, bool withScenario);
  // Writes the level's structures as a savegame, beside the file and then
  // renamed over it.
  bool WriteSavegame(const char* path);
  // The framework's tick, then one fire step.
  void Tick(float seconds) override;
  // The load screen of the scenario's "LoadScreenUI" art set, on top of the
  // layers; false (and none) when the file is missing or not an art set.
  bool CreateLoadScreen() override;
  // Stage 4 lights the load screen's match.
  void UpdateLoadScreen(uint32_t step) override;
  // The path grid's view is drawn on top while game debugging is on and R
  // is held.
  void Render(CRenderContext* context, void* target, uint32_t passFlags) override;
  // The status graphics over units, within the overlay's depth range; none
  // during a cut scene.
  void RenderNearOverlay(CRenderContext* context, const float viewport[6]) override;
  // The command layer's markers, then the fire's particles (or its nodes).
  void RenderEffects(CRenderContext* context) override;

  void SetUpCameras();
  void BuildFootprints();
  // The sounds the unit and structure types play (chosen, moving, loading)
  // are read with the level, not at their first play.
  void LoadTypeSounds();
  void CreateFire();
  // The fire and the path grid touch the grid they were made on when they
  // go (the fire resets the ground it burnt, the path grid takes its drawers
  // off), so both go before the grid does; CreateFire and CreatePathGrid
  // make them for the new one.
  void SetPatchGrid(std::unique_ptr<CRenderablePatchGrid> grid) override;
  void CreatePathGrid();
  // The command layer from the registered factory, on top of the world's
  // layer stack; below the game rules, which come after it. Once per level.
  void CreateCommandLayer();
  // The game-rules layer, on top of the world's layer stack.
  void CreateGameLogic();
  // The challenge logic for the level's challenge file, on top of the stack.
  void CreateChallengeLogic();
  // Mode -1 puts the fire out and lets play go on; any other freezes play.
  void ResetFire(int32_t mode);
  // The bitmap editor and the level edit layer reset the level through it.
  void ResetLevelState(int32_t mode) override { ResetFire(mode); }
  // Down and up by what the unit types' boxes reach at work: a mesh's radius
  // below the lowest ground, the spot crews' canopy reach, aircraft at their
  // hover or run height over the highest ground.
  void GrowOctreeBox(CBox& box) const override;

  CVNUnit* FindUnitByAlias(const char* text, bool exact);
  const UnitConstants* FindUnitTypeByMesh(const char* meshPath);
  const StructureConstants* FindStructureTypeByMesh(const char* meshPath);

  CFireMatrix* GetFire() const { return m_Fire.get(); }
  CGameLogic* GetGameLogic() const { return m_GameLogic; }
  // True while the game-rules layer this level made is still the live one.
  bool HasLiveGameLogic() const;
  CChallengeLogic* GetChallengeLogic() const { return m_ChallengeLogic; }
  CSplineManager* GetSplineManager() const { return m_SplineManager.get(); }
  CSwoopCam* GetSwoopCam() const;
  const std::vector<CFootprint>& GetFootprints() const { return m_Footprints; }
  const std::string& GetChallengeFile() const { return m_ChallengeFile; }
  void SetChallengeFile(const std::string& name) { m_ChallengeFile = name; }

  // --- the level as units see it ---
  CGameGrid* GetPathGrid() override { return m_PathGrid.get(); }
  CRenderablePatchGrid* GetTerrain() override { return GetPatchGrid(); }
  float GetFireTemperatureAt(const C3DVector& point) override;
  float GetAmbientTemperature() override;
  float GetMinCombustionHeat() override;
  void RecalcFuelInBox(const CBox& box) override;
  float GetFuelDensityFactor(int32_t fuelType) override;
  float GetShakeNBakeResistanceFactor() override;
  float GetAirResistanceFactor() override;
  int32_t GetUnitTypeIndex(const void* type) override;
  uint32_t GetNumStructureTypes() override;
  const StructureConstants* GetStructureType(uint32_t index) override;
  const CFootprint* GetStructureFootprint(uint32_t index) override;
  int32_t GetStructureTypeIndex(const void* type) override;
  void GetBoomValues(int32_t& count, float& range, float& radius) override;
  float NextRandom() override;
  bool FindFreeHelipad(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                       bool checkOnly) override;
  bool ResolveOrderDestination(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                               int32_t flag) override;
  uint32_t GetCommandCenter() override;
  uint32_t FindCommandCenter() override;
  uint32_t TakeUnitFromPool(uint32_t typeIndex, uint32_t count) override;
  void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy) override;
  void OnUnitLost(CVNUnit* unit, bool announce) override;
  void OnExplosion(const C3DVector& position, float radius, float ignitionRadius, int32_t strikes,
                   bool ignitionFlag, bool ignite, bool damageUnits, bool shake) override;
  float GetCarrierUnloadDelay() override;

 private:
  void RemoveFire();
  std::unique_ptr<CFireMatrix> m_Fire;
  std::unique_ptr<CSplineManager> m_SplineManager;
  // What the fire-fighting actions reach of this level, registered while it
  // is open.
  std::unique_ptr<CGameGrid> m_PathGrid;
  std::vector<CFootprint> m_Footprints;
  CGameLogic* m_GameLogic = nullptr;
  CChallengeLogic* m_ChallengeLogic = nullptr;
  // Reads the challenge file the level plays unless it has been read.
  ChallengeFile& ReadChallenge();

  std::string m_ChallengeFile;
  // The challenge file as read: the swoop camera starts from its camera
  // keys, the challenge logic takes its value.
  ChallengeFile m_Challenge;
};

// The world's current level, null when none is loaded.
CGameLevel* GetCurrentLevel();
// The current level when it is the game's.
CVarnholtLevel* GetVarnholtLevel();
// The ground cache beside a savegame: everything after the last "." of the
// file name replaced by "map" (".map" appended when the name has none).
std::string GetGroundCacheName(const std::string& savegame);
// The challenge file named in a savegame's header; false when the file
// cannot be opened or ends before the name.
bool ReadSavegameChallenge(const char* path, std::string& challenge);

// Opens a savegame for reading through the platform's path resolver, so a
// name in any letter case or with either separator finds the file; null
// when it cannot be opened.
SavegameFile OpenSavegame(const char* path);
