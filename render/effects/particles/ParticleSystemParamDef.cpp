/*
 * Builds the parameter types that describe a particle definition and keeps a definition's derived
 * values in step with its text. The root type is a tree of four constant groups and a module list
 * whose value is loaded and stored as one ParticleSystemRecord, so members must be added in that
 * struct's order. Defaults come from InitValue, reciprocals are refreshed just before writing, and
 * state size and module order are worked out just after reading. Registration creates the root
 * type before the modules' own types, which are then stored in the manager's shared prototypes.
 */
#include "render/effects/particles/ParticleSystemParamDef.h"

#include <cfloat>
#include <utility>

#include "core/CoreHost.h"
#include "core/materials/MaterialType.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/FunctionTypes.h"
#include "core/params/LimitNumberParamDef.h"
#include "core/params/ParamManager.h"
#include "render/effects/particles/ParticleModule.h"
#include "render/effects/particles/ParticleModuleTable.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystemManager.h"

namespace {

// Makes a separate limited number type for each call and hands it to the owning group, so the
// returned pointer is good for as long as that group keeps its adopted types.
CParamDef* Limit(CMultiParamDef* owner, float lower, float upper) {
  return owner->AdoptType(std::make_unique<CLimitNumberParamDef>(lower, upper));
}

// The colour, texture and lighting group. Its blend enumeration is adopted by the group itself,
// while the other member types are borrowed from the manager, which therefore has to hold them for
// as long as this type is in use.
class CParticleMaterialParamsDef : public CMultiParamDef {
 public:
  explicit CParticleMaterialParamsDef(CParamManager* m) : CMultiParamDef("MaterialConstants") {
    auto* blend = AdoptType(std::make_unique<CEnumParamDef>());
    blend->SetName("TextureBlendMode");
    for (const char* item : {"Normal", "Additive", "Darken", "Lighten"}) blend->AddItem(item);
    AddParam(m->Find("String"), "SourceBitmap",
             "Path of Source TGA file. Specify relative to the PSYS file. For animating textures, use a "
             "'*.tga' where '*' replaces a number.");
    AddParam(blend, "TextureBlendMode", "Texture Blend Mode. Use additive for light producing effects.");
    AddParam(m->Find("Boolean"), "LightOnCreation",
             "Initially light the particle on creation. The light value is an approximation of lightness, so "
             "emitters in shadow will be darker, but do not take the direction of the light into account.");
    AddParam(m->Find("Color"), "ColorRange1",
             "The initial color is a random color between color1 and color2");
    AddParam(m->Find("Color"), "ColorRange2",
             "The initial color is a random color between color1 and color2");
    AddParam(m->Find("Boolean"), "AnimateTextures",
             "If source is a list of files (image1.tga, image2.tga, specified as 'image*.tga'), then the "
             "particle animates over its lifespan.");
    AddParam(m->Find("Boolean"), "AnimateTexturesPingPong",
             "Loop the animation by reversing the direction at the end to go back to the start");
    AddParam(m->Find("Integer"), "NumTextureAnimationLoops",
             "Repeat the animation loop x times over the life of the particle.");
  }
  const char* GetTypeHelp() override { return "Textures, colors, light, and animation."; }
};

class CParticleSpawnParamsDef : public CMultiParamDef {
 public:
  explicit CParticleSpawnParamsDef(CParamManager* m) : CMultiParamDef("SpawnConstants") {
    AddParam(Limit(this, 0, FLT_MAX), "ParticleSize", "Size, in meters of the particle sprites");
    // On the scale given in the help text, 1.0 reaches double the size and -0.5 reaches half, so
    // the lower limit of -1 is where the size gets down to zero. Anything lower would turn it
    // negative.
    AddParam(Limit(this, -1, FLT_MAX), "SizeVariance",
             "Variance, in percent, of the size (1.0 == up to double, -0.5 == up to a half)");
    AddParam(Limit(this, 0, FLT_MAX), "LifeSpan", "Lifespan, in seconds, of the particle");
    AddParam(Limit(this, -1, FLT_MAX), "LifeVariance",
             "Variance, in percent, of the size (1.0 == up to double, -0.5 == up to a half)");
    AddParam(m->Find("Integer"), "MaxParticlesHighDetail",
             "Max particles alive at once (high detail). The emit rate is automatically adjusted to match "
             "this output.");
    AddParam(m->Find("Integer"), "MaxParticlesLowDetail",
             "Max particles low detail. Medium detail is halfway in between low and high.");
    AddParam(Limit(this, 0, FLT_MAX), "ZeroGenerateRatePixelSize",
             "Distance LOD: If a particle at the initial size is less than this size onscreen, then no "
             "particles are generated.");
    AddParam(Limit(this, 0, FLT_MAX), "FullGenerateRatePixelSize",
             "Distance LOD: If a particle at the initial size is this size or larger onscreen, then the "
             "generation rate is at full.");
    // Derived from the two pixel sizes above it and recomputed by WriteText, so a value put here
    // by hand is lost at the next write. It has no help text for that reason among the editable
    // settings.
    AddParam(m->Find("Number"), "OneOverDeltaPixels", nullptr, true);
    AddParam(Limit(this, 0, FLT_MAX), "MaxScreenPercent",
             "If a particle is to be rendered onscreen larger than this percentage, then it is clipped to "
             "this size.");
  }
};

// The range group. Clipping and wrapping are two independent booleans here, and nothing in this
// type stops both from being set.
class CParticleRangeParamsDef : public CMultiParamDef {
 public:
  explicit CParticleRangeParamsDef(CParamManager* m) : CMultiParamDef("RangeConstants") {
    AddParam(Limit(this, 0, FLT_MAX), "Range",
             "Maximum Range (in a box) from the emitter before a particle is either clipped or wrapped.");
    AddParam(m->Find("Boolean"), "ClipParticlesWithinRange",
             "Kill the particle if it goes beyond the range. ");
    AddParam(m->Find("Boolean"), "WrapParticlesWithinRange",
             "Wrap the particle around to the other side of the box if it goes beyond the range. This is "
             "useful for precip effects when the emitter is centered on the camera.");
    AddParam(m->Find("Boolean"), "VisCheckOnCreation",
             "If the emitter is not visible, then do not generate the particle.");
    AddParam(Limit(this, 0, FLT_MAX), "VisCheckExtraRange",
             "Extra range added to the vis check so that particles close to being visible will begin to be "
             "generated.");
  }
};

// The group that ties a system to values its owner sets from code. EmitScalarReference is the
// divisor of the ratio described in its help text, and the member after it stores the reciprocal.
class CEmitReferenceParamsDef : public CMultiParamDef {
 public:
  explicit CEmitReferenceParamsDef(CParamManager* m) : CMultiParamDef("EmitterConstants") {
    CParamDef* boolean = m->Find("Boolean");
    CParamDef* number = m->Find("Number");
    AddParam(boolean, "IsGlobal", nullptr, true);
    AddParam(boolean, "TagRender",
             "For global systems where the emitter is attached to many different physics objects, only "
             "render the particles when their attached objects are rendered.");
    AddParam(boolean, "TickGeneratorsSeparate",
             "For global systems, the generators are ticked separately for each object that they reference, "
             "and the other modules are processed independently.");
    AddParam(boolean, "ShadeWithEmitterColor", "Scale the particle color by the emitter color.");
    AddParam(boolean, "ScaleInitialSizeByEmitter", "Scale the particle size by the emit reference value.");
    AddParam(boolean, "AddEmitterVelocity", "Add emitter velocity to the initial velocity of the particles.");
    AddParam(number, "EmitScalarReference",
             "A reference to a programatically set value (i.e. collision speed). Several settings (initial "
             "velocity and scale) will go up or down based on the ratio of the actual programmitic value and "
             "this reference value.");
    // Recomputed by WriteText from EmitScalarReference, like OneOverDeltaPixels in the spawn
    // group.
    AddParam(number, "OneOverEmitScalarReference", nullptr, true);
    AddParam(number, "MinEmitScalar", "Minimum value to clamp the programatic reference to.");
    AddParam(number, "MaxEmitScalar", "Maxumim value to clamp the programatic reference to.");
  }
};

// Lists the types that the root and its groups fetch by name from the manager. A group that starts
// to use another borrowed type needs its name added here, since the constructors pass the result
// of Find on without a test.
bool HasMemberTypes(CParamManager* m) {
  for (const char* name : {"String", "Boolean", "Color", "Integer", "Number", "ParticleModVector"}) {
    if (m->Find(name) == nullptr) return false;
  }
  return true;
}

// Returns a copy of entry i from the raw element bytes, so a change to it reaches the list only
// through StoreBlock. The index must be below the list's count.
ParamReferenceValue ModuleEntry(const uint8_t* entries, uint32_t i) {
  return LoadBlock<ParamReferenceValue>(entries + size_t(i) * sizeof(ParamReferenceValue));
}

}  // namespace

