/*
 * Describes the fire's tuning values to the parameter system and gives typed access to the stored
 * block. Each group adds its members in the order of a C++ record and checks its size against that
 * record, because the values are later read by copying or casting the block. CFireConstantsDef
 * nests the groups and lists, and GetFireConstantsDef builds and registers it on first use. The
 * functions at the end turn an index into a pointer into the lists' own storage, or null.
 */
#include "fire/FireConstants.h"

#include <cfloat>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/params/IntegerParamDef.h"
#include "core/params/LimitNumberParamDef.h"
#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"

namespace {

// Records are copied out of and back into their blocks whole, so no member
// is ever referenced at an unaligned address.
template <typename T>
T ReadRecord(const void* value) {
  return LoadBlock<T>(value);
}
template <typename T>
void WriteRecord(void* value, const T& record) {
  StoreBlock(value, record);
}

// Types the fire needs that the parameter system may not offer yet: a 32-bit
// value under the registered type's name, written as an integer. The
// registered type is always preferred.
class CFallbackWordDef : public CIntegerParamDef {
 public:
  CFallbackWordDef(const char* name, int32_t initial) : m_Initial(initial) { SetTypeName(name); }
  void InitValue(void* value) override {
    if (value != nullptr) StoreBlock(value, m_Initial);
  }

 private:
  int32_t m_Initial;
};

// A fallback is adopted by the definition that asked for it, so it lives as long as its owner. The
// initial value matters only for the fallback; a registered type brings its own.
CParamDef* FindOrMake(CMultiParamDef* owner, const char* name, int32_t initial) {
  if (CParamDef* known = FindParamType(name)) return known;
  DebugPrintf("FireConstants: parameter type %s is not registered, using a plain 32-bit value\n", name);
  return owner->AdoptType(std::make_unique<CFallbackWordDef>(name, initial));
}

// Each range is a type object of its own, so every call makes a new one and leaves it with the
// owner.
CParamDef* Limit(CMultiParamDef* owner, float lower, float upper) {
  return owner->AdoptType(std::make_unique<CLimitNumberParamDef>(lower, upper));
}

}  // namespace

// ---------------------------------------------------------------------------
// FuelConstants

CFuelInitConstDef::CFuelInitConstDef() : CMultiParamDef("FuelConstants") {
  CParamDef* string = FindParamType("String");
  CParamDef* boolean = FindParamType("Boolean");
  AddParam(string, "Name", "Short Descriptive Name, i.e. 'Brush'");
  AddParam(string, "ShortName", "Shorter Descriptive Name");
  AddParam(Limit(this, 0, 1), "DensityFactor", "Density - how long the fuel burns before being used up");
  AddParam(Limit(this, 0, 1), "BurnRateFactor",
           "BurnRate - how fast the fuel burns - affects how fast it spreads.");
  AddParam(Limit(this, 0, 1), "ResistanceFactor", "Resistance - min temperature needed to burn.");
  AddParam(Limit(this, 0, 1), "MaxHeatFactor", "MaxHeat - max temperature this fuel can generate.");
  // Any value above 0 makes UpdateBurnables ask for the burnt share of the canopy instead of the
  // ground. GetFuelProfile also uses it as the lower edge of the fuel: a plant whose top is 10
  // above its position, with a factor of 0.3, has fuel from 3 to 10.
  AddParam(Limit(this, 0, 1), "CanopyFactor",
           "Percentage of overall height off the ground. Specify 0 for a ground fuel");
  // For a foliage decoration this scales a quarter of the box's width plus depth: a 4 by 6 box
  // gives a radius of 2.5 at factor 1 and 5 at factor 2.
  AddParam(Limit(this, 0, 4), "CoverageFactor",
           "Percentage of space to occupy, smaller equals more gaps in the fuel. If using foliage meshes, "
           "then this "
           "is additional percentage to scale the radius by.");
  AddParam(boolean, "UseFoliageGeometry",
           "True to use the foliage placement to gage where the fuel is. False means just a constant "
           "coverage with "
           "the given FoliageHeight below.");
  AddParam(boolean, "UseFoliageAlphaToAffectCoverage",
           "True to affect the coverage based on the alpha in the foliage map, False - use the specified "
           "coverage, "
           "but modulate the density instead.");
  AddParam(Limit(this, 0, FLT_MAX), "FoliageHeight",
           "When UseFoliageGeometry is False, this is the fixed height of the foliage.");
  AddParam(Limit(this, 0, 1), "FalloutFactor",
           "Determines whether a canopy fire automatically ignites the ground directly underneath.");
  AddParam(Limit(this, 0, 1), "LeeSpreadFactor", "Determines how a fuel heats backward of a strong wind.");
  AddParam(Limit(this, 0, 1), "RetardantCapacity",
           "Retardant amount, limits burn rate by up to this percent. Density determines how much can "
           "accumulate.");
  // The fallback's initial value is the same word that InitValue writes below, so both ways a new
  // record starts with the same colour.
  AddParam(FindOrMake(this, "Color", int32_t(0xFF000000u)), "FuelColor", "Map color for this fuel type");
  CheckParamRecordSize(this, sizeof(FuelRecord), "FuelRecord");
}

void CFuelInitConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);  // the two empty strings
  // Read back only after the base call has set up the strings, so that the whole-record write
  // below returns them unchanged. Writing a fresh record instead would overwrite the string
  // members.
  FuelRecord fuel = ReadRecord<FuelRecord>(value);
  fuel.DensityFactor = 0.4f;
  fuel.BurnRateFactor = 0.5f;
  fuel.ResistanceFactor = 0.3125f;
  fuel.MaxHeatFactor = 0.625f;
  fuel.CanopyFactor = 0.0f;
  fuel.CoverageFactor = 1.0f;
  fuel.UseFoliageGeometry = 1;
  fuel.UseFoliageAlphaToAffectCoverage = 0;
  fuel.FoliageHeight = 1.0f;
  fuel.FalloutFactor = 1.0f;
  fuel.LeeSpreadFactor = 0.0f;
  fuel.RetardantCapacity = 0.5f;
  fuel.FuelColor = 0xFF000000u;
  WriteRecord(value, fuel);
}

void CFuelInitConstDef::GetDisplayText(void* value, std::string& out) {
  out += "FuelType: ";
  // A null value leaves just the label; a record without a name adds an empty string to it.
  if (value != nullptr) out += GetFuelName(ReadRecord<FuelRecord>(value));
}

// ---------------------------------------------------------------------------
// BurnConstants, SpreadConstants

CBurnConstDef::CBurnConstDef() : CMultiParamDef("BurnConstants") {
  CParamDef* number = FindParamType("Number");
  AddParam(number, "GlobalTimeScalar",
           "Time Scalar for all spreading calculations (does not affect particles.)");
  AddParam(number, "MaxDensity", "max energy (potential degrees) per meter squared");
  AddParam(number, "MaxBurnRate", "energy per meter squared per second burned at the max heat.");
  AddParam(number, "MinCombustionHeat", "Min fuel combustion heat, degrees celsius");
  AddParam(number, "MaxHeat", "Max fire heat, degrees celsius");
  AddParam(number, "AmbientCoolingFactor", "behaves like drag, when a node is heating up.");
  AddParam(number, "AmbientCoolingFactorBurning", "behaves like drag, when a node is burning.");
  AddParam(number, "AmbientCoolingFactorSpent", "behaves like drag, when a node is spent of fuel.");
  AddParam(number, "AmbientCoolingRate", "degrees per second, when the node is not burning.");
  AddParam(number, "NoFuelFalloffRate", "gradual falloff of the fire strength if the fuel is all gone.");
  AddParam(number, "EvaporationFactor",
           "Relative rate moisture or retardant evaporates compared to heating.");
  AddParam(number, "AbsorbtionFactor", "Relative rate moisture or retardant is added compared to cooling.");
  AddParam(number, "MaxPrecipCoolingRate", "Max cooling rate that comes from precipitation.");
  CheckParamRecordSize(this, sizeof(BurnConstants), "BurnConstants");
}

void CBurnConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  // The values are matched to the members by position, so a member inserted into the record shifts
  // all that follow. No base call is needed, since this group holds nothing but plain numbers.
  // Going by the descriptions above, a density of 500 burnt at the full rate of 50 per second
  // lasts 10 seconds.
  WriteRecord(value, BurnConstants{1.0f, 500.0f, 50.0f, 200.0f, 800.0f, 0.08f, 0.1f, 0.4f, 1.0f, 0.1f, 0.05f,
                                   0.25f, 10.0f});
}

CSpreadConstDef::CSpreadConstDef() : CMultiParamDef("SpreadConstants") {
  CParamDef* number = FindParamType("Number");
  AddParam(number, "WindSpreadFactor", "Meters to spead with high winds");
  AddParam(number, "ConvectionFactor", "Meters up to spead high heat");
  AddParam(number, "SpreadFactorMin", "Meters to spread low heat");
  AddParam(number, "SpreadFactorMax", "Meters to spread high heat");
  CheckParamRecordSize(this, sizeof(SpreadConstants), "SpreadConstants");
}

void CSpreadConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  // Plain numbers again, by position: wind, convection, then the spread at low heat and at high
  // heat.
  WriteRecord(value, SpreadConstants{2.5f, 2.5f, 3.0f, 6.0f});
}

// ---------------------------------------------------------------------------
// NodeConstants

CFireNodeConstDef::CFireNodeConstDef() : CMultiParamDef("NodeConstants") {
  CParamDef* number = FindParamType("Number");
  CParamDef* integer = FindParamType("Integer");
  AddParam(number, "NodeResolution", "Simulation Resolution");
  // The members with an empty description are the six that Derive computes. They still have to be
  // added, each in its place, because the block must match NodeConstants byte for byte.
  AddParam(number, "OneOverMinRes", "", true);
  AddParam(number, "NodeArea", "", true);
  AddParam(integer, "ContainerDimsLog2", "Container Size Factor");
  AddParam(integer, "ContainerDimsMask", "", true);
  AddParam(integer, "ContainerDims", "", true);
  AddParam(number, "ContainerRes", "", true);
  AddParam(number, "m_OneOverContainerRes", "", true);
  AddParam(integer, "MaxNumberToTick", "Nodes To Update Per Tick");
  AddParam(integer, "NumBurnableChecks", "Objects To Update Per Tick");
  CheckParamRecordSize(this, sizeof(NodeConstants), "NodeConstants");
}

void CFireNodeConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  // Derive does not run here, so the computed members are written out and must agree with the
  // inputs: resolution 2 gives 0.5 and 4, factor 3 gives mask 7 and 8 nodes a side, and 8 x 2
  // gives 16 and 1/16 = 0.0625. Change an input and its dependants must change too.
  WriteRecord(value, NodeConstants{2.0f, 0.5f, 4.0f, 3, 7, 8, 16.0f, 0.0625f, 1200, 5});
}

void CFireNodeConstDef::ReadText(void* value, const char* text) {
  // The text is parsed first and the computed members are worked out from the result, so whatever
  // the text says about those is overwritten.
  CMultiParamDef::ReadText(value, text);
  if (value == nullptr) return;
  NodeConstants node = ReadRecord<NodeConstants>(value);
  Derive(node);
  WriteRecord(value, node);
}

// Recomputes the dependent members in place from NodeResolution and ContainerDimsLog2. Resolution
// 4 with factor 4, for example, gives 16 nodes a side, mask 15 and a container 64 wide.
void CFireNodeConstDef::Derive(NodeConstants& node) {
  // A container is a square of 2^k nodes a side; k beyond 15 would make a
  // single container larger than any map, and a shift by 31 or more is
  // undefined, so the factor is kept in range.
  if (node.ContainerDimsLog2 < 0 || node.ContainerDimsLog2 > 15) {
    DebugPrintf("NodeConstants: ContainerDimsLog2 %d out of range 0..15, clamped\n", node.ContainerDimsLog2);
    // The clamped factor stays in the record, so ReadText stores it: 20 becomes 15 and -3 becomes
    // 0.
    node.ContainerDimsLog2 = node.ContainerDimsLog2 < 0 ? 0 : 15;
  }
  float r = node.NodeResolution;
  node.OneOverMinRes = 1.0f / r;
  node.NodeArea = r * r;
  node.ContainerDims = 1 << node.ContainerDimsLog2;
  // As the side is a power of two, masking a node index gives its place within the container: with
  // 8 a side, 13 & 7 = 5, the same as 13 % 8.
  node.ContainerDimsMask = node.ContainerDims - 1;
  node.ContainerRes = float(node.ContainerDims) * r;
  node.m_OneOverContainerRes = 1.0f / node.ContainerRes;
}

