#include "render/effects/particles/ParticleModuleTable.h"

#include <string>

#include "core/params/FunctionParamType.h"
#include "core/params/ParamManager.h"
#include "render/effects/particles/ParticleRecords.h"

namespace {

using K = ModuleParamKind;

constexpr ParticleModuleInfo kModules[kParticleModuleCount] = {
    {"VolumeGenerator", 25, 44, K::kOwnGroup, "VolumeGenerator", false},
    {"InitialMass", 1, 48, K::kOwnGroup, "InitialMass", false},
    {"ColorBlendFunction", 19, 32, K::kOwnGroup, "ColorBlendFunction", false},
    {"AlphaFunction", 3, 32, K::kShared, "Function", true},
    {"GrowthRate", 3, 32, K::kOwnGroup, "GrowthRate", true},
    {"2DRotation", 3, 60, K::kOwnGroup, "2DRotation", false},
    {"3DRotation", 3, 108, K::kOwnGroup, "2DRotation", false},
    {"StretchAmount", 3, 52, K::kShared, "Function", true},
    {"PlanarAcceleration", 2, 44, K::kOwnGroup, "PlanarAcceleration", false},
    {"PointAcceleration", 2, 44, K::kOwnGroup, "PointAcceleration", false},
    {"PoleAcceleration", 2, 44, K::kOwnGroup, "PoleAcceleration", false},
    {"LinearDrag", 2, 48, K::kOwnGroup, "LinearDrag", false},
    {"WindDrag", 2, 48, K::kOwnGroup, "WindDrag", false},
    {"ParticleCollision", 22, 44, K::kOwnGroup, "ParticleCollision", false},
    {"ParticleSpawner", 23, 32, K::kOwnGroup, "ParticleSpawner", false},
    {"StandardRenderer", 4, 32, K::kNone, nullptr, false},
    {"FixedDirectionRenderer", 4, 32, K::kOwnGroup, "FixedDirectionRenderer", false},
    {"DirectedRenderer", 4, 44, K::kOwnGroup, "DirectedRenderer", true},
    {"MotionBlurRenderer", 23, 32, K::kOwnGroup, "MotionBlurRenderer", false},
};

// A generator's envelope: a box over a shape, with a random spread.
class CInitialVelocityParamDef : public CMultiParamDef {
 public:
  CInitialVelocityParamDef(CParamDef* box, CParamDef* number, CParamDef* boundary)
      : CMultiParamDef("InitialVelocity") {
    AddParam(box, "BoundaryBox",
             "Bounding box over the envelope shape (A shape that encloses the range of all possible "
             "velocities).");
    AddParam(number, "BoundaryVariance",
             "Additional random displacement in any direction from the envelope shape.");
    AddParam(boundary, "GeometryType",
             "The type of the envelope shape. Shapes are oriented in the positive Z axis.");
  }
};

class CGeneratorParamDef : public CMultiParamDef {
 public:
  CGeneratorParamDef(CParamDef* box, CParamDef* number, CParamDef* boundary, CParamDef* integer,
                     CParamDef* function)
      : CMultiParamDef("VolumeGenerator") {
    auto* velocity = AdoptType(std::make_unique<CInitialVelocityParamDef>(box, number, boundary));
    AddParam(box, "EmitBox",
             "Bounding box over the envelope shape (A shape that encloses the range of all possible "
             "starting positions).");
    AddParam(number, "BoundaryVariance",
             "Additional random displacement in any direction from the envelope shape.");
    AddParam(boundary, "GeometryType",
             "The type of the envelope shape. Shapes are oriented in the positive Z axis.");
    AddParam(velocity, "VelocityEnvelope", "Range of possible initial velocities.");
    AddParam(integer, "EmitCount",
             "Number of particles to emit at once. The emit rate will be adjusted to match the number "
             "emitted along with the average lifespan and maximum particle count.");
    AddParam(function, "Timing",
             "Arbitrary function to control the emit rate (possibly add pulses, or die off after some "
             "time).");
    CheckParamRecordSize(this, sizeof(VolumeGeneratorRecord), "VolumeGeneratorRecord");
  }
  const char* GetTypeHelp() override {
    return "Generates particles randomly with a bounding envelope shape. ";
  }
  void InitValue(void* value) override {
    CMultiParamDef::InitValue(value);  // the timing function's constant 1.0
    if (GetValueSize() == sizeof(VolumeGeneratorRecord)) InitVolumeGeneratorValue(value);
  }
};

std::unique_ptr<CParamDef> BuildOwnGroup(CParamManager* manager, const char* name) {
  if (std::string(name) == "VolumeGenerator") {
    CParamDef* box = manager->Find("Box");
    CParamDef* number = manager->Find("Number");
    CParamDef* boundary = manager->Find("Boundary");
    CParamDef* integer = manager->Find("Integer");
    CParamDef* function = manager->Find("Function");
    // The spatial "Box" comes with the editors; a manager without them
    // cannot describe the generator's boxes.
    if (box == nullptr || number == nullptr || boundary == nullptr || integer == nullptr ||
        function == nullptr)
      return nullptr;
    return std::make_unique<CGeneratorParamDef>(box, number, boundary, integer, function);
  }
  // The other kinds' members come with their behaviour.
  return std::make_unique<CMultiParamDef>(name);
}

}  // namespace

const ParticleModuleInfo& GetParticleModuleInfo(uint32_t index) {
  return kModules[index < kParticleModuleCount ? index : 0];
}

std::unique_ptr<CParticleModule> CTableParticleModule::CreateSystemInstance() {
  if ((m_Info.usageFlags & kModulePerSystem) == 0) return nullptr;
  return std::make_unique<CTableParticleModule>(m_Info);
}

CParamDef* CTableParticleModule::CreateParamDef() {
  CParamManager* manager = GetParamManager();
  if (m_Info.paramKind == ModuleParamKind::kNone || manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find(m_Info.paramTypeName)) return known;
  if (m_Info.paramKind == ModuleParamKind::kShared) return nullptr;
  std::unique_ptr<CParamDef> type = BuildOwnGroup(manager, m_Info.paramTypeName);
  if (type == nullptr || !manager->Register(type.get())) return nullptr;
  return type.release();
}

void CreateParticleModulePrototypes(std::vector<std::unique_ptr<CParticleModule>>& out) {
  for (const ParticleModuleInfo& info : kModules) out.push_back(std::make_unique<CTableParticleModule>(info));
}

void InitVolumeGeneratorValue(void* value) {
  if (value == nullptr) return;
  auto record = LoadBlock<VolumeGeneratorRecord>(value);
  record.EmitBox = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  record.BoundaryVariance = 0.0f;
  record.GeometryType = 1;  // BOX
  record.VelocityEnvelope.BoundaryBox = {{-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}};
  record.VelocityEnvelope.BoundaryVariance = 0.0f;
  record.VelocityEnvelope.GeometryType = 1;
  record.EmitCount = 1;
  StoreBlock(value, record);
}