// With no manager or a missing member type the definition is left without members. The size tests
// in InitValue, WriteText and ReadText then decide whether a value may be handled as a
// ParticleSystemRecord at all.
CParticleSystemParamDef::CParticleSystemParamDef(CParamManager* m) : CMultiParamDef("ParticleSystem") {
  if (m == nullptr || !HasMemberTypes(m)) return;
  AddParam(m->Find("String"), "Name");
  AddParam(AdoptType(std::make_unique<CParticleMaterialParamsDef>(m)), "MaterialSettings",
           "Textures, colors, light, and animation.");
  AddParam(AdoptType(std::make_unique<CParticleSpawnParamsDef>(m)), "SpawnSettings",
           "Spawn count, life, size, and detail settings.");
  AddParam(AdoptType(std::make_unique<CParticleRangeParamsDef>(m)), "RangeSettings",
           "Set maximum range and visibility checks.");
  AddParam(AdoptType(std::make_unique<CEmitReferenceParamsDef>(m)), "EmitterReference",
           "Reference to programatically set inputs to the emitter.");
  AddParam(m->Find("Integer"), "ParticleStateSize", nullptr, true);
  // This has to stay the last member: InitValue finds the module list as member GetNumMembers() -
  // 1.
  AddParam(
      m->Find("ParticleModVector"), "Modules",
      "An array of modules that characterize the behavior of the particles over time, as well as "
      "generation and rendering characteristics. There are optional and may be added or deleted at will. "
      "Try to cull any modules that are not contributing significantly to the final effect, as each "
      "module used will incur a processing overhead.");
  // The other methods copy whole records in and out of the value, so a member added here without
  // its counterpart in the struct would shift every field behind it.
  CheckParamRecordSize(this, sizeof(ParticleSystemRecord), "ParticleSystemRecord");
}

