/*
 * Describes the tuning record of a creature as nested parameter types and fills new records with
 * defaults. The root holds three scalars and a vector of move states; a move state holds a name
 * and five groups for control, power, friction, contact and transition. Constructors declare
 * members in the field order of matching C structs, because values are read and written as those
 * structs. The InitValue overrides run the base initialisation first and then put their defaults
 * over it. Build is the way in: it registers the root once per manager.
 */
#include "physics/CreatureConstantsDef.h"

#include <memory>

#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"
#include "physics/ConstantsTypes.h"
#include "physics/PhysicsConstants.h"

namespace {

// Used for direction scalars and for curves: four equal control points of 1 describe a flat curve
// that scales nothing.
const C4DVector kOnes(1.0f, 1.0f, 1.0f, 1.0f);

}  // namespace

// ---------------------------------------------------------------------------
// ControlConstants

CCreatureControlConstDef::CCreatureControlConstDef(CParamManager& manager) : CMultiParamDef("ControlConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  // The order of the AddParam calls is the layout of the record. Moving one without moving the
  // struct field would make InitValue write a default into the wrong member.
  AddParam(NonNegativeNumber(*this), "MoveInputRampRate_Forward",
           "If non-zero, treat movement inputs as deltas (Forward/Back)");
  AddParam(NonNegativeNumber(*this), "MoveInputRampRate_Strafe",
           "If non-zero, treat movement inputs as deltas (StrafeLeft/StrafeRight)");
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "AirInputScalar", "How much to scale movement control when in air.");
  AddParam(t.vector4, "DirectionInputScalars",
           "Scale movement input in each of the 4 directions (Forward, Back, StrafeLeft, StrafeRight)");
  AddParam(NonNegativeNumber(*this), "RotationalAcceleration", "Rotational Acceleration.");
  AddParam(NonNegativeNumber(*this), "MaxRotationalSpeed", "Max Rotation Speed.");
  AddParam(t.vector4, "TurnSpeedCurve",
           "Scale MaxRotationalSpeed and RotationalAcceleration with the creature's current speed.(use 4 values "
           "like control points on a curve.The first value corresponds to zero speed, the last value corresponds "
           "to MaxSpeedEnd.)");
  // A record size alone cannot reveal two swapped members of equal size, such as the two ramp
  // rates, so their order still has to be compared with the struct by hand.
  CheckParamRecordSize(this, sizeof(CreatureControlConstants), "CreatureControlConstants");
}

CCreatureControlConstDef::~CCreatureControlConstDef() = default;

void CCreatureControlConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // The struct is copied out, changed and stored back as a block. Fields not assigned in between
  // keep what the base initialisation gave them, which matters when a member is added without a
  // default here.
  CreatureControlConstants c = LoadBlock<CreatureControlConstants>(value);
  // Zero selects the direct reading of movement input; by the member's description, a non-zero
  // rate would turn the input into deltas.
  c.MoveInputRampRate_Forward = 0.0f;
  c.MoveInputRampRate_Strafe = 0.0f;
  // With 0 a new state has no movement control while in the air.
  c.AirInputScalar = 0.0f;
  c.DirectionInputScalars = kOnes;
  // At a steady acceleration of 4 the maximum rotational speed of 2 is reached from rest in 2 / 4
  // = 0.5 seconds.
  c.RotationalAcceleration = 4.0f;
  c.MaxRotationalSpeed = 2.0f;
  c.TurnSpeedCurve = kOnes;
  StoreBlock(value, c);
}

// ---------------------------------------------------------------------------
// PowerConstants

CCreaturePowerConstDef::CCreaturePowerConstDef(CParamManager& manager) : CMultiParamDef("PowerConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(t.vector3, "PowerVector",
           "Direction which always has a force applied in it regardless of control input. Usually has unit length.");
  AddParam(NonNegativeNumber(*this), "AccelForce", "Acceleration in m/s2");
  // Limited to 1 because it is a share of AccelForce: with a force of 40, a factor of 0.25 would
  // brake with 10.
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "AutoDecelerateFactor",
           "Percentage of our accel force to use if our input level is less than our current speed.");
  AddParam(NonNegativeNumber(*this), "MaxSpeedBegin", "Max speed up to which we apply full acceleration, in m/s");
  AddParam(NonNegativeNumber(*this), "MaxSpeedEnd", "Max speed where no acceleration is applied, in m/s");
  AddParam(NonNegativeNumber(*this), "SlopeFactorBegin",
           "Max slope up to which we apply full acceleration, (1.0 is a 45 degree slope).");
  AddParam(NonNegativeNumber(*this), "SlopeFactorEnd",
           "Max slope where no acceleration is applied, (1.0 is a 45 degree slope).This should be placed above the "
           "static friction so that the character slides back down to a level where power can be regained.");
  CheckParamRecordSize(this, sizeof(CreaturePowerConstants), "CreaturePowerConstants");
}

