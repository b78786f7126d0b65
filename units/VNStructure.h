#pragma once
// A building placed on the terrain: bases, camps, helipads and the command
// centre. It offers marker spots that units occupy (parking, heal and build
// points), may be under construction (a build time that crews work off) and
// takes fire damage, which locks its spots and chases units off them.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Orientation.h"
#include "units/StructureConstDef.h"
#include "units/VNBaseObject.h"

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

// The spot kind whose marker names begin with the name, in the order they
// are tested; -1 for none.
int32_t SpotKindOfMarker(const char* name);

class CVNStructure : public CVNBaseObject {
 public:
  CVNStructure();
  ~CVNStructure() override;

  const char* GetName() override { return "<CVNStructure>"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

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
  // The fire's burnt fraction around the structure.
  void SetBurnLevel(float level);
  uint8_t m_PlacedInPlay = 1;

 protected:
  float m_Damage = 0.0f;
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
