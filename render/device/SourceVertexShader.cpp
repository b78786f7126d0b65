/*
 * Sets up the fixed-function pipeline for source geometry in three steps: OnBind chooses where
 * material colours come from, SetInstance loads lights, transform, colour and fog, and SetPart
 * loads textures. In the plain shader SetPart also switches the lights off and on between self-lit
 * and ordinary parts, using the light count and ambient that SetInstance stored, so SetInstance
 * has to run first. The two derived shaders reuse the transform and fog step but leave that
 * switching out. The plain and vertex-colour shaders gather lights through one shared list.
 */
#include "render/device/SourceVertexShader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "core/math/Matrix4x4.h"
#include "platform/gfx/Device.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Material.h"
#include "render/device/RenderEnvironment.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"

using namespace plat::gfx;

namespace {

// A colourVertex of 0 or 1 is written to the device; 2 leaves the state alone. Only the emissive
// source varies between the shaders, while ambient, diffuse and specular come from the material.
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
  // Both flags get the same value, so a shader that is usable also reports its hardware buffer
  // kind.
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
  // The device wrapper is tested before its caps are read, so a missing renderer or wrapper makes
  // the shader unusable.
  const bool stages = renderer != nullptr && renderer->GetDeviceWrapper() != nullptr &&
                      renderer->GetDeviceWrapper()->GetCaps().maxTextureBlendStages >= 2 &&
                      renderer->SupportsSelectArg2();
  m_Usable = m_Hardware = HardwareTnL() && stages ? 1 : 0;
  return m_Usable != 0;
}

namespace {

// The one list the source shaders gather lights into.
std::vector<CLight*>& ShaderLightList() {
  // The list keeps its storage between instances and still holds the last user's lights, so a
  // caller must clear it before filling it.
  static std::vector<CLight*> lights;
  return lights;
}

// Render states carry 32-bit integers, and the fog distances are passed as the raw bits of a
// float. A plain cast would convert the number: 1.0f has to arrive as 0x3F800000, not as 1.
uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// SetInstance and SetPart both ask this, so that SetPart switches lights only for instances whose
// lights were gathered. The instance must not be null.
bool TakesLights(const CRenderableInstance* instance) {
  const CRenderableSource* source = instance->m_pSource;
  return source != nullptr && (source->m_SourceFlags & kSourceLightmap) == 0 &&
         instance->m_pLightState != nullptr;
}

}  // namespace

void CSourceVertexShader::SetTransformColourAndFog(CRenderableInstance* instance) {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  Device* device = GetD3DDevice();
  if (renderer == nullptr || device == nullptr) return;
  const COrientation& world = instance->GetWorldTransform();
  const CMatrix4x4 m = world.ToMatrix4x4();
  Matrix matrix;
  // Copies the elements as they lie in memory, so both matrix types must keep the same size and
  // element order.
  std::memcpy(matrix.m, m.m, sizeof(matrix.m));
  device->SetTransform(TransformState::World, &matrix);
  renderer->SetMaterialColor(instance->m_Colour, instance->GetOpacity());

  device->SetRenderState(RenderState::FogVertexMode, static_cast<uint32_t>(FogMode::Linear));
  // Range fog measures the true distance from the eye instead of the depth, so objects do not
  // change fog as the camera turns.
  device->SetRenderState(RenderState::RangeFogEnable, 1);
  const CRenderEnvironment* environment = renderer->GetEnvironment();
  const CFogState* active = environment != nullptr ? environment->GetActiveFog() : nullptr;
  // Without an active fog these distances apply, and geometry nearer than 500000 units gets no
  // fog.
  float start = 500000.0f;
  float end = 1000000.0f;
  if (active != nullptr) {
    const CFogState& fog = *active;
    // The fog's strength is 1 for constant fog, else it grows as the instance lies further below
    // the end elevation. With an end elevation of 100, a height of 50 and a scale of 0.01, t is
    // 0.5, and a visibility distance of 1000 then ends the fog at 2000. A t of 0 would divide by
    // zero, so the end becomes the largest float.
    const float t =
        fog.m_ConstantFog != 0
            ? 1.0f
            : std::clamp((fog.m_EndElevation - world.GetPosition()->z) * fog.m_ElevationScale, 0.0f, 1.0f);
    end = t > 0.0f ? fog.m_VisibilityDistance / t : std::numeric_limits<float>::max();
    // The fog starts from the least fog of the current camera's offset.
    const float c = fog.m_FogOffset;
    // Linear fog at distance 0 amounts to -start / (end - start); solving this for the amount c
    // gives the start. With c 0.2 and end 1000 the start is -250, and 250 / 1250 is 0.2 again. A c
    // outside 0 to 1, or at either limit, starts the fog at the eye.
    start = c > 0.0f && c < 1.0f ? -(c * end) / (1.0f - c) : 0.0f;
  }
  device->SetRenderState(RenderState::FogStart, FloatBits(start));
  device->SetRenderState(RenderState::FogEnd, FloatBits(end));
}