CCreaturePowerConstDef::~CCreaturePowerConstDef() = default;

void CCreaturePowerConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  CreaturePowerConstants p = LoadBlock<CreaturePowerConstants>(value);
  // A zero vector means no constant push. The base initialisation has already run, so this states
  // the default openly and does not rely on what the vector type chooses.
  p.PowerVector = C3DVector(0.0f, 0.0f, 0.0f);
  // At 40 m/s2 and without drag, the 16 m/s up to which full acceleration holds are reached in 16
  // / 40 = 0.4 seconds.
  p.AccelForce = 40.0f;
  p.AutoDecelerateFactor = 1.0f;
  // Begin has to stay below End: full acceleration holds up to 16 m/s and none is left at 20, so
  // the fade takes place in the 4 m/s between them.
  p.MaxSpeedBegin = 16.0f;
  p.MaxSpeedEnd = 20.0f;
  // Slopes are tangents: 0.8 is about 39 degrees and 1.0 is 45. The end value also lies above the
  // default static friction of 0.5, as the description of SlopeFactorEnd asks; raising the
  // friction default past 1.0 would break that relation.
  p.SlopeFactorBegin = 0.8f;
  p.SlopeFactorEnd = 1.0f;
  StoreBlock(value, p);
}

// ---------------------------------------------------------------------------
// FrictionConstants

CCreatureFrictionConstDef::CCreatureFrictionConstDef(CParamManager&) : CMultiParamDef("FrictionConstants") {
  // The manager argument goes unused in this group because its members are all limited numbers
  // that the group makes for itself, with nothing to look up.
  AddParam(NonNegativeNumber(*this), "ViscousDragAir",
           "Drag which is always applied and proportional to velocity. 0 -> no drag, 1 -> stop in a second");
  AddParam(NonNegativeNumber(*this), "ViscousDragGroundFront",
           "Drag applied proportional to velocity in the forward direction when on the ground. 0 -> no drag, 1 -> "
           "stop in a second.");
  AddParam(NonNegativeNumber(*this), "ViscousDragGroundSide",
           "Drag applied proportional to velocity in the side direction when on the ground. 0 -> no drag, 1 -> "
           "stop in a second.");
  AddParam(NonNegativeNumber(*this), "StaticFrictionFront",
           "Active Acceleration applied to stop sliding along the forward axis. Behaves like static friction, but "
           "is also used when moving. 0 -> will slip on any surface. 1.0 -> will stick up to a 45degree surface. "
           "2.0 -> will stick up to a 60degree surace.");
  AddParam(NonNegativeNumber(*this), "StaticFrictionSide", "As above, but applied in the sideways direction.");
  // The upper limit of 1 stands for losing the whole velocity in the contact direction, so a
  // larger factor would have no meaning on this scale.
  AddParam(LimitedNumber(*this, 0.0f, 1.0f), "ContactFrictionFactor",
           "0 -> preserve velocity after contact, 1.0 -> loose all velocity in the contact direction.");
  CheckParamRecordSize(this, sizeof(CreatureFrictionConstants), "CreatureFrictionConstants");
}

CCreatureFrictionConstDef::~CCreatureFrictionConstDef() = default;

void CCreatureFrictionConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // The values are matched to fields by position: three drags, front and side static friction,
  // then the contact factor. Inserting or reordering a struct field shifts these defaults without
  // a compile error as long as the types still fit. A static friction of 0.5 holds on slopes up to
  // about 27 degrees.
  CreatureFrictionConstants f{0.02f, 0.02f, 0.02f, 0.5f, 0.5f, 0.0f};
  StoreBlock(value, f);
}

// ---------------------------------------------------------------------------
// ContactConstants

CCreatureContactConstDef::CCreatureContactConstDef(CParamManager&) : CMultiParamDef("ContactConstants") {
  // As in the friction group, the members are limited numbers made here, so the manager is not
  // consulted.
  AddParam(NonNegativeNumber(*this), "NormalBlendRatePitch",
           "Blend the pitch angle of the character with the contact normal of the Landscape.");
  AddParam(NonNegativeNumber(*this), "NormalBlendRateRoll",
           "Blend the roll angle of the character with the contact normal of the Landscape.");
  AddParam(NonNegativeNumber(*this), "MaxSlopeThreshold",
           "Maximum slope (1.0f == 45 degrees) that upon immediate contact that we will blend into. I.e. we may not "
           "want to immediately stick to a wall if we are going along the flats.");
  AddParam(NonNegativeNumber(*this), "MaxBlendTransitionAngle",
           "Allows the character to blend into angles above the MaxSlopeThreshold if it follows smooth transition "
           "angles to get there.");
  CheckParamRecordSize(this, sizeof(CreatureContactConstants), "CreatureContactConstants");
}

