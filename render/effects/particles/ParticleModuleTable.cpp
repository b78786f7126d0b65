/*
 * Keeps the fixed table of module kinds and makes two things from it: the prototypes, and the
 * parameter types that describe each kind's packed record. Prototypes come from the factory
 * groups, asked by row index, with a plain table module as the fallback. A parameter type is
 * looked up in the manager by name first and is built and registered only when absent, so the
 * basic member types must be registered before the module types. Module defaults are written
 * through a record struct only if its size matches the members that were added.
 */
#include "render/effects/particles/ParticleModuleTable.h"

#include <string>

#include "core/params/FunctionParamType.h"
#include "core/params/ParamManager.h"
#include "platform/debug/Debug.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleModuleRecords.h"
#include "render/effects/particles/ParticleRecords.h"

namespace {

using K = ModuleParamKind;

// The row position is the registry index that the factories test, so a row can't move without
// changing them too. The second number combines the usage flags: 25 is 1 + 8 + 16, a per-system
// generator that also initialises particles. The third is the smallest particle record in bytes,
// which InitParticle of rows 0 and 1 checks again. The two rotation rows name one parameter type
// and so share it.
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
  // The order of the AddParam calls decides where each member lands in the packed value, so it has
  // to follow the record the generator reads.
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
    // The nested velocity type is handed over to this type as a unique_ptr and is not registered
    // with the manager here. The box, number and boundary types are the manager's own and are used
    // by both levels.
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
    // The result is not kept; InitValue compares the sizes again before it writes any defaults.
    CheckParamRecordSize(this, sizeof(VolumeGeneratorRecord), "VolumeGeneratorRecord");
  }
  const char* GetTypeHelp() override {
    return "Generates particles randomly with a bounding envelope shape. ";
  }
  // The base has to run first: it fills the timing function, which InitVolumeGeneratorValue leaves
  // as it finds it. If the sizes differ, the base values stand and the record is never written
  // over a value of another layout.
  void InitValue(void* value) override {
    CMultiParamDef::InitValue(value);  // the timing function's constant 1.0
    if (GetValueSize() == sizeof(VolumeGeneratorRecord)) InitVolumeGeneratorValue(value);
  }
};

// A module's parameter group: its members, its help text, the defaults
// its record takes and what it derives before it is written.
class CModuleParamDef : public CMultiParamDef {
 public:
  using Fill = void (*)(void* value);
  // The two functions stay inactive until Check has succeeded, so a type built without that call
  // takes just the base values. Both are plain function pointers, so the lambdas passed here
  // cannot capture anything.
  CModuleParamDef(const char* name, const char* help, Fill defaults, Fill beforeWrite = nullptr)
      : CMultiParamDef(name), m_Help(help), m_Defaults(defaults), m_BeforeWrite(beforeWrite) {}
  const char* GetTypeHelp() override { return m_Help; }
  // The base gives every member its own initial value, then the defaults overwrite a few of them.
  // A default function therefore names just the fields that differ from the base values.
  void InitValue(void* value) override {
    CMultiParamDef::InitValue(value);
    if (value != nullptr && m_Defaults != nullptr && m_Checked) m_Defaults(value);
  }
  void WriteText(void* value, std::string& out, int indent) override {
    // Changes the caller's value itself, not a copy, so the derived members are refreshed in
    // memory as well as in the text written next.
    if (value != nullptr && m_BeforeWrite != nullptr && m_Checked) m_BeforeWrite(value);
    CMultiParamDef::WriteText(value, out, indent);
  }
  // The record the defaults are written through must match the members.
  void Check(size_t recordSize, const char* recordName) {
    // Call it after the last AddParam, since it measures the members added so far. It compares
    // sizes alone: two swapped members of equal size, such as two floats, would pass unnoticed.
    m_Checked = CheckParamRecordSize(this, recordSize, recordName);
  }

 private:
  // Kept as a bare pointer, so the text must outlive the type; string literals do.
  const char* m_Help;
  // Null when the base values are enough, as for the two drag kinds.
  Fill m_Defaults;
  // Null for a type that has no derived members.
  Fill m_BeforeWrite;
  bool m_Checked = false;
};

