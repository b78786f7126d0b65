#pragma once
// The parameter values of the particle modules, as their parameter types
// lay them out (members packed end to end; the types check the sizes when
// they are built), and the particle record fields the modules share.

#include <cstdint>

#include "core/params/ReferenceParamTypes.h"

#pragma pack(push, 1)

// "InitialMass".
struct InitialMassRecord {
  float DefaultMass;
  uint8_t LinkMassToSize;
  float MinMass;
  float MaxMass;
  float OneOverMinMass;
  float OneOverMaxMass;
  uint8_t CalculateVelocityAsImpulse;
};

// "ColorBlendFunction".
struct ColorBlendRecord {
  uint32_t BlendColor1;
  uint32_t BlendColor2;
  uint8_t bBlendOverLife;
  ParamReferenceValue Timing;
};

// "GrowthRate".
struct GrowthRecord {
  int32_t GrowthType;
  ParamReferenceValue Timing;
};

// "2DRotation" (also the 3D rotation's).
struct RotationRecord {
  float MinInitialRotationalVelocity;
  float MaxInitialRotationalVelocity;
  uint8_t LinkRotationSpeedToLinearSpeed;
  float RotationalVelocityPerSpeed;
  uint8_t RotateAnyDirection;
};

// "PlanarAcceleration" and "PointAcceleration" (Location for Direction).
struct PlanarAccelerationRecord {
  float Vector[3];
  uint8_t RelativeToEmitter;
  uint8_t FunctionTimingToLife;
  uint8_t CalculateAsForce;
  ParamReferenceValue TimingFunction;
};

// "PoleAcceleration".
struct PoleAccelerationRecord {
  float Location[3];
  float Direction[3];
  uint8_t RelativeToEmitter;
  uint8_t FunctionTimingToLife;
  uint8_t CalculateAsForce;
  ParamReferenceValue TimingFunction;
};

// "LinearDrag".
struct LinearDragRecord {
  float DragConstant;
};

// "WindDrag".
struct WindDragRecord {
  float DragConstant;
  float VOffset[3];
};

// "ParticleCollision".
struct ParticleCollisionRecord {
  float CollisionRadiusOverSize;
  uint8_t CollideWithAllTerrain;
  uint8_t CollideWithDynamics;
  uint8_t CollideOnlyNearbyVisible;
  float BounceFactor;
  float FrictionFactor;
  float LifeCostPerCollision;
  int32_t SpawnCount;
  uint8_t SpawnIntoGlobalSystem;
  char* SpawnSystemName;
};

// "ParticleSpawner".
struct ParticleSpawnerRecord {
  char* SpawnSystemName;
  float SpawnRate;
  uint8_t SpawnOnDeath;
  int32_t MaxSpawnCount;
  int32_t NumSpawnedAtOnce;
  uint8_t InheritSpawnCounter;
  uint8_t TimingFunctionRelativeToLife;
  uint8_t RelativeToVelocity;
  uint8_t SpawnRelativeTo3DOrientation;
  ParamReferenceValue SpawnRateModifier;
};

// "FixedDirectionRenderer".
struct FixedDirectionRecord {
  int32_t OrientType;
  uint8_t LeftVectorFacingCamera;
  float UpVector[3];
  float LeftVector[3];
};

// "DirectedRenderer".
struct DirectedRendererRecord {
  int32_t OrientType;
  float PlaneDirection[3];
};

// "MotionBlurRenderer".
struct MotionBlurRecord {
  uint8_t RenderAsStreak;
  uint8_t CameraBlur;
  uint8_t LockTailPos;
  float StreakDelay;
  float SegmentSpacing;
  int32_t MaxSegments;
  uint32_t TailColor;
  uint8_t UseTailColor;
  uint32_t HeadColor;
  uint8_t UseHeadColor;
  uint8_t UniformFade;
};

#pragma pack(pop)

// Byte offsets of the appearance fields of a particle record.
inline constexpr uint32_t kParticleAngleOffset = 52;
inline constexpr uint32_t kParticleAngularSpeedOffset = 56;
inline constexpr uint32_t kParticleMatrixOffset = 60;
inline constexpr uint32_t kParticleAxisOffset = 96;

// Orientation frames of the fixed-direction and directed renderers.
inline constexpr int32_t kOrientWorld = 0;
inline constexpr int32_t kOrientCamera = 1;
inline constexpr int32_t kOrientObject = 2;