// The base class initialises every member first, and the defaults here are then laid over the
// result. Loading the record before changing it preserves what the base set up in the fields not
// assigned here, such as the name and the module list.
void CParticleSystemParamDef::InitValue(void* value) {
  CMultiParamDef::InitValue(value);
  if (value == nullptr || GetValueSize() != sizeof(ParticleSystemRecord)) return;
  auto r = LoadBlock<ParticleSystemRecord>(value);
  r.MaterialSettings.TextureBlendMode = 0;
  r.MaterialSettings.LightOnCreation = 0;
  r.MaterialSettings.ColorRange1 = 0xFFFFFFFFu;
  r.MaterialSettings.ColorRange2 = 0xFFFFFFFFu;
  r.MaterialSettings.AnimateTextures = 0;
  r.MaterialSettings.AnimateTexturesPingPong = 0;
  r.MaterialSettings.NumTextureAnimationLoops = 1;
  // Values follow the struct's field order. The ninth is the reciprocal of the pixel range formed
  // by the two before it: 1 / (4.0 - 1.0) = 1/3, the same result WriteText would compute.
  r.SpawnSettings = {0.25f, 0.0f, 1.0f, 0.0f, 100, 100, 1.0f, 4.0f, 1.0f / 3.0f, 0.1f};
  r.RangeSettings = {25.0f, 0, 0, 0, 5.0f};
  // Six flags come first, all off, then the reference 1.0 with its reciprocal 1.0, then the clamp
  // limits 0.0 and 1.0.
  r.EmitterReference = {0, 0, 0, 0, 0, 0, 1.0f, 1.0f, 0.0f, 1.0f};
  r.ParticleStateSize = 0;
  StoreBlock(value, r);

  // A new definition draws (StandardRenderer) what its generator makes
  // (VolumeGenerator with its defaults).
  auto* modules = static_cast<CVectorParamDef*>(GetMember(GetNumMembers() - 1).m_Type);
  // The list lives inside the value, so it is edited in place from here on. The record copy was
  // stored beforehand; storing it after the insertions would put the old, shorter list back.
  void* list = static_cast<uint8_t*>(value) + GetMemberOffset(GetNumMembers() - 1);
  CParticleSystemManager* manager = GetParticleSystemManager();
  int32_t kinds[2] = {manager->FindModuleByName("StandardRenderer"),
                      manager->FindModuleByName("VolumeGenerator")};
  for (int32_t kind : kinds) {
    // The count before the insertion is the index of the new element, so each kind is appended
    // behind what is already there.
    uint32_t at = CVectorParamDef::GetCount(list);
    modules->InsertElement(list, at);
    uint8_t* entry = CVectorParamDef::GetElements(list);
    // The element pointer is fetched again after each insertion because growing the list may move
    // its storage. If the count did not rise by exactly one, the insertion failed and the list
    // stays as it is.
    if (entry == nullptr || CVectorParamDef::GetCount(list) != at + 1) return;
    entry += size_t(at) * sizeof(ParamReferenceValue);
    CParamDef* type = manager->GetModuleParamDef(kind);
    // A module name that was not found gives kind -1, for which there is no type, so the entry is
    // stored with null parameters. Otherwise the entry receives a newly made parameter value of
    // the module's own type.
    StoreBlock(entry, ParamReferenceValue{kind, type != nullptr ? type->NewParamValue() : nullptr});
  }
}