// Works on an aligned copy because the value may start at any byte. Fields that change does not
// touch are stored back as they were. The value is not tested for null here; InitValue and
// WriteText do that before they call in.
template <typename R, typename F>
void Edit(void* value, F change) {
  auto record = LoadBlock<R>(value);
  change(record);
  StoreBlock(value, record);
}

// The records are packed, so a vector may start at any byte: it is stored as
// a block, never through a float pointer.
void SetVector(void* out, float x, float y, float z) {
  const float vector[3] = {x, y, z};
  StoreBlock(out, vector);
}

// Turns a limit of 0 into a reciprocal of 0 instead of infinity, and reports it to the debug
// output. Other values are plainly inverted: 0.5 gives 2.
float Reciprocal(float value) {
  if (value == 0.0f) {
    plat::debug::OutputDebugString("HACK to avoid divide by zero");
    return 0.0f;
  }
  return 1.0f / value;
}

// Borrowed from the parameter manager. BuildOwnGroup fills it and gives up if one is null, so the
// builders below use the members without testing them.
struct MemberTypes {
  CParamDef* number;
  CParamDef* integer;
  CParamDef* boolean;
  CParamDef* color;
  CParamDef* string;
  CParamDef* function;
  CParamDef* vector;
};

constexpr const char* kTimingHelp = "Scale the strength of the effect here, either constant, or varying with time. ";

// Each branch works the same way: create the type with its defaults, add the members in the order
// of the record struct, run Check last, and return it. Null means the name belongs to another
// builder, and BuildOwnGroup goes on to the next.
std::unique_ptr<CParamDef> BuildForce(const std::string& name, const MemberTypes& t) {
  if (name == "PlanarAcceleration") {
    // The default pulls along negative z with strength 4. The flags and the timing function keep
    // their base values.
    auto def = std::make_unique<CModuleParamDef>(
        "PlanarAcceleration", "Accelerates particles in a uniform direction, like gravity near the surface. ",
        [](void* v) { Edit<PlanarAccelerationRecord>(v, [](auto& r) { SetVector(r.Vector, 0, 0, -4); }); });
    def->AddParam(t.vector, "Direction",
                  "Direction and scale. (i.e. gravity would be (0,0,-9,8) with relative to emitter FALSE).");
    def->AddParam(t.boolean, "RelativeToEmitter",
                  "True to make direction relative to emitter orietation, otherwise it is in world coordinates.");
    def->AddParam(t.boolean, "FunctionTimingToLife",
                  "True if the timing function operates over each particles lifespan, otherwize, it goes by "
                  "global time.");
    def->AddParam(t.boolean, "CalculateAsForce",
                  "True to take particle mass into account. Heaver particles are affected less.");
    def->AddParam(t.function, "TimingFunction", kTimingHelp);
    def->Check(sizeof(PlanarAccelerationRecord), "PlanarAccelerationRecord");
    return def;
  }
  if (name == "PointAcceleration") {
    // Uses the planar record because the layout is the same: its Vector field holds the location
    // here. A change to PlanarAccelerationRecord therefore changes both kinds.
    auto def = std::make_unique<CModuleParamDef>(
        "PointAcceleration", "Accelerates particles toward a point, like gravity in space. ",
        [](void* v) { Edit<PlanarAccelerationRecord>(v, [](auto& r) { r.RelativeToEmitter = 1; }); });
    def->AddParam(t.vector, "Location", "Location that either attracts or repels points.");
    def->AddParam(t.boolean, "RelativeToEmitter",
                  "True if relative to emit orientation, or false if in world coordinates.");
    def->AddParam(t.boolean, "FunctionTimingToLife",
                  "True if function operates over particle life, or false if function operates on global time.");
    def->AddParam(t.boolean, "CalculateAsForce",
                  "True to take mass into account. Heavier particles are affected less. ");
    def->AddParam(t.function, "TimingFunction", kTimingHelp);
    // The size is that of the shared planar record; the name given with it is the kind's own.
    def->Check(sizeof(PlanarAccelerationRecord), "PointAccelerationRecord");
    return def;
  }
  if (name == "PoleAcceleration") {
    auto def = std::make_unique<CModuleParamDef>(
        "PoleAcceleration", "Accelerates particles toward a line segment -- useful for tornado or vortex effects. ",
        [](void* v) {
          // Location and Direction are two separate vectors in this record, so it cannot share the
          // planar one. Direction gets no default here and stays as the base sets it.
          Edit<PoleAccelerationRecord>(v, [](auto& r) {
            SetVector(r.Location, 0, 0, 4);
            r.RelativeToEmitter = 1;
          });
        });
    def->AddParam(t.vector, "Location", "Location of effect. ");
    def->AddParam(t.vector, "Direction",
                  "Direction from the location of effect, defining a line segment in space. Particles will be "
                  "either attracted or repelled from the line segment. ");
    def->AddParam(t.boolean, "RelativeToEmitter", "True to use the emitter orientation, otherwise use world space. ");
    def->AddParam(t.boolean, "FunctionTimingToLife",
                  "True to time the function over each particles life, false to time relative to global time. ");
    def->AddParam(t.boolean, "CalculateAsForce",
                  "True to take mass into account. Heavier particles will be affected less. ");
    def->AddParam(t.function, "TimingFunction", kTimingHelp);
    def->Check(sizeof(PoleAccelerationRecord), "PoleAccelerationRecord");
    return def;
  }
  if (name == "LinearDrag") {
    // With no default function, InitValue stops after the base, so DragConstant starts at the
    // number type's own initial value.
    auto def = std::make_unique<CModuleParamDef>(
        "LinearDrag", "Slow down a particle with viscous drag. Heavier particles will be affected less.", nullptr);
    def->AddParam(t.number, "DragConstant", "Negative to approach zero speed, Positive to speed up. ");
    def->Check(sizeof(LinearDragRecord), "LinearDragRecord");
    return def;
  }
  if (name == "WindDrag") {
    auto def = std::make_unique<CModuleParamDef>(
        "WindDrag", "Enable wind to affect particles using viscous drag. Heavier particles will be affected less.",
        nullptr);
    // DragConstant comes before VOffset, as in WindDragRecord: 4 bytes and then 12, 16 in all.
    def->AddParam(t.number, "DragConstant",
                  "Negative to approach windspeed, positive to go away from windspeed.");
    def->AddParam(t.vector, "VOffset", "We will try to match the windspeed plus this vector. ");
    def->Check(sizeof(WindDragRecord), "WindDragRecord");
    return def;
  }
  return nullptr;
}

