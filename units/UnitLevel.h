#pragma once
// The level as units, structures and their actions see it: the lists of the
// units and structures in it, lookups by id, the path grid, the terrain, the
// fire's temperatures and the game rules' answers about landing spots, the
// command centre and the purchase pools. The game's level (above units)
// implements it and makes itself current when it opens; a level without
// rules or fire answers with the defaults here.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CCommandLayerInterface;
class CFootprint;
struct StructureConstants;
class CGameGrid;
class CHUDInterface;
class CRenderablePatchGrid;
class CVNBaseObject;
class CVNStructure;
class CVNUnit;

class CUnitLevel {
 public:
  CUnitLevel();
  virtual ~CUnitLevel();
  CUnitLevel(const CUnitLevel&) = delete;
  CUnitLevel& operator=(const CUnitLevel&) = delete;

  // The object of the id in the world, null when absent, dead or of another
  // class.
  static CVNBaseObject* GetVNObject(uint32_t id);
  static CVNUnit* GetUnit(uint32_t id);
  static CVNStructure* GetStructure(uint32_t id);

  std::vector<uint32_t>& GetUnitList() { return m_Units; }
  std::vector<uint32_t>& GetStructureList() { return m_Structures; }

  virtual CGameGrid* GetPathGrid() { return nullptr; }
  // The current world level's terrain unless a level supplies its own.
  virtual CRenderablePatchGrid* GetTerrain();
  // The ground point and normal under x, y; false without a terrain (the
  // point then keeps its height and the normal points up).
  bool GetGround(float x, float y, C3DVector& point, C3DVector& normal);

  // --- fire ---
  // The larger of the canopy and the ground temperature at the point.
  virtual float GetFireTemperatureAt(const C3DVector& point) {
    (void)point;
    return 0.0f;
  }
  virtual float GetAmbientTemperature() { return 0.0f; }
  virtual float GetMinCombustionHeat() { return 0.0f; }
  virtual void RecalcFuelInBox(const CBox& box) { (void)box; }
  // A fuel type's density factor; 0 for none.
  virtual float GetFuelDensityFactor(int32_t fuelType) {
    (void)fuelType;
    return 0.0f;
  }

  // --- game constants (the general ones are the rules' record) ---
  virtual float GetShakeNBakeResistanceFactor() { return 1.0f; }
  virtual float GetAirResistanceFactor() { return 1.0f; }
  // The index of a type record in the constants' Units list; -1 when absent.
  virtual int32_t GetUnitTypeIndex(const void* type) {
    (void)type;
    return -1;
  }
  // The game rules' messages for the player: a lost structure.
  virtual void OnStructureLost() {}

  // The structure types of the game constants and the footprint of each
  // (an empty footprint for an index without one).
  virtual uint32_t GetNumStructureTypes() { return 0; }
  virtual const StructureConstants* GetStructureType(uint32_t index) {
    (void)index;
    return nullptr;
  }
  virtual const CFootprint* GetStructureFootprint(uint32_t index) {
    (void)index;
    return nullptr;
  }
  virtual int32_t GetStructureTypeIndex(const void* type) {
    (void)type;
    return -1;
  }
  // The game constants' explosion values of structures with a "boom".
  virtual void GetBoomValues(int32_t& count, float& range, float& radius) {
    count = 0;
    range = radius = 0.0f;
  }
  // Puts every unit back on the ground under it (plus its altitude).
  void RestoreUnitHeights();

  // --- what the unit actions ask of the fire and the game rules ---
  // Pours water on the fire's nodes within the radius (cooling them).
  virtual void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy) {
    (void)centre, (void)radius, (void)amount, (void)canopy;
  }
  // A unit was lost; with announce the player is told.
  virtual void OnUnitLost(CVNUnit* unit, bool announce) { (void)unit, (void)announce; }
  virtual void OnExplosion(const C3DVector& position, float radius, float ignitionRadius, int32_t strikes,
                           bool ignitionFlag, bool ignite, bool damageUnits, bool shake) {
    (void)position, (void)radius, (void)ignitionRadius, (void)strikes, (void)ignitionFlag, (void)ignite,
        (void)damageUnits, (void)shake;
  }
  // Seconds between two units a carrier puts off.
  virtual float GetCarrierUnloadDelay() { return 0.0f; }
  // The centre of the terrain's bounds; the origin without a terrain.
  C3DVector GetWorldCenter();

  // The level random generator, uniform in [0, 1); 0 without one.
  virtual float NextRandom() { return 0.0f; }

  // --- game rules ---
  virtual bool FindFreeHelipad(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                               bool checkOnly);
  virtual bool ResolveOrderDestination(CVNUnit* unit, C3DVector& point, uint32_t& structureId, int32_t& spot,
                                       int32_t flag);
  // The command centre last found; -1 (none) by default.
  virtual uint32_t GetCommandCenter();
  virtual uint32_t FindCommandCenter();
  // Units taken from the purchase pool of the unit type index.
  virtual uint32_t TakeUnitFromPool(uint32_t typeIndex, uint32_t count) {
    (void)typeIndex, (void)count;
    return 0;
  }
  virtual bool IsEditMode() const { return m_EditMode; }
  void SetEditMode(bool on) { m_EditMode = on; }

  // --- player interface ---
  // The level's command layer, null until one is set (or after it went).
  // The world's layer stack owns it; the level and the layer forget each
  // other when either goes.
  CCommandLayerInterface* GetCommandLayer() const { return m_CommandLayer; }
  void SetCommandLayer(CCommandLayerInterface* layer);
  // The level's display, null until the game rules made one (or after it
  // went); the world's layer stack owns it, as it owns the command layer.
  CHUDInterface* GetHUD() const { return m_HUD; }
  void SetHUD(CHUDInterface* hud);

 protected:
  std::vector<uint32_t> m_Units;
  std::vector<uint32_t> m_Structures;
  bool m_EditMode = false;
  CCommandLayerInterface* m_CommandLayer = nullptr;
  CHUDInterface* m_HUD = nullptr;
};

// The current level as units see it: the most recently made one that still
// lives, null when none.
CUnitLevel* GetUnitLevel();
