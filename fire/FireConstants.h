#pragma once
// Every tunable number of the fire model: the "FireConstants" parameter value
// read from "data/Fire.ini", its member types, and the records the fire lays
// over the value.
//
// The records mirror the value blocks exactly: members end to end in member
// order, each with its width on this platform (pointers 8 bytes), no gaps.
// They are packed and checked against the types' value sizes. Pointer members
// are read through LoadBlock (memcpy), since they may sit at any offset.

#include <cstddef>
#include <cstdint>

#include "core/params/ParamDef.h"
#include "core/params/VectorParamDef.h"

#pragma pack(push, 1)

// One fuel type ("FuelConstants"); its index in the Fuels list is its number.
struct FuelRecord {
  char* Name;
  char* ShortName;
  float DensityFactor;
  float BurnRateFactor;
  float ResistanceFactor;
  float MaxHeatFactor;
  float CanopyFactor;
  float CoverageFactor;
  uint8_t UseFoliageGeometry;
  uint8_t UseFoliageAlphaToAffectCoverage;
  float FoliageHeight;
  float FalloutFactor;
  float LeeSpreadFactor;
  float RetardantCapacity;
  uint32_t FuelColor;
};

struct BurnConstants {
  float GlobalTimeScalar;
  float MaxDensity;
  float MaxBurnRate;
  float MinCombustionHeat;
  float MaxHeat;
  float AmbientCoolingFactor;
  float AmbientCoolingFactorBurning;
  float AmbientCoolingFactorSpent;
  float AmbientCoolingRate;
  float NoFuelFalloffRate;
  float EvaporationFactor;
  float AbsorbtionFactor;
  float MaxPrecipCoolingRate;
};

struct SpreadConstants {
  float WindSpreadFactor;
  float ConvectionFactor;
  float SpreadFactorMin;
  float SpreadFactorMax;
};

// The ten node words; the fuel-coverage checksum reads them as one block.
struct NodeConstants {
  float NodeResolution;
  float OneOverMinRes;
  float NodeArea;
  int32_t ContainerDimsLog2;
  int32_t ContainerDimsMask;
  int32_t ContainerDims;
  float ContainerRes;
  float m_OneOverContainerRes;
  int32_t MaxNumberToTick;
  int32_t NumBurnableChecks;
};

struct ParticleProfileRecord {
  int32_t ParticleSystemFile;  // resource index, -1 for none
  float LowerRange;
  float UpperRange;
};

struct FireConstants {
  ParamVectorValue Fuels;
  int32_t NullFuel;
  BurnConstants Burn;
  SpreadConstants Spread;
  NodeConstants Node;
  ParamVectorValue GroundCharMappings;
  ParamVectorValue ParticleSystemProfiles;
};

#pragma pack(pop)

static_assert(sizeof(FuelRecord) == 2 * sizeof(char*) + 10 * 4 + 2 + 4, "fuel record has no gaps");
static_assert(sizeof(BurnConstants) == 13 * 4);
static_assert(sizeof(SpreadConstants) == 4 * 4);
static_assert(sizeof(NodeConstants) == 40, "the node words are checksummed as 40 bytes");
static_assert(sizeof(ParticleProfileRecord) == 12);
static_assert(sizeof(FireConstants) == 3 * sizeof(ParamVectorValue) + 4 + 52 + 16 + 40);

// Member types. Each group owns the member types it creates.
class CFuelInitConstDef : public CMultiParamDef {
 public:
  CFuelInitConstDef();
  void InitValue(void* value) override;
  // "FuelType: " and the fuel's Name.
  void GetDisplayText(void* value, std::string& out) override;
};

class CBurnConstDef : public CMultiParamDef {
 public:
  CBurnConstDef();
  void InitValue(void* value) override;
};

class CSpreadConstDef : public CMultiParamDef {
 public:
  CSpreadConstDef();
  void InitValue(void* value) override;
};

class CFireNodeConstDef : public CMultiParamDef {
 public:
  CFireNodeConstDef();
  void InitValue(void* value) override;
  // The group read, then the derived members are recomputed.
  void ReadText(void* value, const char* text) override;
  // The derived members from NodeResolution and ContainerDimsLog2.
  static void Derive(NodeConstants& node);
};

class CParticleProfileDef : public CMultiParamDef {
 public:
  CParticleProfileDef();
  void InitValue(void* value) override;
};

class CFireConstantsDef : public CMultiParamDef {
 public:
  CFireConstantsDef();
  void InitValue(void* value) override;
};

// The registered "FireConstants" type, built and registered with the world's
// parameter manager on first use; null without a manager.
CParamDef* GetFireConstantsDef();

// Access to the lists of a value.
inline uint32_t GetNumFuels(const FireConstants& k) {
  return CVectorParamDef::GetCount(&k.Fuels);
}
// The fuel record of a type number, null when it is not a valid index.
const FuelRecord* GetFuelRecord(const FireConstants& k, int32_t type);
const char* GetFuelName(const FuelRecord& fuel);
uint32_t GetNumParticleProfiles(const FireConstants& k);
const ParticleProfileRecord* GetParticleProfile(const FireConstants& k, uint32_t index);
uint32_t GetNumGroundCharMappings(const FireConstants& k);
// The char ground types listed for a base ground type; count 0 when none.
const int32_t* GetGroundCharMapping(const FireConstants& k, uint32_t groundType, uint32_t* count);