// Takes the manager as well, because GrowthRate needs a type that is not among the shared member
// types.
std::unique_ptr<CParamDef> BuildLook(const std::string& name, const MemberTypes& t, CParamManager* m) {
  if (name == "InitialMass") {
    auto def = std::make_unique<CModuleParamDef>(
        "InitialMass",
        "Gives particles physical mass characteristics, which may scale the effect of initial velocity or "
        "accelerations. ",
        [](void* v) {
          Edit<InitialMassRecord>(v, [](auto& r) {
            r.DefaultMass = 1.0f;
            r.LinkMassToSize = 1;
            r.MinMass = 0.5f;
            r.MaxMass = 2.0f;
            // Both reciprocals are set by hand to agree with the limits above, 1 / 0.5 = 2 and 1 /
            // 2 = 0.5, because the step that derives them runs at writing and not when a value is
            // initialised. A new default limit needs its reciprocal changed too.
            r.OneOverMinMass = 2.0f;
            r.OneOverMaxMass = 0.5f;
            r.CalculateVelocityAsImpulse = 1;
          });
        },
        [](void* v) {
          // Recomputes both reciprocals from the limits each time the value is written as text,
          // replacing whatever they held. CInitialMass works with the reciprocals and not with
          // MinMass or MaxMass, so a changed limit has to pass through here to reach the
          // particles.
          Edit<InitialMassRecord>(v, [](auto& r) {
            r.OneOverMaxMass = Reciprocal(r.MaxMass);
            r.OneOverMinMass = Reciprocal(r.MinMass);
          });
        });
    def->AddParam(t.number, "DefaultMass", "Default mass, corresponding to the initial size of the particle.");
    def->AddParam(t.boolean, "LinkMassToSize",
                  "Scale the mass with the size of the particle, given an initial size variance.");
    def->AddParam(t.number, "MinMass", "Min mass that can be assigned to the particle.");
    def->AddParam(t.number, "MaxMass", "Max mass that can be assigned to the particle.");
    // A derived member with no help text. It still has to be added, in this place, since it takes
    // up 4 bytes of the record.
    def->AddParam(t.number, "OneOverMinMass", nullptr, true);
    def->AddParam(t.number, "OneOverMaxMass", nullptr, true);
    def->AddParam(t.boolean, "CalculateVelocityAsImpulse",
                  "Scale the initial velocity by the mass, so that larger particles start out slower, and "
                  "smaller particles start out faster.");
    def->Check(sizeof(InitialMassRecord), "InitialMassRecord");
    return def;
  }
  if (name == "ColorBlendFunction") {
    auto def = std::make_unique<CModuleParamDef>(
        "ColorBlendFunction",
        "Blend the color of the particle over time. If only alpha fading is needed, use the alpha function module.",
        [](void* v) {
          // Sets the two ends of the destination colour range. The timing function and the life
          // flag are left as the base made them.
          Edit<ColorBlendRecord>(v, [](auto& r) {
            r.BlendColor1 = 0xFFFFFFFFu;
            r.BlendColor2 = 0xFF000000u;
          });
        });
    def->AddParam(t.color, "BlendColor1",
                  "Destination color range 1. Final color is a blend between the initial color and the "
                  "destination color. ");
    def->AddParam(t.color, "BlendColor2",
                  "Destination color range 2. Final color is a blend between the initial color and the "
                  "destination color. ");
    def->AddParam(t.boolean, "bBlendOverLife",
                  "True if function timing is over particle life, or false if using global time. ");
    def->AddParam(t.function, "Timing", "Function timing of the blend. ");
    def->Check(sizeof(ColorBlendRecord), "ColorBlendRecord");
    return def;
  }
  if (name == "GrowthRate") {
    // Must be registered before this kind is built. If it is missing, the null sends BuildOwnGroup
    // on to BuildOther, which does not know the name either, so GrowthRate ends up without a
    // parameter type.
    CParamDef* growth = m->Find("GrowthType");
    if (growth == nullptr) return nullptr;
    auto def = std::make_unique<CModuleParamDef>("GrowthRate", "Change the size of the particle over time.",
                                                 [](void* v) { Edit<GrowthRecord>(v, [](auto& r) { r.GrowthType = 2; }); });
    def->AddParam(growth, "GrowthType", "Type of growth function to use. ");
    def->AddParam(t.function, "Timing",
                  "Timing function of the growth amount. Use a constant value or change over the life of the "
                  "particle.");
    def->Check(sizeof(GrowthRecord), "GrowthRecord");
    return def;
  }
  if (name == "2DRotation") {
    // Serves 3DRotation as well, whose table row names this type. Equal minimum and maximum make
    // the default range a single speed of 1 radian per second.
    auto def = std::make_unique<CModuleParamDef>("2DRotation", "Add Rotation to a particle.", [](void* v) {
      Edit<RotationRecord>(v, [](auto& r) {
        r.MinInitialRotationalVelocity = 1.0f;
        r.MaxInitialRotationalVelocity = 1.0f;
        r.RotateAnyDirection = 1;
      });
    });
    def->AddParam(t.number, "MinInitialRotationalVelocity",
                  "Minimum rotational velocity. (radians per second - 6.28 is 1 rotation per second)");
    def->AddParam(t.number, "MaxInitialRotationalVelocity",
                  "Maximum rotational velocity. (radians per second - 6.28 is 1 rotation per second)");
    def->AddParam(t.boolean, "LinkRotationSpeedToLinearSpeed",
                  "Scale rotational velocity with speed. Faster particles rotate more. ");
    def->AddParam(t.number, "RotationalVelocityPerSpeed",
                  "Ratio of rotational velocity (radians per second) per speed (meters per second).");
    def->AddParam(t.boolean, "RotateAnyDirection", "True if the particle can rotate equally either left or right.");
    def->Check(sizeof(RotationRecord), "RotationRecord");
    return def;
  }
  return nullptr;
}

