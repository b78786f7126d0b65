#pragma once
// The game constants: the "VarnholtGameConstants" value read from
// "data/Game.ini" — the general tuning numbers and the catalogues of unit,
// structure and trail types. The records mirror the value blocks exactly
// (members end to end, widths of this platform, no gaps) and are checked
// against the types' value sizes when the types are built.

#include <cstdint>

#include "core/params/ParamDef.h"
#include "core/params/VectorParamDef.h"

struct UnitConstants;
struct StructureConstants;

#pragma pack(push, 1)
struct GeneralGameConstants {
  float WorkSpacing;
  float CarrierUnloadDelay;
  float MinWorkRegionLength;
  float MaxWorkRegionLength;
  float BackburnRetardantFactor;
  float BackburnRadiusScalar;
  int32_t FirelinePendingTexture;
  int32_t FirelineNarrowType;
  int32_t FirelineMediumType;
  int32_t FirelineWideType;
  int32_t FirelineVehicleType;
  float ShakeNBakeResistanceFactor;
  float AirResistanceFactor;
  int32_t BoomCount;
  float BoomRange;
  float BoomRadius;
  float BoomDamage;
  float VehicleSelectionRadiusScalar;
};

struct TrailConstants {
  char* Name;
  int32_t TextureFilename;
  float Width;
  float SegmentSpacing;
  int32_t NumFadeSegments;
  uint8_t Watercourse;
  uint8_t ClearGroundFuel;
  uint8_t ClearCanopyFuel;
  uint8_t UsePathfindingToPlot;
  float PathPlotTreeCost;
  float PathPlotHillCost;
  float PathPlotSidehillCost;
  uint8_t UseFinalAsPathfindingRoute;
  float PathFinalVehicleCostScalar;
  float PathFinalFootCostScalar;
};

struct VarnholtGameConstants {
  GeneralGameConstants General;
  ParamVectorValue Units;
  ParamVectorValue Structures;
  ParamVectorValue Trails;
};
#pragma pack(pop)
static_assert(sizeof(GeneralGameConstants) == 72);
static_assert(sizeof(TrailConstants) == sizeof(char*) + 9 * 4 + 5, "trail record has no gaps");
static_assert(sizeof(VarnholtGameConstants) == 72 + 3 * sizeof(ParamVectorValue));

class CGeneralGameConstDef : public CMultiParamDef {
 public:
  CGeneralGameConstDef();
  void InitValue(void* value) override;
};

class CTrailConstDef : public CMultiParamDef {
 public:
  CTrailConstDef();
};

class CVarnholtConstDef : public CMultiParamDef {
 public:
  CVarnholtConstDef();
};

// The registered "VarnholtGameConstants" (registering "UnitConstants" and
// "StructureConstants" on the way); null without a parameter manager or
// with basic types of other widths.
CParamDef* GetGameConstantsDef();

// The lists of a value; null for an index outside the list.
uint32_t GetNumUnitTypes(const VarnholtGameConstants& k);
const UnitConstants* GetUnitType(const VarnholtGameConstants& k, uint32_t index);
uint32_t GetNumStructureTypes(const VarnholtGameConstants& k);
const StructureConstants* GetStructureType(const VarnholtGameConstants& k, uint32_t index);
uint32_t GetNumTrailTypes(const VarnholtGameConstants& k);
const TrailConstants* GetTrailType(const VarnholtGameConstants& k, uint32_t index);
