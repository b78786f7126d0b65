#pragma once
// The fog record and what the level and the cameras ask of the fog state:
// reading a fog block, blending two records, and applying a record to a fog
// state. Until fog drawing stands, an applied record is kept beside the fog
// state (where the level and the tests can read it back), the state is
// switched on and takes the record's zero-visibility distance as its
// visibility distance.

#include <cstdint>

class CFogState;

class CFogSettings {
 public:
  // Reads the keys of a fog block; keys not present keep their values.
  void Read(const char* block);
  // a at t = 0, b at t = 1; colours blend per channel; the constant flag
  // follows a below t = 0.5 and b from there.
  static CFogSettings Blend(const CFogSettings& a, const CFogSettings& b, float t);

  uint32_t m_ConstantFog = 0;
  float m_FogStartElevation = 0.0f;
  float m_FogEndElevation = 0.0f;
  float m_OffsetCoefficient = 0.0f;
  float m_ZeroVisibilityDistance = 100000.0f;
  uint32_t m_InsideFogColor = 0xFFFFFFFF;
  uint32_t m_OutsideFogColor = 0xFFFFFFFF;
  float m_LODScalar = 1.0f;
  float m_FarClipPlane = 100000.0f;
};

// Copies the settings into the state, makes them its current fog and sets
// its enabled flag.
void ApplyFogSettings(CFogState* state, const CFogSettings& settings);
// The settings last applied to the state; null when none were.
const CFogSettings* GetAppliedFogSettings(const CFogState* state);
// Forgets what was kept for a state that goes away.
void ForgetFogState(const CFogState* state);