// The last builder to be asked, so a null from here means that the module gets no parameter type
// at all.
std::unique_ptr<CParamDef> BuildOther(const std::string& name, const MemberTypes& t, CParamManager* m) {
  if (name == "ParticleCollision") {
    auto def = std::make_unique<CModuleParamDef>(
        "ParticleCollision",
        "Detects collision with nearby physical objects. Use only a small localized area for best performance.",
        [](void* v) {
          // The fields not named here, among them the spawn count and the system name, keep what
          // the base gave them.
          Edit<ParticleCollisionRecord>(v, [](auto& r) {
            r.CollisionRadiusOverSize = 1.0f;
            r.CollideWithAllTerrain = 1;
            r.BounceFactor = 0.5f;
          });
        });
    def->AddParam(t.number, "CollisionRadiusOverSize", "Ratio of collision radius to particle size. ");
    def->AddParam(t.boolean, "CollideWithAllTerrain", "True to collide with terrain. ");
    def->AddParam(t.boolean, "CollideWithDynamics", "True to collide with rigid bodies. ");
    def->AddParam(t.boolean, "CollideOnlyNearbyVisible", "True to enable collision only on nearby visible objects. ");
    def->AddParam(t.number, "BounceFactor", "Bounce factor: 1 == full bounce, 0 == no bounce. ");
    def->AddParam(t.number, "FrictionFactor",
                  "Friction factor: larger numbers kill velocity relative to the collision surface. ");
    def->AddParam(t.number, "LifeCostPerCollision",
                  "Reduce the lifespawn of the particle if it hits something, in percent of total life. ");
    def->AddParam(t.integer, "SpawnCount", "Number to spawn on collision. ");
    def->AddParam(t.boolean, "SpawnIntoGlobalSystem", "True if the spawned system is global. ");
    def->AddParam(t.string, "SpawnSystemName", "Filename of particle system to spawn into. ");
    // The record ends in a pointer, so its size depends on the platform: 24 bytes of other members
    // plus 4 or 8 for SpawnSystemName. Using sizeof keeps the check right on both.
    def->Check(sizeof(ParticleCollisionRecord), "ParticleCollisionRecord");
    return def;
  }
  if (name == "ParticleSpawner") {
    auto def = std::make_unique<CModuleParamDef>(
        "ParticleSpawner", "Spawns particles into another system from active particles in this system. ",
        [](void* v) {
          // Sets the spawn limits and the velocity flag; SpawnRate and SpawnRateModifier are left
          // to the base.
          Edit<ParticleSpawnerRecord>(v, [](auto& r) {
            r.MaxSpawnCount = 4;
            r.NumSpawnedAtOnce = 1;
            r.RelativeToVelocity = 1;
          });
        });
    def->AddParam(t.string, "SpawnSystemName",
                  "Specify a filename and the spawner will create a new particle system to spawn into with a "
                  "different behavior.");
    def->AddParam(t.number, "SpawnRate", "Rate to spawn into another particle system, in particles per second. ");
    def->AddParam(t.boolean, "SpawnOnDeath",
                  "Spawn a particle on death. This does not count toward the MaxSpawnCount.");
    def->AddParam(t.integer, "MaxSpawnCount", "Max number to spawn over the life of the particle. ");
    def->AddParam(t.integer, "NumSpawnedAtOnce", "Number to spawn at once.");
    def->AddParam(t.boolean, "InheritSpawnCounter",
                  "If the system we spawn into this current system, inherit the spawn counter so that it does "
                  "not spawn as many. ");
    def->AddParam(t.boolean, "TimingFunctionRelativeToLife", "Use particle life or global time for the function.");
    def->AddParam(t.boolean, "RelativeToVelocity", "Add the particle velocity to the spawned particle. ");
    def->AddParam(t.boolean, "SpawnRelativeTo3DOrientation",
                  "For 3D particles, spawn relative to the 3d orientation. ");
    def->AddParam(t.function, "SpawnRateModifier", "Modify the spawn rate over time for pulse effects.");
    def->Check(sizeof(ParticleSpawnerRecord), "ParticleSpawnerRecord");
    return def;
  }
  // Looked up once for the two renderers that need it. If it is absent both of them fall through
  // to the final null, while MotionBlurRenderer, which does not use it, is still built.
  CParamDef* orient = m->Find("OrientType");
  if (name == "FixedDirectionRenderer" && orient != nullptr) {
    auto def = std::make_unique<CModuleParamDef>(
        "FixedDirectionRenderer", "Specify and orientation and direction to render the particles with.",
        [](void* v) {
          // Up along y and left along x, a perpendicular pair of unit vectors. OrientType, the
          // frame they are read in, is left to the base.
          Edit<FixedDirectionRecord>(v, [](auto& r) {
            SetVector(r.UpVector, 0, 1, 0);
            SetVector(r.LeftVector, 1, 0, 0);
          });
        });
    def->AddParam(orient, "OrientType", "Coordinate system to use for the left and up vectors. ");
    def->AddParam(t.boolean, "LeftVectorFacingCamera",
                  "True to set the left vector to face the camera. (i.e. if the up vector is the World Up, then "
                  "we can do grass-like effects if the left vector is facing the camera. ");
    def->AddParam(t.vector, "UpVector", "Direction from down to up of the sprite. ");
    def->AddParam(t.vector, "LeftVector", "Direction from right to left of the sprite. ");
    def->Check(sizeof(FixedDirectionRecord), "FixedDirectionRecord");
    return def;
  }
  if (name == "DirectedRenderer" && orient != nullptr) {
    auto def = std::make_unique<CModuleParamDef>(
        "DirectedRenderer", "Particles render in the direction of their world velocity", [](void* v) {
          // The plane direction is given in the frame named by OrientType, so the two defaults
          // belong together: x of the camera, not x of the world.
          Edit<DirectedRendererRecord>(v, [](auto& r) {
            r.OrientType = kOrientCamera;
            SetVector(r.PlaneDirection, 1, 0, 0);
          });
        });
    def->AddParam(orient, "OrientType", "Coordinate system to use for the left and up vectors. ");
    def->AddParam(t.vector, "PlaneDirection",
                  "Perpendicular direction to the render plane (relative to the orient coordinate system).");
    def->Check(sizeof(DirectedRendererRecord), "DirectedRendererRecord");
    return def;
  }
  if (name == "MotionBlurRenderer") {
    auto def = std::make_unique<CModuleParamDef>(
        "MotionBlurRenderer", "Enable different types of motion blur effects.", [](void* v) {
          Edit<MotionBlurRecord>(v, [](auto& r) {
            r.RenderAsStreak = 1;
            r.StreakDelay = 0.5f;
            r.SegmentSpacing = 0.5f;
            r.MaxSegments = 3;
          });
        });
    def->AddParam(t.boolean, "RenderAsStreak",
                  "True to render as a single stretched particle, false to render multiple segments. ");
    def->AddParam(t.boolean, "CameraBlur", "Blur the motion relative to camera movement. ");
    def->AddParam(t.boolean, "LockTailPos", "Lock the tail position to the particles initial position. ");
    def->AddParam(t.number, "StreakDelay", "Time between the beginning and end of the streak. ");
    def->AddParam(t.number, "SegmentSpacing", "Spacing between segments if we are using segment render. ");
    def->AddParam(t.integer, "MaxSegments", "Max segments to use per sprite. ");
    def->AddParam(t.color, "TailColor", "Optional color of the tail of the sprite.");
    def->AddParam(t.boolean, "UseTailColor", "True to change the tail color. ");
    def->AddParam(t.color, "HeadColor", "Optional color of the head of the sprite.");
    def->AddParam(t.boolean, "UseHeadColor", "True to change the head color. ");
    def->AddParam(t.boolean, "UniformFade",
                  "True to uniformly fade segments between the head and the tail color. ");
    def->Check(sizeof(MotionBlurRecord), "MotionBlurRecord");
    return def;
  }
  return nullptr;
}

