/*
 * Binds the state for vertices that arrive already transformed and lit. Both shaders share the
 * setup of stage 0 and differ in stage 1, which is either disabled or multiplies in the second
 * texture. The colour operation is read from the lighting modulation at each bind, so a changed
 * setting takes effect at the next bind.
 */
#include "render/device/TLShader.h"

#include "platform/gfx/Device.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/LightingModulation.h"

using namespace plat::gfx;

namespace {

void SetMaterialSourcesAndStage0(Device* device) {
  device->SetRenderState(RenderState::DiffuseMaterialSource,
                         static_cast<uint32_t>(MaterialColorSource::Color1));
  device->SetRenderState(RenderState::SpecularMaterialSource,
                         static_cast<uint32_t>(MaterialColorSource::Color2));
  device->SetRenderState(RenderState::Lighting, 0);
  device->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
  device->SetTextureStageState(0, TextureStageState::ColorArg1, kTaTexture);
  device->SetTextureStageState(0, TextureStageState::ColorOp, GetLightingModulation().m_TextureStageOp);
  device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
  device->SetTextureStageState(0, TextureStageState::AlphaArg2, kTaCurrent);
  device->SetTextureStageState(0, TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::Modulate));
}

}  // namespace

void CTLShader::OnBind() {
  Device* device = GetD3DDevice();
  if (device == nullptr) return;
  SetMaterialSourcesAndStage0(device);
  // A disabled stage ends the texture cascade, so a lightmap stage left by the other shader has no
  // effect.
  device->SetTextureStageState(1, TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::Disable));
}

bool CTLShader::Create() {
  // Usable without any device test, and never marked as hardware.
  m_Usable = 1;
  m_Hardware = 0;
  return true;
}

void CTL_LightMapShader::OnBind() {
  Device* device = GetD3DDevice();
  if (device == nullptr) return;
  SetMaterialSourcesAndStage0(device);
  device->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
  device->SetTextureStageState(1, TextureStageState::ColorArg1, kTaTexture);
  // Current is the result of stage 0, so the lightmap scales the colour that is already textured.
  device->SetTextureStageState(1, TextureStageState::ColorArg2, kTaCurrent);
  device->SetTextureStageState(1, TextureStageState::ColorOp, GetLightingModulation().m_TextureStageOp);
}

bool CTL_LightMapShader::Create() {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  m_Usable = renderer != nullptr && renderer->SupportsSelectArg2() ? 1 : 0;
  m_Hardware = 0;
  return m_Usable != 0;
}
