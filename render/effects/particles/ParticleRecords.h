#pragma once
// The records the particle code lays over its parameter values and its
// particle bytes. Each is packed, member by member as the parameter types
// lay their values end to end; the types check their sizes at start-up.

#include <cstdint>

#include "core/params/ReferenceParamTypes.h"
#include "core/params/VectorParamDef.h"

#pragma pack(push, 1)

// "MaterialConstants".
struct ParticleMaterialRecord {
  char* SourceBitmap;
  int32_t TextureBlendMode;
  uint8_t LightOnCreation;
  uint32_t ColorRange1;
  uint32_t ColorRange2;
  uint8_t AnimateTextures;
  uint8_t AnimateTexturesPingPong;
  int32_t NumTextureAnimationLoops;
};

// "SpawnConstants".
struct ParticleSpawnRecord {
  float ParticleSize;
  float SizeVariance;
  float LifeSpan;
  float LifeVariance;
  int32_t MaxParticlesHighDetail;
  int32_t MaxParticlesLowDetail;
  float ZeroGenerateRatePixelSize;
  float FullGenerateRatePixelSize;
  float OneOverDeltaPixels;
  float MaxScreenPercent;
};

// "RangeConstants".
struct ParticleRangeRecord {
  float Range;
  uint8_t ClipParticlesWithinRange;
  uint8_t WrapParticlesWithinRange;
  uint8_t VisCheckOnCreation;
  float VisCheckExtraRange;
};

// "EmitterConstants".
struct ParticleEmitterRecord {
  uint8_t IsGlobal;
  uint8_t TagRender;
  uint8_t TickGeneratorsSeparate;
  uint8_t ShadeWithEmitterColor;
  uint8_t ScaleInitialSizeByEmitter;
  uint8_t AddEmitterVelocity;
  float EmitScalarReference;
  float OneOverEmitScalarReference;
  float MinEmitScalar;
  float MaxEmitScalar;
};

// A loaded ".psys" definition ("ParticleSystem"). Modules holds
// ParamReferenceValue entries {module index, module parameter value}.
struct ParticleSystemRecord {
  char* Name;
  ParticleMaterialRecord MaterialSettings;
  ParticleSpawnRecord SpawnSettings;
  ParticleRangeRecord RangeSettings;
  ParticleEmitterRecord EmitterReference;
  int32_t ParticleStateSize;
  ParamVectorValue Modules;
};

// The envelope of a generator: a box over a shape ("Boundary").
struct ParticleBoxRecord {
  float Min[3];
  float Max[3];
};

// "InitialVelocity".
struct InitialVelocityRecord {
  ParticleBoxRecord BoundaryBox;
  float BoundaryVariance;
  int32_t GeometryType;
};

// "VolumeGenerator".
struct VolumeGeneratorRecord {
  ParticleBoxRecord EmitBox;
  float BoundaryVariance;
  int32_t GeometryType;
  InitialVelocityRecord VelocityEnvelope;
  int32_t EmitCount;
  ParamReferenceValue Timing;
};

// The head of every particle (records of 32 bytes); the later fields exist
// only in records large enough to hold them.
struct ParticleStateRecord {
  int32_t next;
  float life;
  float agingRate;
  float position[3];
  float size;
  uint32_t color;
};

#pragma pack(pop)

static_assert(sizeof(ParticleStateRecord) == 32, "the particle head is 32 bytes");

// Byte offsets of the fields beyond the head.
inline constexpr uint32_t kParticleVelocityOffset = 32;
inline constexpr uint32_t kParticleInverseMassOffset = 44;
inline constexpr uint32_t kParticleStretchOffset = 48;
