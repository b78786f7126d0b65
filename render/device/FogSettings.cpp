/*
 * Fills a fog description from a key-value text block and mixes two descriptions into one. Read
 * hands most fields' current values to the parser as defaults, so blocks read in turn into one
 * object layer over each other. Blend takes both distances through BlendOnInverse, elevations and
 * factors linearly, and the two colours through BlendFogColour, which CFogState calls too.
 */
#include "render/device/FogSettings.h"

#include <algorithm>

#include "core/text/KeyValueParser.h"

namespace {

// Blends fog densities rather than lengths. Between 100 and 0 at t = 0.5 the inverses are 0.01 and
// 0, their middle is 0.005, and the answer is 200. Two non-positive inputs give 0 again.
float BlendOnInverse(float a, float b, float t) {
  const float ia = a > 0.0f ? 1.0f / a : 0.0f;
  const float ib = b > 0.0f ? 1.0f / b : 0.0f;
  const float i = ia + (ib - ia) * t;
  return i > 0.0f ? 1.0f / i : 0.0f;
}

}  // namespace

// Per channel a + trunc((b - a) * t), clamped; shared with the fog state's
// camera colour.
uint32_t BlendFogColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    // The cast drops the fraction towards a: 10 to 13 at 0.5 gives 11, while 13 to 10 gives 12.
    // The clamp keeps a t outside 0 to 1 from spilling into the neighbouring byte.
    const int c = std::clamp(ca + static_cast<int>(static_cast<float>(cb - ca) * t), 0, 255);
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

void CFogSettings::Read(const char* block) {
  if (block == nullptr) block = "";
  m_ConstantFog = GetKeyValueBool(block, "constantFog", m_ConstantFog != 0) ? 1 : 0;
  m_ZeroVisibilityDistance = GetKeyValueFloat(block, "zeroVisibilityDistance", m_ZeroVisibilityDistance);
  m_FarClipPlane = HasKey(block, "farClipPlane") ? GetKeyValueFloat(block, "farClipPlane", m_FarClipPlane)
                                                 : m_ZeroVisibilityDistance;
  m_FogStartElevation = GetKeyValueFloat(block, "fogStartElevation", m_FogStartElevation);
  m_FogEndElevation = GetKeyValueFloat(block, "fogEndElevation", m_FogEndElevation);
  m_OffsetCoefficient = GetKeyValueFloat(block, "offsetCoefficient", m_OffsetCoefficient);
  m_LODScalar = GetKeyValueFloat(block, "LODScalar", 0.4f);
  m_InsideFogColor = GetKeyValueColor(block, "insideFogColor", m_InsideFogColor);
  m_OutsideFogColor = GetKeyValueColor(block, "outsideFogColor", m_OutsideFogColor);
}

void CFogSettings::Blend(const CFogSettings& a, const CFogSettings& b, float t) {
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  // Copies first: this may be a or b.
  const CFogSettings ca = a, cb = b;
  m_ZeroVisibilityDistance = BlendOnInverse(ca.m_ZeroVisibilityDistance, cb.m_ZeroVisibilityDistance, t);
  m_FarClipPlane = BlendOnInverse(ca.m_FarClipPlane, cb.m_FarClipPlane, t);
  m_LODScalar = mix(ca.m_LODScalar, cb.m_LODScalar);
  m_FogStartElevation = mix(ca.m_FogStartElevation, cb.m_FogStartElevation);
  m_FogEndElevation = mix(ca.m_FogEndElevation, cb.m_FogEndElevation);
  m_OffsetCoefficient = mix(ca.m_OffsetCoefficient, cb.m_OffsetCoefficient);
  // A flag has no halfway value, so constant fog on either side holds for the whole blend, t = 0
  // and t = 1 included.
  m_ConstantFog = (ca.m_ConstantFog != 0 || cb.m_ConstantFog != 0) ? 1 : 0;
  m_InsideFogColor = BlendFogColour(ca.m_InsideFogColor, cb.m_InsideFogColor, t);
  m_OutsideFogColor = BlendFogColour(ca.m_OutsideFogColor, cb.m_OutsideFogColor, t);
}
