#pragma once
// The range in which lit colours meet textures, one record for the whole
// program. Standard multiplies colour by texture; double multiplies by two
// as well, so light can brighten a texture up to twice its value, and every
// producer of lit colours halves what it emits to stay in step. The
// rasterizer starts in standard; the terrain's patch-texture compositing
// switches to double while it draws and back afterwards.

#include <cstdint>

struct LightingModulation {
  // 0 standard, 1 double; lightmaps store it as the shift they were baked
  // with.
  uint32_t m_Mode = 0;
  // Scales summed light colours in vertex lighting and lightmap baking.
  float m_VertexColorScale = 1.0f;
  // Scales texel colours the mesh instance samples.
  float m_TextureColorScale = 1.0f;
  // Applied to every vertex colour word the render context emits.
  uint32_t (*m_ColorWordTransform)(uint32_t colour) = nullptr;
  // The colour operation of the lit texture stage: 4 modulate, 5 modulate 2x.
  uint32_t m_TextureStageOp = 4;

  uint32_t TransformColorWord(uint32_t colour) const {
    return m_ColorWordTransform != nullptr ? m_ColorWordTransform(colour) : colour;
  }
};

const LightingModulation& GetLightingModulation();
void UseStandardLightingModulation();
void UseDoubleLightingModulation();

// Each colour channel halved, alpha kept.
uint32_t HalveColorWord(uint32_t colour);
