/*
 * Keeps one program-wide record of how lit colours and textures combine. The two Use functions
 * rewrite its fields together, because the vertex scale and the texture scale must multiply to 1.
 */
#include "render/device/LightingModulation.h"

namespace {

uint32_t IdentityColorWord(uint32_t colour) {
  return colour;
}

LightingModulation& Current() {
  // Built on first use, so it is ready even for calls made during static initialisation.
  static LightingModulation modulation = [] {
    LightingModulation m;
    m.m_ColorWordTransform = IdentityColorWord;
    return m;
  }();
  return modulation;
}

}  // namespace

uint32_t HalveColorWord(uint32_t colour) {
  // The mask removes the bit each channel shifts into the one below: 0xFF804020 becomes
  // 0xFF402010.
  return ((colour >> 1) & 0x7F7F7Fu) | (colour & 0xFF000000u);
}

const LightingModulation& GetLightingModulation() {
  return Current();
}

void UseStandardLightingModulation() {
  LightingModulation& m = Current();
  m.m_Mode = 0;
  m.m_VertexColorScale = 1.0f;
  m.m_TextureColorScale = 1.0f;
  m.m_ColorWordTransform = IdentityColorWord;
  m.m_TextureStageOp = 4;
}

void UseDoubleLightingModulation() {
  LightingModulation& m = Current();
  m.m_Mode = 1;
  m.m_VertexColorScale = 0.5f;
  m.m_TextureColorScale = 2.0f;
  m.m_ColorWordTransform = HalveColorWord;
  m.m_TextureStageOp = 5;
}
