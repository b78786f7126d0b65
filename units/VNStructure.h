#pragma once
// A building placed on the terrain: bases, camps, helipads and the command
// centre. It offers marker spots that units occupy (parking, heal and build
// points), may be under construction (a build time that crews work off) and
// takes fire damage, which locks its spots and chases units off them.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/math/Orientation.h"
#include "render/terrain/GroundDrawInterface.h"
#include "units/Footprint.h"
#include "units/StructureConstDef.h"
#include "units/StructurePath.h"
#include "units/UnitsHost.h"
#include "units/VNBaseObject.h"

class CUnitLevel;

enum StructureSpotKind : int32_t {
  kSpotStartPoint = 0,
  kSpotParkingSpot = 1,
  kSpotChinookParkingSpot = 2,
  kSpotHeliSpot = 3,
  kSpotHelicopterHealPoint = 4,
  kSpotVehicleHealPoint = 5,
  kSpotHealPoint = 6,
  kSpotBuildPoint = 7,
};

struct StructureSpot {
  uint32_t kind = 0;
  uint32_t occupant = kNoObjectId;
  uint8_t locked = 0;
  COrientation transform;
  COrientation useTransform;
};

// Joint type of marker joints (spots, entrances), and of marker boxes.
inline constexpr uint32_t kJointMarker = 50000;
inline constexpr uint32_t kJointMarkerBox = 50003;
inline constexpr uint32_t kJointPath = 1013;

// The spot kind whose marker names begin with the name, in the order they
// are tested; -1 for none.
int32_t SpotKindOfMarker(const char* name);

class CVNStructure : public CVNBaseObject, public CGroundDrawInterface {
 public:
  CVNStructure();
  ~CVNStructure() override;

  const char* GetName() override { return "<CVNStructure>"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void RenderShadow(CRenderContext* context) override;
  void UpdateBounds() override;
  // The structure record of a saved game; reading places the structure in
  // the world. False for a record that is cut short or names an id already
  // in use.
  bool Serialize(std::FILE* file, bool writing) override;
  // Reads a record as Serialize does; a whole record that places nothing
  // answers true with *leftOut saying why (null when it was placed).
  bool ReadSaved(std::FILE* file, const char** leftOut);

  // Ground drawing: re-seats the structure on the terrain under it.
  bool UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) override;
  void DrawShadow(CRenderContext* context, void* record) override;

  // Keeps the type and footprint, finds the mesh and makes the instance
  // (moved so that the mesh's centre lands on the position when asked).
  void InitFromType(const COrientation& orientation, const StructureConstants* type,
                    const CFootprint& footprint, bool centreOnMesh);
  // Puts the structure into the world: footprint, path, spots, alert, and
  // with a unit type a new unit on its heal spot.
  void Place(const UnitConstants* unitType, int32_t spotIndex);
  // On terrain: removes the plants under the footprint's cells, levels the
  // ground under them, counts the footprint on its patches and stands the
  // structure at the level used.
  void SettleOnTerrain(CUnitLevel* level);
  // One box per footprint cell, in the world.
  std::vector<CBox> FootprintCellBoxes() const;
  C3DVector GetMeshCentre() const;
  // The next point of one of the two rings where units gather.
  C3DVector GetGatherPoint(bool secondRing);
  // Marks an unfinished structure dead when no crew builds it any more.
  void RemoveIfAbandoned();
  const CFootprint& GetFootprint() const { return m_Footprint; }
  CFootprint* GetFootprintForGrid() { return &m_Footprint; }
  const CStructurePath& GetStructurePath() const { return m_Path; }
  const std::vector<C3DVector>& GetGridEntrances() const { return m_GridEntrances; }
  const C3DVector& GetGroundCentre() const { return m_GroundCentre; }
  float GetTint() const { return m_Tint; }
  // A finished building shows its own colours again.
  void SetTint(float tint) { m_Tint = tint; }

  float GetCondition() override;
  bool ReserveSpot(uint32_t structureId, int32_t spotIndex) override {
    return ReserveStructureSpot(structureId, spotIndex);
  }
  void ReleaseSpot() override { ReleaseStructureSpot(); }

  const StructureConstants& Type() const;
  C3DVector GetPosition() const;

  // --- spots ---
  // A spot made from a marker (in marker order).
  void AddSpot(int32_t kind, const COrientation& transform, const COrientation& useTransform);
  size_t GetNumSpots() const { return m_Spots.size(); }
  const StructureSpot* GetSpot(int32_t index) const;
  int32_t FindEmptySpot(int32_t kind) const;
  int32_t FindFreeSpot(int32_t kind, uint32_t occupant) const;
  int32_t FindFreeSpotOfKinds(const int32_t* kinds, size_t count, uint32_t occupant) const;
  int32_t FindFreeParkingSpot(bool heavy) const;
  int32_t FindNearestParkingSpot(float x, float y, bool heavy) const;
  bool SetSpotOccupant(int32_t index, uint32_t id);
  void ClearSpotOccupant(int32_t index);
  bool HasOccupiedSpot() const;
  void UnlockSpots();
  // Every spot but the build points.
  void LockSpots();
  void Restart();

  // --- building and damage ---
  float GetRemainingBuildTime() const { return m_RemainingBuildTime; }
  void SetRemainingBuildTime(float seconds) { m_RemainingBuildTime = seconds; }
  bool IsOperational() const { return m_Operational != 0; }
  float GetDamage() const { return m_Damage; }
  float GetQuantisedDamage() const { return m_QuantisedDamage; }
  // The fire's burnt fraction around the structure (the burnable's
  // SetBurnLevel).
  void ApplyBurnLevel(float level);
  // The burnable's other answers.
  int32_t GetBurnableFuelType() const { return Type().FuelType; }
  // Zero when the bounds overlap the box, else (100, 100, 100).
  C3DVector DistanceFromBox(const CBox& box) const;
  // Base 0; with fuel of density the top at half the height up to the top
  // of the bounds and weight 1, else top 1 and weight 0.
  bool FuelProfile(float densityFactor, float& base, float& top, float& weight) const;
  uint8_t m_PlacedInPlay = 1;

 protected:
  void CollectMarkers();
  // The graph of the mesh's path joints, carried to where the structure
  // stands; empty without path joints.
  std::unique_ptr<CConnectable3DPath> ReadPathGraph() const;

  float m_Damage = 0.0f;
  C3DVector m_GroundCentre;
  CFootprint m_Footprint;
  CStructurePath m_Path;
  std::vector<std::unique_ptr<StructureSpot>> m_Spots;
  std::vector<C3DVector> m_GridEntrances;
  uint32_t m_RingSizes[2] = {10, 4};
  uint32_t m_RingPositions[2] = {0, 0};
  float m_RemainingBuildTime = 0.0f;
  float m_QuantisedDamage = 0.0f;
  uint8_t m_Operational = 0;
  // The mesh's grey tint of a burnt structure without a "Burn" sequence.
  float m_Tint = 1.0f;
};

// Structures are made through the units' host's factory (the game's also
// burn in the fire); a plain structure without one.
CVNStructure* NewStructure();