CCreatureContactConstDef::~CCreatureContactConstDef() = default;

void CCreatureContactConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  // The files in use carry their own values; a new move state starts by
  // turning with the ground at the same pace as the default rotational
  // speed (2 per second), sticks to slopes up to 45 degrees at once (the
  // powered-slope end above), and follows smooth rises up to about 60
  // degrees (the static friction's sticking limit of 2.0).
  CreatureContactConstants c{2.0f, 2.0f, 1.0f, 2.0f};
  // The complete struct is stored, so there is no need to load the old bytes first as the groups
  // with vector members do.
  StoreBlock(value, c);
}

// ---------------------------------------------------------------------------
// TransitionConstants

CCreatureTransitionConstDef::CCreatureTransitionConstDef(CParamManager& manager)
    : CMultiParamDef("TransitionConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(t.vector3, "InitialImpulse",
           "Initial velocity boost applied when this state is set. Specify m/s in local coordinates.For example, "
           "use this for a lunge, jump, or other special-move type sequence.");
  // BlendTime and Duration use the plain number type without a lower limit. Duration depends on
  // this, since a non-positive value is how a state of arbitrary length is written.
  AddParam(t.number, "BlendTime",
           "Time over which to blend parameters from last movement state. This may help smooth out bumps if they "
           "happen at state transitions.");
  AddParam(t.number, "Duration",
           "Default Length of this movement state. If the length is arbitrary, use a non-positive number.");
  // Both curves run over Duration, so their four points are tied to that member: a change of
  // Duration stretches or squeezes them in time.
  AddParam(t.vector4, "PowerScalarCurve",
           "Use 4 values to specify control points on a curve over the Duration of the state.Accelerations are "
           "scaled by this amount over time. Use this to vary the power of motion over time.");
  AddParam(t.vector4, "InputScalarCurve",
           "Use 4 values to specify control points on a curve over the Duration of the state.Input is scaled by "
           "this amount. Use this to lock out input for parts of the motion to make the creature move in a "
           "predefined manner.");
  CheckParamRecordSize(this, sizeof(CreatureTransitionConstants), "CreatureTransitionConstants");
}

CCreatureTransitionConstDef::~CCreatureTransitionConstDef() = default;

void CCreatureTransitionConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  CreatureTransitionConstants c = LoadBlock<CreatureTransitionConstants>(value);
  c.InitialImpulse = C3DVector(0.0f, 0.0f, 0.0f);
  // No blend time means that the parameters of the previous state are not carried over into the
  // new one.
  c.BlendTime = 0.0f;
  // Any non-positive number marks an open-ended state, so a default state does not run out by
  // itself.
  c.Duration = -1.0f;
  c.PowerScalarCurve = kOnes;
  c.InputScalarCurve = kOnes;
  StoreBlock(value, c);
}

// ---------------------------------------------------------------------------
// CreatureMoveConstants

CCreatureMoveConstDef::CCreatureMoveConstDef(CParamManager& manager) : CMultiParamDef("CreatureMoveConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  // Name has to remain the first member. InitValue and GetDisplayText hand the address of the
  // whole record to CStringParamDef, which is right only while the string sits at offset 0.
  AddParam(t.string, "Name",
           "A Name for this movement mode. The default implementation of a creature will attempt to play an "
           "animation of the same name whenever the movement mode is entered. Most of the move mode transitions and "
           "animation however will be handled by code. ");
  // The five group types are created for this move state type and adopted by it, so they are not
  // found by name in the manager. Their records lie inside the move state record, in the order in
  // which they are added here.
  AddParam(AdoptType(std::make_unique<CCreatureControlConstDef>(manager)), "Control", "Control related parameters.");
  AddParam(AdoptType(std::make_unique<CCreaturePowerConstDef>(manager)), "Power", "Power related parameters.");
  AddParam(AdoptType(std::make_unique<CCreatureFrictionConstDef>(manager)), "Friction",
           "Friction related parameters.");
  AddParam(AdoptType(std::make_unique<CCreatureContactConstDef>(manager)), "Contact", "Contact related parameters.");
  AddParam(AdoptType(std::make_unique<CCreatureTransitionConstDef>(manager)), "Transition",
           "Movemode state transition related parameters.");
  CheckParamRecordSize(this, sizeof(CreatureMoveConstants), "CreatureMoveConstants");
}