// Returns a type that is not yet registered and still belongs to the caller. The generator is
// handled apart because it needs the Box and Boundary types, which the other kinds do without; a
// missing member type gives null instead of a partial description.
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
  MemberTypes t{manager->Find("Number"), manager->Find("Integer"), manager->Find("Boolean"),
                manager->Find("Color"),  manager->Find("String"),  manager->Find("Function"),
                manager->Find("3DVector")};
  // Without the editors' spatial types (or any basic one) the members cannot
  // be described; the module then runs on no parameters.
  if (t.number == nullptr || t.integer == nullptr || t.boolean == nullptr || t.color == nullptr ||
      t.string == nullptr || t.function == nullptr || t.vector == nullptr)
    return nullptr;
  std::string kind = name;
  // The first builder that knows the name wins. Their names do not overlap, so the order of the
  // three calls does not affect the result.
  if (auto def = BuildForce(kind, t)) return def;
  if (auto def = BuildLook(kind, t, manager)) return def;
  return BuildOther(kind, t, manager);
}

}  // namespace

// An index past the end yields row 0, the generator, so the reference is valid for any input. A
// caller that must tell an unknown index apart has to compare it with kParticleModuleCount itself.
const ParticleModuleInfo& GetParticleModuleInfo(uint32_t index) {
  return kModules[index < kParticleModuleCount ? index : 0];
}