void CSourceVertexShader::SetInstance(CRenderableInstance* instance) {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  Device* device = GetD3DDevice();
  if (renderer == nullptr || device == nullptr || instance == nullptr) return;
  if (TakesLights(instance)) {
    std::vector<CLight*>& lights = ShaderLightList();
    lights.clear();
    instance->CollectLights(&lights);
    renderer->SetLights(&lights);
  } else {
    renderer->SetLights(nullptr);
  }
  device->GetRenderState(RenderState::Ambient, &m_SavedAmbient);
  // Read after SetLights, so that the count belongs to this instance. SetPart switches exactly
  // this many lights, and assumes that they are on at the first part.
  m_EnabledLights = renderer->GetLightCount();
  m_LightsOn = 1;
  SetTransformColourAndFog(instance);
}

void CSourceVertexShader::SetPart(CRenderableInstance* instance, int32_t /*part*/, CMaterial* material) {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  Device* device = GetD3DDevice();
  if (renderer == nullptr || device == nullptr) return;
  BaseTexture* environment = nullptr;
  if (material != nullptr && material->IsReflective() && renderer->AreEnvironmentMapsOn())
    environment = renderer->EnvironmentTextureOf(instance, material);
  renderer->SetTextures(material != nullptr ? material->m_Texture : nullptr, nullptr, environment);
  if (instance == nullptr || !TakesLights(instance)) return;
  if (material != nullptr && material->IsSelfLit()) {
    // Consecutive self-lit parts find the lights already off and skip the device calls.
    if (m_LightsOn == 0) return;
    for (uint32_t i = 0; i < m_EnabledLights; ++i) device->LightEnable(i, false);
    // The colour transform applied to white: white while it is the identity.
    device->SetRenderState(RenderState::Ambient, 0xFFFFFFFFu);
    m_LightsOn = 0;
  } else if (m_LightsOn == 0) {
    // LightEnable keeps a light's definition while it is off, so the lights come back without
    // being set again.
    for (uint32_t i = 0; i < m_EnabledLights; ++i) device->LightEnable(i, true);
    device->SetRenderState(RenderState::Ambient, m_SavedAmbient);
    m_LightsOn = 1;
  }
}

void CSourceVertexShaderVC::SetInstance(CRenderableInstance* instance) {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  if (renderer == nullptr || instance == nullptr) return;
  // Clearing the shared list drops the lights of the previous user, so SetLights receives an empty
  // list.
  std::vector<CLight*>& lights = ShaderLightList();
  lights.clear();
  renderer->SetLights(&lights);
  SetTransformColourAndFog(instance);
}

void CSourceVertexShaderVC::SetPart(CRenderableInstance* /*instance*/, int32_t /*part*/,
                                    CMaterial* material) {
  if (CD3DRasterizer* renderer = GetD3DRasterizer())
    renderer->SetTextures(material != nullptr ? material->m_Texture : nullptr, nullptr, nullptr);
}

void CSourceVertexShaderLightmaps::SetInstance(CRenderableInstance* instance) {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  if (renderer == nullptr || instance == nullptr) return;
  SetTransformColourAndFog(instance);
  renderer->SetLights(nullptr);
}

void CSourceVertexShaderLightmaps::SetPart(CRenderableInstance* instance, int32_t part, CMaterial* material) {
  CD3DRasterizer* renderer = GetD3DRasterizer();
  if (renderer == nullptr) return;
  // The part is tested for -1 before the cast to unsigned, which would turn it into 4294967295. In
  // that case, or without an instance, all three textures are cleared.
  if (part != -1 && instance != nullptr)
    renderer->SetTextures(material != nullptr ? material->m_Texture : nullptr,
                          instance->GetSectionLightmap(static_cast<uint32_t>(part)), nullptr);
  else
    renderer->SetTextures(nullptr, nullptr, nullptr);
}