// Refreshes both reciprocals in the value itself, not just in the text, so writing a definition
// also updates the one in memory. A reference of 4 gives 0.25 and a reference of 0 gives 0. Pixel
// sizes 1 and 4 give 1/3, while equal sizes give 1000000, which makes the rate change practically
// a step at that size.
void CParticleSystemParamDef::WriteText(void* value, std::string& out, int indent) {
  if (value != nullptr && GetValueSize() == sizeof(ParticleSystemRecord)) {
    auto r = LoadBlock<ParticleSystemRecord>(value);
    float reference = r.EmitterReference.EmitScalarReference;
    r.EmitterReference.OneOverEmitScalarReference = reference != 0.0f ? 1.0f / reference : 0.0f;
    float delta = r.SpawnSettings.FullGenerateRatePixelSize - r.SpawnSettings.ZeroGenerateRatePixelSize;
    r.SpawnSettings.OneOverDeltaPixels = delta != 0.0f ? 1.0f / delta : 1000000.0f;
    StoreBlock(value, r);
  }
  CMultiParamDef::WriteText(value, out, indent);
}

// The base class parses the text into the value first, since the state size and the order both
// depend on the finished module list. Whatever state size the text carried is overwritten.
void CParticleSystemParamDef::ReadText(void* value, const char* text) {
  CMultiParamDef::ReadText(value, text);
  if (value == nullptr || GetValueSize() != sizeof(ParticleSystemRecord)) return;
  auto r = LoadBlock<ParticleSystemRecord>(value);
  CParticleSystemManager* manager = GetParticleSystemManager();
  uint8_t* entries = r.Modules.m_Elements;
  uint32_t count = entries != nullptr ? r.Modules.m_Count : 0;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Entries of unknown kind have no prototype and add nothing to the size, so a list with only
    // such entries ends with a state size of 0.
    CParticleModule* module = manager->GetModulePrototype(uint32_t(ModuleEntry(entries, i).m_Kind));
    if (module != nullptr) largest = std::max(largest, module->GetParticleStateSize());
  }
  r.ParticleStateSize = int32_t(largest);
  // The record holds only a pointer to the entries, so it can be stored before the sort, which
  // rearranges the entries where they lie.
  StoreBlock(value, r);
  // An exchange sort keeps equal kinds in a stable order here too: unknown
  // kinds (-1, the largest unsigned) go last.
  for (uint32_t i = 0; i < count; ++i) {
    // Both entries are read anew on each pass because a swap changes entry i. Kinds 5, -1, 2
    // become 2, -1, 5 in the first round and 2, 5, -1 in the second. Kind and parameter pointer
    // move together, so each module keeps its own parameters.
    for (uint32_t j = i + 1; j < count; ++j) {
      ParamReferenceValue a = ModuleEntry(entries, i);
      ParamReferenceValue b = ModuleEntry(entries, j);
      if (uint32_t(b.m_Kind) < uint32_t(a.m_Kind)) {
        StoreBlock(entries + size_t(i) * sizeof(ParamReferenceValue), b);
        StoreBlock(entries + size_t(j) * sizeof(ParamReferenceValue), a);
      }
    }
  }
}

