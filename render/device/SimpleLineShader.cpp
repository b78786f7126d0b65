/*
 * Ties the line shader to hardware transform and lighting, and on binding sets the lighting state
 * that its lines need. Nothing set here is put back afterwards, so a shader bound later has to set
 * its own state.
 */
#include "render/device/SimpleLineShader.h"

#include "platform/gfx/Device.h"
#include "render/device/D3DRasterizer.h"

using namespace plat::gfx;

void CSimpleLineShader::OnBind() {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  Device* device = renderer != nullptr ? renderer->GetDevice() : nullptr;
  if (device == nullptr) return;
  device->SetRenderState(RenderState::EmissiveMaterialSource,
                         static_cast<uint32_t>(MaterialColorSource::Material));
  device->SetRenderState(RenderState::AmbientMaterialSource,
                         static_cast<uint32_t>(MaterialColorSource::Color1));
  device->SetRenderState(RenderState::DiffuseMaterialSource,
                         static_cast<uint32_t>(MaterialColorSource::Color1));
  device->SetRenderState(RenderState::SpecularMaterialSource,
                         static_cast<uint32_t>(MaterialColorSource::Color2));
  // The world matrix would otherwise still be the one last set for some other geometry.
  const Matrix identity = Matrix::Identity();
  device->SetTransform(TransformState::World, &identity);
  // With ColorVertex off, the pipeline ignores the Color1 sources set above and takes the
  // material's colours.
  device->SetRenderState(RenderState::ColorVertex, 1);
  device->SetRenderState(RenderState::Lighting, 1);
  device->SetRenderState(RenderState::SpecularEnable, 0);
  renderer->SetLights(nullptr);
}

bool CSimpleLineShader::Create() {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  const bool hardware = renderer != nullptr && renderer->HasHardwareTnL();
  m_Usable = hardware ? 1 : 0;
  m_Hardware = hardware ? 1 : 0;
  return hardware;
}