// ---------------------------------------------------------------------------
// ParticleProfile

CParticleProfileDef::CParticleProfileDef() : CMultiParamDef("ParticleProfile") {
  CParamDef* number = FindParamType("Number");
  // Where the "File" type is not registered, the member is a plain word that starts at -1.
  AddParam(FindOrMake(this, "File", -1), "ParticleSystemFile", "Particle (.psys) file for effects.");
  AddParam(number, "LowerRange", "Min normalized energy for this system.");
  AddParam(number, "UpperRange", "Max normalized energy for this system.");
  CheckParamRecordSize(this, sizeof(ParticleProfileRecord), "ParticleProfileRecord");
}

void CParticleProfileDef::InitValue(void* value) {
  if (value == nullptr) return;
  // The base call gives the file member its initial value, and reading the record back afterwards
  // keeps it. The range then starts as the full 0 to 1, so a new profile covers every normalized
  // energy.
  CMultiParamDef::InitValue(value);
  ParticleProfileRecord profile = ReadRecord<ParticleProfileRecord>(value);
  profile.LowerRange = 0.0f;
  profile.UpperRange = 1.0f;
  WriteRecord(value, profile);
}

// ---------------------------------------------------------------------------
// FireConstants

CFireConstantsDef::CFireConstantsDef() : CMultiParamDef("FireConstants") {
  // The list types below are given plain pointers to their element types, so the elements are made
  // first and stay owned by this same definition.
  CMultiParamDef* fuel = AdoptType(std::make_unique<CFuelInitConstDef>());
  CMultiParamDef* burn = AdoptType(std::make_unique<CBurnConstDef>());
  CMultiParamDef* spread = AdoptType(std::make_unique<CSpreadConstDef>());
  CMultiParamDef* node = AdoptType(std::make_unique<CFireNodeConstDef>());
  CMultiParamDef* profile = AdoptType(std::make_unique<CParticleProfileDef>());
  CParamDef* fuels = AdoptType(std::make_unique<CVectorParamDef>(fuel));
  CParamDef* profiles = AdoptType(std::make_unique<CVectorParamDef>(profile));
  CParamDef* integerVector = FindParamType("IntegerVector");
  // Without a registered integer list, one is built from the basic integer. GetGroundCharMapping
  // reads the inner lists as 32-bit integers in both cases.
  if (integerVector == nullptr) {
    CParamDef* integer = FindParamType("Integer");
    integerVector = AdoptType(std::make_unique<CVectorParamDef>(integer));
  }
  // A list of lists: the outer index is the ground type, the inner list holds its charred types.
  CParamDef* mappings = AdoptType(std::make_unique<CVectorParamDef>(integerVector));

  // A fuel's position in this list is its type number, as GetFuelRecord looks it up. Reordering
  // the list changes the meaning of every stored number, such as the one in a terrain's foliage
  // entry.
  AddParam(fuels, "Fuels", "List of Fuel Types.");
  AddParam(FindParamType("Integer"), "NullFuel", "Fuel type for ground with no fuel.");
  AddParam(burn, "BurnConstants", "Global scalars for temperature and fuel energy, etc.");
  AddParam(spread, "SpreadConstants", "Global scalars for spreading.");
  AddParam(node, "NodeConstants", "Constants for simulation accuracy.");
  // The order inside a mapping matters to UpdateBurnables. Entry 0 is used once the average burnt
  // share passes 0.001, and one of the later entries above 0.75. With {12, 20, 21} a lightly burnt
  // patch gets 12 and a heavily burnt one 20 or 21; a mapping of one entry serves both.
  AddParam(mappings, "GroundCharMappings",
           "For each basic ground type, remaps to several possible char ground types.");
  AddParam(profiles, "ParticleSystemProfiles",
           "Multiple particle systems can be assigned to different heat ranges.");
  CheckParamRecordSize(this, sizeof(FireConstants), "FireConstants");
}

