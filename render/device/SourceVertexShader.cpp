#include "render/device/SourceVertexShader.h"

#include "platform/gfx/Device.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"

using namespace plat::gfx;

namespace {

void SetSources(Device* device, MaterialColorSource emissive, uint32_t colourVertex) {
  const auto material = static_cast<uint32_t>(MaterialColorSource::Material);
  device->SetRenderState(RenderState::EmissiveMaterialSource, static_cast<uint32_t>(emissive));
  device->SetRenderState(RenderState::AmbientMaterialSource, material);
  device->SetRenderState(RenderState::DiffuseMaterialSource, material);
  device->SetRenderState(RenderState::SpecularMaterialSource, material);
  if (colourVertex != 2) device->SetRenderState(RenderState::ColorVertex, colourVertex);
  device->SetRenderState(RenderState::Lighting, 1);
  device->SetRenderState(RenderState::SpecularEnable, 0);
}

bool HardwareTnL() {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  return renderer != nullptr && renderer->HasHardwareTnL();
}

}  // namespace

void CSourceVertexShader::OnBind() {
  if (Device* device = GetD3DDevice()) SetSources(device, MaterialColorSource::Material, 0);
}

bool CSourceVertexShader::Create() {
  m_Usable = m_Hardware = HardwareTnL() ? 1 : 0;
  return m_Usable != 0;
}

void CSourceVertexShaderVC::OnBind() {
  if (Device* device = GetD3DDevice()) SetSources(device, MaterialColorSource::Color1, 1);
}

void CSourceVertexShaderLightmaps::OnBind() {
  // Colour vertex stays as it was.
  if (Device* device = GetD3DDevice()) SetSources(device, MaterialColorSource::Material, 2);
}

bool CSourceVertexShaderLightmaps::Create() {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  const bool stages = renderer != nullptr && renderer->GetDeviceWrapper() != nullptr &&
                      renderer->GetDeviceWrapper()->GetCaps().maxTextureBlendStages >= 2 &&
                      renderer->SupportsSelectArg2();
  m_Usable = m_Hardware = HardwareTnL() && stages ? 1 : 0;
  return m_Usable != 0;
}