// The copy is a plain table module, without the behaviour of a derived kind. A kind that has flag
// 16 and state of its own must override this, as CParticleGenerator does.
std::unique_ptr<CParticleModule> CTableParticleModule::CreateSystemInstance() {
  if ((m_Info.usageFlags & kModulePerSystem) == 0) return nullptr;
  return std::make_unique<CTableParticleModule>(m_Info);
}

CParamDef* CTableParticleModule::CreateParamDef() {
  CParamManager* manager = GetParamManager();
  if (m_Info.paramKind == ModuleParamKind::kNone || manager == nullptr) return nullptr;
  // Makes repeated calls return the one registered type, and lets 3DRotation pick up the type that
  // 2DRotation registered, or the other way round.
  if (CParamDef* known = manager->Find(m_Info.paramTypeName)) return known;
  // A shared type such as Function is never built here: if the manager does not have it yet, the
  // module gets null, and a later call can still find it.
  if (m_Info.paramKind == ModuleParamKind::kShared) return nullptr;
  std::unique_ptr<CParamDef> type = BuildOwnGroup(manager, m_Info.paramTypeName);
  // When registration fails, the unique_ptr destroys the new type on return, so no half-registered
  // pointer reaches the caller.
  if (type == nullptr || !manager->Register(type.get())) return nullptr;
  // Gives up ownership without destroying the type, because the manager now refers to it and later
  // lookups return the same pointer.
  return type.release();
}