void CFireConstantsDef::InitValue(void* value) {
  if (value == nullptr) return;
  // The group's defaults: empty lists, NullFuel 0 and every group's own
  // defaults.
  CMultiParamDef::InitValue(value);
}

CParamDef* GetFireConstantsDef() {
  // A type already registered under this name is reused, so repeated calls do not build a second
  // one.
  if (CParamDef* known = FindParamType("FireConstants")) return known;
  CParamManager* manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  auto def = std::make_unique<CFireConstantsDef>();
  // The fire reads its values through the records; a type built without the
  // basic types (or with types of other sizes) would have it read past them.
  if (def->GetValueSize() != sizeof(FireConstants)) {
    DebugPrintf("FireConstants: the basic parameter types are missing, no fire constants type\n");
    return nullptr;
  }
  // The pointer gives up ownership only after the manager has accepted the type; if it refuses,
  // the definition is destroyed on return and the caller gets null.
  if (!manager->Register(def.get())) return nullptr;
  return def.release();
}

// ---------------------------------------------------------------------------
// List access

const FuelRecord* GetFuelRecord(const FireConstants& k, int32_t type) {
  // Type -1, which GetFuelType returns for no fuel, ends here as null, so callers can pass it on
  // unchecked but must test the result.
  if (type < 0 || uint32_t(type) >= GetNumFuels(k)) return nullptr;
  const uint8_t* elements = CVectorParamDef::GetElements(&k.Fuels);
  if (elements == nullptr) return nullptr;
  // Points into the list itself, not at a copy, so the record must not be kept across a change of
  // the list. The step is the size of FuelRecord, which is why the definition has to match it
  // exactly.
  return reinterpret_cast<const FuelRecord*>(elements + size_t(type) * sizeof(FuelRecord));
}

const char* GetFuelName(const FuelRecord& fuel) {
  // The pointer is copied out by its offset instead of being read as a member, since the record
  // may lie at an address not aligned for one.
  const char* name =
      LoadBlock<const char*>(reinterpret_cast<const uint8_t*>(&fuel) + offsetof(FuelRecord, Name));
  return name != nullptr ? name : "";
}

uint32_t GetNumParticleProfiles(const FireConstants& k) {
  return CVectorParamDef::GetCount(&k.ParticleSystemProfiles);
}

const ParticleProfileRecord* GetParticleProfile(const FireConstants& k, uint32_t index) {
  // The index is unsigned, so one comparison covers the whole range. An empty list has no valid
  // index and gives null.
  if (index >= GetNumParticleProfiles(k)) return nullptr;
  const uint8_t* elements = CVectorParamDef::GetElements(&k.ParticleSystemProfiles);
  if (elements == nullptr) return nullptr;
  return reinterpret_cast<const ParticleProfileRecord*>(elements +
                                                        size_t(index) * sizeof(ParticleProfileRecord));
}

uint32_t GetNumGroundCharMappings(const FireConstants& k) {
  return CVectorParamDef::GetCount(&k.GroundCharMappings);
}

// The count must point to a variable; it is set to 0 before any return, so it is valid even when
// the result is null. UpdateBurnables tests both the pointer and the count, because a ground type
// can have an entry whose list is empty.
const int32_t* GetGroundCharMapping(const FireConstants& k, uint32_t groundType, uint32_t* count) {
  *count = 0;
  if (groundType >= GetNumGroundCharMappings(k)) return nullptr;
  const uint8_t* elements = CVectorParamDef::GetElements(&k.GroundCharMappings);
  if (elements == nullptr) return nullptr;
  // Each outer element is itself a list value, so the step is the size of that header and not of
  // the numbers it holds.
  const uint8_t* list = elements + size_t(groundType) * sizeof(ParamVectorValue);
  *count = CVectorParamDef::GetCount(list);
  return reinterpret_cast<const int32_t*>(CVectorParamDef::GetElements(list));
}
