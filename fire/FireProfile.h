#pragma once
// A band of fire intensity with its particle system: burning nodes in the
// band add to its intensity sum and emit its particles. The history of the
// sums gives the fire's overall intensity.

#include <cstdint>
#include <memory>

#include "render/effects/particles/ParticleSystem.h"

struct FireProfile {
  static constexpr uint32_t kHistorySize = 32;

  // A profile over the band [lower, upper] (either order); a particle system
  // is created when the file index is not -1. The file's path in the
  // resource table marks a smoke profile.
  FireProfile(int32_t particleFile, float lower, float upper);

  std::unique_ptr<CParticleSystem> m_ParticleSystem;
  float m_EmissionAccumulator = 0.0f;
  bool m_Smoke = false;
  float m_LowerRange;
  float m_UpperRange;
  uint32_t m_HistoryIndex = 0;
  float m_History[kHistorySize] = {};
  float m_Average = 0.0f;
  float m_EmissionRate = 0.0f;
  float m_StepSum = 0.0f;
};

// True when the path contains "smoke" in any letter case.
bool IsSmokePath(const char* path);