// Appends one prototype per table row in row order, so with an empty vector the position in it
// equals the registry index. Nothing already in the vector is removed.
void CreateParticleModulePrototypes(std::vector<std::unique_ptr<CParticleModule>>& out) {
  using namespace particles;
  for (uint32_t i = 0; i < kParticleModuleCount; ++i) {
    // Each factory returns null for an index outside its group, so the chain stops at the group
    // that owns the row. Index 1, for example, is answered here with CInitialMass and the others
    // are not asked.
    std::unique_ptr<CParticleModule> kind = CreateGeneratorKind(i);
    if (kind == nullptr) kind = CreateForceKind(i);
    if (kind == nullptr) kind = CreateAppearanceKind(i);
    if (kind == nullptr) kind = CreateRendererKind(i);
    if (kind == nullptr) kind = CreateSpawnerKind(i);
    // A row that no group claims still gets an entry, made from its table row alone; skipping it
    // would shift the positions of all later rows.
    if (kind == nullptr) kind = std::make_unique<CTableParticleModule>(kModules[i]);
    out.push_back(std::move(kind));
  }
}

// Loads the whole record, changes the fields below and stores it back, so Timing keeps its earlier
// content and must have been initialised before. A null value is ignored.
void InitVolumeGeneratorValue(void* value) {
  if (value == nullptr) return;
  auto record = LoadBlock<VolumeGeneratorRecord>(value);
  // A cube of side 1 centred on the emitter: BoxPoint maps 0 to -0.5, 0.5 to 0 and 1 to 0.5 on
  // each axis.
  record.EmitBox = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  record.BoundaryVariance = 0.0f;
  record.GeometryType = 1;  // BOX
  // Sideways speed lies between -0.5 and 0.5 and z between 0.5 and 1.5, so before the birth
  // transform turns them the velocities all have a positive z, centred on (0, 0, 1).
  record.VelocityEnvelope.BoundaryBox = {{-0.5f, -0.5f, 0.5f}, {0.5f, 0.5f, 1.5f}};
  record.VelocityEnvelope.BoundaryVariance = 0.0f;
  record.VelocityEnvelope.GeometryType = 1;
  // Has to be above zero for anything to be emitted, because the generator's Update returns early
  // on a count of 0 or less.
  record.EmitCount = 1;
  StoreBlock(value, record);
}
