/*
 * Describes the vehicle constants as a tree of parameter types and fills values of them with
 * defaults. The constructors add members in the order of the matching C++ struct, because the
 * InitValue methods copy whole structs into the raw value. CVehicleConstantsDef joins the four
 * groups and the wheel vector, and its Build finds or registers that root type in a manager.
 * BuildDefaultVehicleConstants initialises a value through the root type, then counts the wheel
 * joints below the owner and inserts and fits one wheel record for each.
 */
#include "physics/VehicleConstantsDef.h"

#include <cstddef>
#include <cstdio>
#include <memory>

#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/ConstantsTypes.h"
#include "physics/PhysicsConstants.h"

namespace {

const C4DVector kOnes(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

// ---------------------------------------------------------------------------
// RigidBodyConstants

CRigidBodyConstDef::CRigidBodyConstDef(CParamManager& manager) : CMultiParamDef("RigidBodyConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(t.integer, "MaterialType");
  AddParam(NonNegativeNumber(*this), "LinearDamping");
  AddParam(NonNegativeNumber(*this), "AngularDamping");
  AddParam(NonNegativeNumber(*this), "MassTotal");
  AddParam(NonNegativeNumber(*this), "LockStrength");
  AddParam(NonNegativeNumber(*this), "GravityScalar");
  // The members are one integer and five numbers and must stay in step with the struct's fields. A
  // size alone can't reveal two members of equal size that were swapped, so the order needs care
  // by hand.
  CheckParamRecordSize(this, sizeof(RigidBodyConstants), "RigidBodyConstants");
}

CRigidBodyConstDef::~CRigidBodyConstDef() = default;

void CRigidBodyConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  StoreBlock(value, DefaultRigidBodyConstants());
}

// ---------------------------------------------------------------------------
// ControlConstants (vehicle)

CVehicleControlConstDef::CVehicleControlConstDef(CParamManager& manager) : CMultiParamDef("ControlConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(NonNegativeNumber(*this), "MaxTurnRadians", "Maximum Wheel Turning Angle.");
  AddParam(t.vector4, "TurnLimiterCurve",
           "Limit the max turning amount of the wheels using a 4 point function from zero to TopSpeedKPH (in "
           "transmission params).Set the value to 1.0 to get the maximum turn amount in the wheels.");
  AddParam(NonNegativeNumber(*this), "KeyboardTurnRate", "Keyboard Turn rate.");
  AddParam(NonNegativeNumber(*this), "KeyboardTurnRecoveryRate", "Keyboard Turn recovery rate.");
  AddParam(NonNegativeNumber(*this), "KeyboardThrottleRampRate", "Keyboard time to max throttle.");
  AddParam(NonNegativeNumber(*this), "JoyInitialTurnRampSlope");
  AddParam(NonNegativeNumber(*this), "JoyInitialTRSInputLevel");
  CheckParamRecordSize(this, sizeof(VehicleControlConstants), "VehicleControlConstants");
}

CVehicleControlConstDef::~CVehicleControlConstDef() = default;

void CVehicleControlConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  // The initialisers go by position: 1.2 radians (about 69 degrees) of turn, a curve that limits
  // nothing, turn rate 1.0, recovery 2.0, throttle ramp 1.0, joystick slope 0.6 and input level
  // 0.5. A field added in the middle shifts the later values.
  VehicleControlConstants c{1.2f, kOnes, 1.0f, 2.0f, 1.0f, 0.6f, 0.5f};
  StoreBlock(value, c);
}

// ---------------------------------------------------------------------------
// EngineConstants

CEngineConstDef::CEngineConstDef(CParamManager&) : CMultiParamDef("EngineConstants") {
  AddParam(NonNegativeNumber(*this), "Torque", "Maximum Engine Power (at optimum RPM).");
  AddParam(NonNegativeNumber(*this), "MinRPM", "Minimum RPM");
  AddParam(NonNegativeNumber(*this), "OptRPM", "Optimum RPM");
  AddParam(NonNegativeNumber(*this), "MaxRPM", "Maximum RPM");
  // The factors are fractions, although the help speaks of percentages: the limit is 0 to 1, so
  // half torque is written 0.5.
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "TorqueFactorAtMinRPM", "Percentage Max Torque at MinRPM");
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "TorqueFactorAtMaxRPM", "Percentage Max Torque at MaxRPM");
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "ResistanceFactorAtMinRPM", "Resistance Factor at MinRPM");
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "ResistanceFactorAtOptRPM", "Resistance Factor at OptRPM");
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "ResistanceFactorAtMaxRPM", "Resistance Factor at MaxRPM");
  CheckParamRecordSize(this, sizeof(EngineConstants), "EngineConstants");
}

CEngineConstDef::~CEngineConstDef() = default;

void CEngineConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  // By position: torque 800, the points at 1000, 4000 and 6000 RPM, two torque factors of 1.0 and
  // three resistance factors of 0.0.
  EngineConstants e{800.0f, 1000.0f, 4000.0f, 6000.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  StoreBlock(value, e);
}

// ---------------------------------------------------------------------------
// TransmissionConstants