// Calling it again returns the type already registered. Ownership passes to the manager only if
// Register succeeds; otherwise the unique_ptr frees the new type and the final lookup reports what
// the manager really holds.
CParamDef* CParticleSystemParamDef::Build(CParamManager* manager) {
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find("ParticleSystem")) return known;
  auto type = std::make_unique<CParticleSystemParamDef>(manager);
  if (manager->Register(type.get())) type.release();
  return manager->Find("ParticleSystem");
}

void RegisterParticleTypes(CParamManager* manager) {
  if (manager == nullptr) return;
  CEnumParamDef::Create("Boundary",
                        {"POINT", "BOX", "SPHERE", "PYRAMID", "CONE", "CYLINDER", "CYLINDER_SHELL",
                         "SPHERICAL_SHELL", "SPHERE_CW"},
                        manager);
  CEnumParamDef::Create("GrowthType",
                        {"FixedSize-Meters", "GrowthRate-MetersPerSecond", "GrowthRate-PercentPerSecond"},
                        manager);
  CEnumParamDef::Create("OrientType", {"World", "Camera", "Object"}, manager);
  // An existing "Material" type is kept. A new one takes its items from the material table in
  // index order, so item i is material type i.
  if (manager->Find("Material") == nullptr) {
    auto material = std::make_unique<CEnumParamDef>();
    material->SetName("Material");
    for (uint32_t i = 0; i < GetMaterialTypeCount(); ++i) material->AddItem(GetMaterialTypeName(i));
    if (manager->Register(material.get())) material.release();
  }
  CParticleSystemParamDef::Build(manager);
  // The modules' types are looked up in the world's manager.
  CParamManager* previous = ExchangeParamManager(manager);
  // The prototypes are shared by the whole program, so a later call with another manager replaces
  // every module's paramDef with types made for that one. InitValue reads paramDef through
  // GetModuleParamDef, so new definitions get module parameters only from types stored here.
  CParticleSystemManager* particles = GetParticleSystemManager();
  for (uint32_t i = 0; i < particles->GetNumModules(); ++i) {
    CParticleModule* module = particles->GetModulePrototype(i);
    module->paramDef = module->CreateParamDef();
  }
  // The previous manager goes back in before the curve types are registered, as those are given
  // their manager directly.
  ExchangeParamManager(previous);
  RegisterFunctionCurveTypes(manager);
}
