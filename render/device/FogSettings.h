#pragma once
// A fog description as a level or a camera gives it: a distance fog that is
// total at zeroVisibilityDistance along the view axis, scaled by a height
// layer between two elevations, with one colour seen from inside the layer
// and another from above it. Read from a text block and blended between two
// records (a camera's zoomed-out and zoomed-in fog); CFogState applies it.

#include <cstdint>

class CFogSettings {
 public:
  // Keys absent from the block keep the current values, except LODScalar
  // (0.4) and farClipPlane (the zeroVisibilityDistance just read).
  void Read(const char* block);
  // a at t = 0, b at t = 1. Distances blend on their inverses so that 0 (no
  // fog) counts as infinitely far; colours per channel, truncated.
  void Blend(const CFogSettings& a, const CFogSettings& b, float t);
  static CFogSettings Blended(const CFogSettings& a, const CFogSettings& b, float t) {
    CFogSettings r;
    r.Blend(a, b, t);
    return r;
  }

  uint32_t m_ConstantFog = 1;
  float m_ZeroVisibilityDistance = 100000.0f;
  float m_FarClipPlane = 5000.0f;
  float m_FogStartElevation = 0.0f;
  float m_FogEndElevation = 0.0f;
  // The least fog inside the layer.
  float m_OffsetCoefficient = 0.0f;
  // The fraction of both distances kept at the lowest detail level.
  float m_LODScalar = 1.0f;
  uint32_t m_InsideFogColor = 0;
  uint32_t m_OutsideFogColor = 0;
};

// Per channel a + trunc((b - a) * t), clamped to 0..255.
uint32_t BlendFogColour(uint32_t a, uint32_t b, float t);