CTransmissionConstDef::CTransmissionConstDef(CParamManager& manager) : CMultiParamDef("TransmissionConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(NonNegativeNumber(*this), "DownshiftRPM", "If the RPM gets below this point, we downshift.");
  AddParam(NonNegativeNumber(*this), "UpshiftRPM", "If the RPM gets above this point, we upshift.");
  AddParam(NonNegativeNumber(*this), "TopSpeedKPH",
           "Top Speed in KPH - this is used to calculate the primary transmission ratio, which is a scalar for all "
           "the gear ratios. A gear ratio of 1 will have the engine running at maxRPM at this top speed.");
  AddParam(NonNegativeNumber(*this), "ClutchDelayTime", "Simulate a delay for shifting");
  AddParam(NonNegativeNumber(*this), "ReverseGearRatio", "Gear ratio (relative to primary) for reverse.");
  // The cast isn't checked at run time, so numberVector must really be a CVectorParamDef. The
  // pointer is kept because InitValue inserts the default gears through it.
  m_Gears = static_cast<CVectorParamDef*>(t.numberVector);
  AddParam(m_Gears, "Gears", "An Array of gears and their gear ratios (relative to the primary)");
  CheckParamRecordSize(this, sizeof(TransmissionConstants), "TransmissionConstants");
}

CTransmissionConstDef::~CTransmissionConstDef() = default;

void CTransmissionConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);  // an empty gear list
  // The block is read back rather than built from scratch, so that the Gears part set up by the
  // base call survives the store below.
  TransmissionConstants t = LoadBlock<TransmissionConstants>(value);
  t.DownshiftRPM = 3000.0f;
  t.UpshiftRPM = 5000.0f;
  t.TopSpeedKPH = 200.0f;
  t.ClutchDelayTime = 0.0f;
  t.ReverseGearRatio = 0.75f;
  StoreBlock(value, t);
  // Gears are inserted only after the store above: t still holds the empty list, and storing it
  // later would overwrite the filled one.
  if (m_Gears == nullptr) return;
  uint8_t* gears = static_cast<uint8_t*>(value) + offsetof(TransmissionConstants, Gears);
  const float ratios[] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
  for (uint32_t i = 0; i < 5; ++i) {
    m_Gears->InsertElement(gears, i);
    // The element address is asked for again after each insertion, since an insertion may move the
    // storage. Each ratio takes four bytes, so the third one, 1.0, goes to byte 8.
    StoreBlock(CVectorParamDef::GetElements(gears) + i * sizeof(float), ratios[i]);
  }
}

// ---------------------------------------------------------------------------
// WheelConstants

CWheelConstDef::CWheelConstDef(CParamManager& manager) : CMultiParamDef("WheelConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(t.integer, "AxleNumber", "Axle number for this wheel, starting with zero in the front.");
  AddParam(NonNegativeNumber(*this), "Radius", "Wheel Collision Radius");
  AddParam(NonNegativeNumber(*this), "Width", "Wheel Collision Width");
  AddParam(NonNegativeNumber(*this), "Mass", "Wheel Mass");
  AddParam(NonNegativeNumber(*this), "Friction",
           "Wheel Friction, controls surface grip and thus maximum allowable acceleration, as well as skidding and "
           "cornering. Values typically between 1.0 and 2.0");
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "Drag", "Drag - rolling friction in the spinning of the wheels.");
  AddParam(t.vector3, "ChassisAttachPoint",
           "Position of the top of the wheel at its highest point. Must be inside the chassis. This is specified in "
           "chassis coordinates. ");
  AddParam(t.vector3, "SuspensionDirection",
           "Direction of wheel suspension down from the wheel attach point. This is specified in Chassis "
           "Coordinates.");
  AddParam(NonNegativeNumber(*this), "MaxExtension", "Max Shock Extension");
  AddParam(NonNegativeNumber(*this), "ShockStrength", "Shock Strength");
  AddParam(NonNegativeNumber(*this), "DampingCompression",
           "Damping value when shocks come together. Small values tend to oscillate.");
  AddParam(NonNegativeNumber(*this), "DampingExtension",
           "Damping value when shocks separate. Small values tend to oscillate.");
  AddParam(NonNegativeNumber(*this), "MaxBrakingTorque", "Max Braking Torque.");
  AddParam(t.boolean, "HandbrakeEnable", "Is this wheel connected to the handbrake?");
  // A share rather than a switch: BuildDefaultVehicleConstants splits 1.0 evenly, which gives 0.25
  // on each of four wheels.
  AddParam(NonNegativeNumber(*this), "EngineTorqueScalar", "Is this wheel powered by the engine? (2WD vs 4WD).");
  // The help allows -1 (opposite steering) while the limit is [0, max]: the
  // limit is kept, the files decide.
  AddParam(NonNegativeNumber(*this), "SteerDirectionMultiplier",
           "1.0 == full steering. 0 == fixed. -1.0 == opposite direction.");
  CheckParamRecordSize(this, sizeof(WheelConstants), "WheelConstants");
}

CWheelConstDef::~CWheelConstDef() = default;

void CWheelConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  StoreBlock(value, DefaultWheelConstants());
}

// ---------------------------------------------------------------------------
// VehicleConstants

CVehicleConstantsDef::CVehicleConstantsDef(CParamManager& manager) : CMultiParamDef("VehicleConstants") {
  // The chassis must stay the first member, because InitValue reads and writes a
  // RigidBodyConstants at the very start of the value.
  AddParam(AdoptType(std::make_unique<CRigidBodyConstDef>(manager)), "ChassisBody");
  AddParam(AdoptType(std::make_unique<CVehicleControlConstDef>(manager)), "ControlConstants");
  AddParam(AdoptType(std::make_unique<CEngineConstDef>(manager)), "EngineConstants");
  AddParam(AdoptType(std::make_unique<CTransmissionConstDef>(manager)), "TransmissionConstants");
  m_Wheels = OwnedVectorOf(*this, std::make_unique<CWheelConstDef>(manager));
  AddParam(m_Wheels, "Wheels");
  CheckParamRecordSize(this, sizeof(VehicleConstants), "VehicleConstants");
}

CVehicleConstantsDef::~CVehicleConstantsDef() = default;

void CVehicleConstantsDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);  // the groups' defaults, no wheels
  RigidBodyConstants chassis = LoadBlock<RigidBodyConstants>(value);
  chassis.MassTotal = 750.0f;
  StoreBlock(value, chassis);
}

CParamDef* CVehicleConstantsDef::Build(CParamManager* manager) {
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find("VehicleConstants")) return known;
  auto root = std::make_unique<CVehicleConstantsDef>(*manager);
  // Ownership passes to the manager only if it accepts the type. When it refuses, root still owns
  // the object and deletes it on return, and the final lookup gives whatever the manager holds
  // under the name, possibly null.
  if (manager->Register(root.get())) root.release();
  return manager->Find("VehicleConstants");
}

// ---------------------------------------------------------------------------

bool BuildDefaultVehicleConstants(void* value, CXFormNode* owner) {
  auto* type = dynamic_cast<CVehicleConstantsDef*>(CVehicleConstantsDef::Build());
  if (value == nullptr || type == nullptr) return false;
  type->InitValue(value);
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  // Without an owner or a node lookup the value still counts as built: it has the plain defaults
  // and no wheels.
  if (owner == nullptr || nodes.findNode == nullptr) return true;

  char name[32];
  uint32_t count = 0;
  // Counts up to the first missing number, so the joints must be numbered from 0 without gaps:
  // with 0, 1 and 3 present, count is 2 and joint 3 is ignored. The longest name, twelve
  // characters and ten digits, fits in the 32 bytes.
  for (;; ++count) {
    std::snprintf(name, sizeof(name), "JOINT_Wheel_%u", count);
    if (nodes.findNode(owner, name) == nullptr) break;
  }
  if (count == 0) return true;

  uint8_t* wheels = static_cast<uint8_t*>(value) + offsetof(VehicleConstants, Wheels);
  for (uint32_t i = 0; i < count; ++i) type->GetWheelsType()->InsertElement(wheels, i);
  // Taken after the last insertion, so the address holds for the whole loop below.
  uint8_t* records = CVectorParamDef::GetElements(wheels);
  for (uint32_t i = 0; i < count; ++i) {
    WheelConstants wheel = LoadBlock<WheelConstants>(records + i * sizeof(WheelConstants));
    // Wheels pair up into axles by index: 0 and 1 give axle 0, 2 and 3 give axle 1. The first pair
    // steers and the rest are fixed.
    wheel.AxleNumber = static_cast<int32_t>(i / 2);
    wheel.SteerDirectionMultiplier = i < 2 ? 1.0f : 0.0f;
    // The wheels share the drive equally and the shares add up to 1.0; count can't be 0 here
    // because of the return above.
    wheel.EngineTorqueScalar = 1.0f / static_cast<float>(count);
    std::snprintf(name, sizeof(name), "Wheel_%u", i);
    C3DVector local(0.0f, 0.0f, 0.0f);
    // The joint only proves that the wheel exists; size and place come from the separate Wheel_
    // node of the same number. If that is missing, the wheel keeps the size of the inserted record
    // and is placed from the origin.
    if (CXFormNode* node = nodes.findNode(owner, name)) {
      CBox box;
      if (nodes.meshBox != nullptr && nodes.meshBox(node, box)) {
        wheel.Radius = 0.5f * (box.max.z - box.min.z);
        wheel.Width = 0.5f * (box.max.y - box.min.y);
      }
      if (nodes.localPosition != nullptr) local = nodes.localPosition(node);
    }
    // The attach point lies above the node by 0.3 of the radius, which must therefore be set
    // first: with radius 0.4 and a node at z 0.5 it is at 0.62. The suspension points straight
    // down from it.
    wheel.ChassisAttachPoint = C3DVector(local.x, local.y, local.z + 0.3f * wheel.Radius);
    wheel.SuspensionDirection = C3DVector(0.0f, 0.0f, -1.0f);
    StoreBlock(records + i * sizeof(WheelConstants), wheel);
  }
  return true;
}
