/*
 * Lays out packed records for rigid bodies, creatures and vehicles, and supplies default values
 * for a rigid body and a wheel. The larger records embed the smaller ones by value, so a member
 * added to or moved in a small record shifts what follows it in the larger ones. Lists of varying
 * length hang off a ConstantsVector, whose elements lie outside the record. The asserts after the
 * packed region catch a changed size in three of the records, but not two members of equal size
 * swapped.
 */
#pragma once
// The records laid over the values of the creature and vehicle constants
// types. Members follow the types' member order byte for byte (packed,
// pointers 8 bytes here); each type checks its record's size at start-up.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/4DVector.h"

#pragma pack(push, 1)

// DefaultRigidBodyConstants fills this by position, so a change of order here must be repeated
// there.
struct RigidBodyConstants {
  int32_t MaterialType;
  float LinearDamping;
  float AngularDamping;
  float MassTotal;
  float LockStrength;
  float GravityScalar;
};

struct CreatureControlConstants {
  float MoveInputRampRate_Forward;
  float MoveInputRampRate_Strafe;
  float AirInputScalar;
  C4DVector DirectionInputScalars;
  float RotationalAcceleration;
  float MaxRotationalSpeed;
  C4DVector TurnSpeedCurve;
};

struct CreaturePowerConstants {
  C3DVector PowerVector;
  float AccelForce;
  float AutoDecelerateFactor;
  float MaxSpeedBegin;
  float MaxSpeedEnd;
  float SlopeFactorBegin;
  float SlopeFactorEnd;
};

struct CreatureFrictionConstants {
  float ViscousDragAir;
  float ViscousDragGroundFront;
  float ViscousDragGroundSide;
  float StaticFrictionFront;
  float StaticFrictionSide;
  float ContactFrictionFactor;
};

struct CreatureContactConstants {
  float NormalBlendRatePitch;
  float NormalBlendRateRoll;
  float MaxSlopeThreshold;
  float MaxBlendTransitionAngle;
};

struct CreatureTransitionConstants {
  C3DVector InitialImpulse;
  float BlendTime;
  float Duration;
  C4DVector PowerScalarCurve;
  C4DVector InputScalarCurve;
};

struct CreatureMoveConstants {
  char* Name;
  CreatureControlConstants Control;
  CreaturePowerConstants Power;
  CreatureFrictionConstants Friction;
  CreatureContactConstants Contact;
  CreatureTransitionConstants Transition;
};

// A vector member: element count, then the element array (owned by the value).
struct ConstantsVector {
  // Packing puts Elements at offset 4, off its natural alignment. The pointer is to plain bytes,
  // so a reader must know the element type and step by its packed size: wheel 2 starts at byte
  // 154.
  uint32_t Count;
  uint8_t* Elements;
};

struct CreatureConstants {
  float GravityScalar;
  float Mass;
  int32_t InitialMoveState;
  // Three four-byte members come first, so the count is at offset 12 and the element pointer at
  // 16.
  ConstantsVector MoveStates;  // of CreatureMoveConstants
};

struct VehicleControlConstants {
  float MaxTurnRadians;
  C4DVector TurnLimiterCurve;
  float KeyboardTurnRate;
  float KeyboardTurnRecoveryRate;
  float KeyboardThrottleRampRate;
  float JoyInitialTurnRampSlope;
  float JoyInitialTRSInputLevel;
};

struct EngineConstants {
  float Torque;
  float MinRPM;
  float OptRPM;
  float MaxRPM;
  float TorqueFactorAtMinRPM;
  float TorqueFactorAtMaxRPM;
  float ResistanceFactorAtMinRPM;
  float ResistanceFactorAtOptRPM;
  float ResistanceFactorAtMaxRPM;
};

struct TransmissionConstants {
  float DownshiftRPM;
  float UpshiftRPM;
  float TopSpeedKPH;
  float ClutchDelayTime;
  float ReverseGearRatio;
  ConstantsVector Gears;  // of Number
};

struct WheelConstants {
  int32_t AxleNumber;
  float Radius;
  float Width;
  float Mass;
  float Friction;
  float Drag;
  C3DVector ChassisAttachPoint;
  C3DVector SuspensionDirection;
  float MaxExtension;
  float ShockStrength;
  float DampingCompression;
  float DampingExtension;
  float MaxBrakingTorque;
  // This single byte sits at offset 68 and pushes the two floats after it to 69 and 73. Copy such
  // members out instead of taking their address as a float pointer.
  uint8_t HandbrakeEnable;
  float EngineTorqueScalar;
  float SteerDirectionMultiplier;
};

struct VehicleConstants {
  // First member, so the chassis values start at the record's own address; the physics world
  // copies them from here into a vehicle's body description.
  RigidBodyConstants ChassisBody;
  VehicleControlConstants ControlConstants;
  EngineConstants Engine;
  TransmissionConstants Transmission;
  ConstantsVector Wheels;  // of WheelConstants
};

#pragma pack(pop)

static_assert(sizeof(RigidBodyConstants) == 24, "six words");
// Six words (24), two vectors (24), five floats (20), the flag byte and two floats (8) make 77;
// ordinary alignment would round it up to 80.
static_assert(sizeof(WheelConstants) == 77, "a wheel record is 77 bytes");
static_assert(sizeof(CreatureContactConstants) == 16, "four numbers");

inline RigidBodyConstants DefaultRigidBodyConstants() {
  return RigidBodyConstants{0, 0.05f, 0.05f, 1.0f, 0.0f, 1.0f};
}

inline WheelConstants DefaultWheelConstants() {
  // Zeroed first, so a member added later without a line below starts at zero.
  WheelConstants w{};
  w.AxleNumber = 0;
  w.Radius = 0.4f;
  w.Width = 0.2f;
  w.Mass = 8.0f;
  w.Friction = 2.0f;
  w.Drag = 0.05f;
  w.ChassisAttachPoint = C3DVector(0.0f, 0.0f, 0.0f);
  // Unit length, along negative z.
  w.SuspensionDirection = C3DVector(0.0f, 0.0f, -1.0f);
  w.MaxExtension = 0.35f;
  w.ShockStrength = 50.0f;
  w.DampingCompression = 3.0f;
  w.DampingExtension = 3.0f;
  w.MaxBrakingTorque = 1200.0f;
  w.HandbrakeEnable = 1;
  w.EngineTorqueScalar = 1.0f;
  w.SteerDirectionMultiplier = 1.0f;
  return w;
}
