#pragma once
// The lighting module's process-wide shadow and colour settings, which the
// renderer resets on devices that cannot modulate by four. The lighting code
// switches them between the default and the terrain-shadow variants.

#include <cstdint>

struct CShadowSettings {
  uint32_t m_Mode = 0;
  float m_ShadowScale = 1.0f;
  float m_ColorScale = 1.0f;
  uint32_t m_Level = 4;
  // Scale of the lighting (0.5 under the terrain-shadow settings).
  float m_LightScale = 1.0f;
  // The texture colour operation of lit surfaces: 4 modulate, 5 modulate 2x.
  uint32_t m_ColorOp = 4;
  // The colour transform: identity by default.
  bool m_IdentityColorTransform = true;
};

CShadowSettings& GetShadowSettings();
// Back to the defaults above.
void UseDefaultShadowSettings();
