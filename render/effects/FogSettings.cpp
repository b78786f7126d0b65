/*
 * Reads fog blocks into records, mixes two records and puts a record onto a fog state. Applying
 * also keeps a copy in a table keyed by the state's address, which GetAppliedFogSettings reads.
 * ForgetFogState must run when a state goes away, or a new state at the same address would answer
 * with the old record.
 */
#include "render/effects/FogSettings.h"

#include <cmath>
#include <unordered_map>

#include "core/text/KeyValueParser.h"
#include "render/effects/LevelEffectsStandIn.h"

namespace {

std::unordered_map<const CFogState*, CFogSettings>& AppliedTable() {
  static std::unordered_map<const CFogState*, CFogSettings> table;
  return table;
}

// Mixes each byte on its own and rounds to nearest: 0 and 255 at t = 0.5 give 127.5, stored as
// 128.
uint32_t BlendColour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    float c = ca + (cb - ca) * t;
    // With t outside 0 to 1 a channel can leave its byte: 100 to 250 at t = 1.5 gives 325.
    // Unclamped, it would spill into the next channel's bits.
    c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
    out |= static_cast<uint32_t>(std::lround(c)) << shift;
  }
  return out;
}

}  // namespace

// Each current value is passed as the default, so blocks read one after another layer over each
// other.
void CFogSettings::Read(const char* block) {
  if (block == nullptr) return;
  m_ConstantFog = GetKeyValueBool(block, "constantFog", m_ConstantFog != 0) ? 1 : 0;
  m_FogStartElevation = GetKeyValueFloat(block, "fogStartElevation", m_FogStartElevation);
  m_FogEndElevation = GetKeyValueFloat(block, "fogEndElevation", m_FogEndElevation);
  m_OffsetCoefficient = GetKeyValueFloat(block, "offsetCoefficient", m_OffsetCoefficient);
  m_ZeroVisibilityDistance = GetKeyValueFloat(block, "zeroVisibilityDistance", m_ZeroVisibilityDistance);
  m_InsideFogColor = GetKeyValueColor(block, "insideFogColor", m_InsideFogColor);
  m_OutsideFogColor = GetKeyValueColor(block, "outsideFogColor", m_OutsideFogColor);
  m_LODScalar = GetKeyValueFloat(block, "LODScalar", m_LODScalar);
  m_FarClipPlane = GetKeyValueFloat(block, "farClipPlane", m_FarClipPlane);
}

// t is not clamped here: outside 0 to 1 the floats extrapolate, while the colours stop at their
// byte limits.
CFogSettings CFogSettings::Blend(const CFogSettings& a, const CFogSettings& b, float t) {
  auto mix = [t](float x, float y) { return x + (y - x) * t; };
  CFogSettings r;
  r.m_ConstantFog = t < 0.5f ? a.m_ConstantFog : b.m_ConstantFog;
  r.m_FogStartElevation = mix(a.m_FogStartElevation, b.m_FogStartElevation);
  r.m_FogEndElevation = mix(a.m_FogEndElevation, b.m_FogEndElevation);
  r.m_OffsetCoefficient = mix(a.m_OffsetCoefficient, b.m_OffsetCoefficient);
  r.m_ZeroVisibilityDistance = mix(a.m_ZeroVisibilityDistance, b.m_ZeroVisibilityDistance);
  r.m_InsideFogColor = BlendColour(a.m_InsideFogColor, b.m_InsideFogColor, t);
  r.m_OutsideFogColor = BlendColour(a.m_OutsideFogColor, b.m_OutsideFogColor, t);
  r.m_LODScalar = mix(a.m_LODScalar, b.m_LODScalar);
  r.m_FarClipPlane = mix(a.m_FarClipPlane, b.m_FarClipPlane);
  return r;
}

void ApplyFogSettings(CFogState* state, const CFogSettings& settings) {
  if (state == nullptr) return;
  AppliedTable()[state] = settings;
  state->m_Enabled = 1;
  state->m_ConstantFog = settings.m_ConstantFog != 0 ? 1 : 0;
  state->m_StartElevation = settings.m_FogStartElevation;
  state->m_EndElevation = settings.m_FogEndElevation;
  state->m_OffsetCoefficient = settings.m_OffsetCoefficient;
  const float span = settings.m_FogEndElevation - settings.m_FogStartElevation;
  // Inverse of the elevation span: 0 to 50 gives 0.02. Equal elevations give 0 instead of a
  // division by zero.
  state->m_ElevationScale = span != 0.0f ? 1.0f / span : 0.0f;
  state->SetVisibilityDistance(settings.m_ZeroVisibilityDistance);
  state->m_Colour = settings.m_OutsideFogColor;
}

// The pointer leads into the table: a later apply to the same state changes the record behind it,
// and ForgetFogState ends its life.
const CFogSettings* GetAppliedFogSettings(const CFogState* state) {
  auto found = AppliedTable().find(state);
  return found != AppliedTable().end() ? &found->second : nullptr;
}

void ForgetFogState(const CFogState* state) {
  AppliedTable().erase(state);
}