CCreatureMoveConstDef::~CCreatureMoveConstDef() = default;

void CCreatureMoveConstDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);  // the groups' own defaults
  // Set after the base initialisation, which would otherwise have the last word on the string. The
  // record's address serves as the string's address because Name comes first.
  CStringParamDef::Set(value, "Walk");
}

void CCreatureMoveConstDef::GetDisplayText(void* value, std::string& out) {
  // Text is appended to out, not assigned, so what the caller has put there is kept. A null record
  // gives the prefix alone, and a default one gives "MoveMode: Walk".
  out += "MoveMode: ";
  if (value != nullptr) out += CStringParamDef::Get(value);
}

// ---------------------------------------------------------------------------
// CreatureConstants

CCreatureConstantsDef::CCreatureConstantsDef(CParamManager& manager) : CMultiParamDef("CreatureConstants") {
  ConstantsMemberTypes t = FindConstantsMemberTypes(manager, *this);
  AddParam(NonNegativeNumber(*this), "GravityScalar",
           "Scalar to the world gravity (usually set to -9.8 in the Z. Set higher than 1.0 for a 'heavier and "
           "faster' feel, and lower than 1.0 for a 'feathery and slower' feel.Warning: This parameter will have "
           "widescale behavior changes.");
  AddParam(NonNegativeNumber(*this), "Mass",
           "This parameter only has an affect when we react with other bodies. A larger mass will tend to push "
           "something else out of the way. Use a reasonable value, i.e. 100 Kg");
  // A zero-based index into MoveStates. The type sets no range against the length of the list;
  // CCreatureBody makes that test and starts in no state when the index does not fit.
  AddParam(t.integer, "InitialMoveState", "Which of the following move states do we start at?");
  // This group owns the vector type and its element type. The member is a plain pointer kept so
  // that InitValue can insert an element, and it must not be deleted separately.
  m_MoveStates = OwnedVectorOf(*this, std::make_unique<CCreatureMoveConstDef>(manager));
  AddParam(m_MoveStates, "MoveStates",
           "An Array of all possible move states this creature can enter. Move states can represent anything from "
           "walking, running, sneaking, to special moves, like jumps and lunge attacks, or even reactions like "
           "crashing or getting hit. Move states are independent of constraints, such as following paths, going up "
           "ladders, or climbing walls. Animation is handled on a case-by-case basis, but often, each movestate "
           "will have its own animation. ");
  CheckParamRecordSize(this, sizeof(CreatureConstants), "CreatureConstants");
}

CCreatureConstantsDef::~CCreatureConstantsDef() = default;

void CCreatureConstantsDef::InitValue(void* value) {
  if (value == nullptr) return;
  CMultiParamDef::InitValue(value);
  CreatureConstants c = LoadBlock<CreatureConstants>(value);
  // With a world gravity of -9.8 this default gives an effective -19.6.
  c.GravityScalar = 2.0f;
  c.Mass = 100.0f;
  // Index 0 names the single state inserted below, so a body made from a default record passes the
  // range test (0 < 1) and starts in "Walk".
  c.InitialMoveState = 0;
  // This store has to come before the insertion. The local copy also contains the MoveStates bytes
  // as they were when the list was still empty, and storing it afterwards would overwrite the new
  // element's bookkeeping with them.
  StoreBlock(value, c);
  // One move state, "Walk", with the groups' defaults.
  m_MoveStates->InsertElement(static_cast<uint8_t*>(value) + offsetof(CreatureConstants, MoveStates), 0);
}

CParamDef* CCreatureConstantsDef::Build(CParamManager* manager) {
  // Null selects the global manager, and null is returned when there is none either, so callers
  // have to test the result.
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  // Repeated calls return the registered type, which keeps one definition per manager and makes
  // the call cheap after the first time.
  if (CParamDef* known = manager->Find("CreatureConstants")) return known;
  auto root = std::make_unique<CCreatureConstantsDef>(*manager);
  // Ownership passes to the manager only when registration succeeds; after a refusal the
  // unique_ptr destroys the root together with the types it adopted.
  if (manager->Register(root.get())) root.release();
  // Asking the manager again avoids returning a pointer to a root that was just destroyed; after a
  // refused registration the answer is whatever the manager holds under that name, possibly null.
  return manager->Find("CreatureConstants");
}
