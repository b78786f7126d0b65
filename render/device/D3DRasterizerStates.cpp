// The renderer's device state: defaults, the cached state setters, material,
// lights, shader binding and the texture stages a texture's flags ask for.
// Every state goes through a cache so that the device hears only changes.

#include <algorithm>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "platform/debug/Debug.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/StateBlock.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/Light.h"
#include "render/device/LightingModulation.h"
#include "render/device/PixelFormat.h"
#include "render/device/ShaderInterface.h"
#include "render/device/ShaderManager.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

using namespace plat::gfx;

namespace {

// Turns a scoped enum into the plain number that the state setters take.
template <typename E>
constexpr uint32_t U(E value) {
  return static_cast<uint32_t>(value);
}

// Clamps before converting, so an overbright 1.7 gives 255 and a negative value 0. The fraction is
// cut off: 0.5 gives 127.
uint32_t ColourByte(float value) {
  return static_cast<uint32_t>(std::clamp(value * 255.0f, 0.0f, 255.0f));
}

// The texture-filter capability bits the renderer looks at.
constexpr uint32_t kFilterMipLinearCap = 0x1;  // as the renderer has always read it
constexpr uint32_t kFilterMinAnisotropicCap = 0x400;
constexpr uint32_t kFilterMagAnisotropicCap = 0x4000000;
// The fixed format bound when no shader is: position, normal, one uv pair.
constexpr uint32_t kFvfPlainSource = 0x112;
// A strength no texture gives: forgetting it forces the next set-up.
constexpr float kForgottenStrength = 4294967296.0f;
// The blend modes a texture or an override asks for.
constexpr uint32_t kBlendMultiplyInverse = 1;
constexpr uint32_t kBlendMultiplyInverseFogged = 0x100001;
constexpr uint32_t kBlendAdditiveAlpha = 0x100000;
constexpr uint32_t kBlendMultiply = 0x200000;
constexpr uint32_t kBlendAdditive = 0x300000;
// With this value the texture's own flags choose the blend.
constexpr uint32_t kNoOverride = 0xFFFFFFFFu;

// Bytes per vertex of the buffer kinds the renderer itself draws from: the
// screen-space vertices and the 3D line batch. The source kinds are the
// buffer manager's to answer once it builds them.
uint32_t KindStride(int32_t kind) {
  // Zero means the kind is not one of these two, and BindShader then asks GetSourceKindStride.
  switch (kind) {
    case kBufferKindScreen:
      return sizeof(CTLVertex);
    case kBufferKindLine:
      return sizeof(CLineVertex);
    default:
      return 0;
  }
}

// Rows stay rows and columns stay columns; nothing is transposed.
plat::gfx::Matrix ToDeviceMatrix(const CMatrix4x4& m) {
  plat::gfx::Matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out.m[r][c] = m.m[r][c];
  return out;
}

}  // namespace

// Fills the device's light slots from 0 upwards, sums the ambient lights into one render state and
// switches off slots left from the last call. A null list means even ambient light at the vertex
// colour scale, while an empty list means no light at all. Returns the number of slots used.
uint32_t CD3DRasterizer::SetLights(const std::vector<CLight*>* lights) {
  Device* device = GetDevice();
  if (device == nullptr) return 0;
  const float scale = GetLightingModulation().m_VertexColorScale;
  float ambient[3] = {scale, scale, scale};
  if (lights != nullptr) ambient[0] = ambient[1] = ambient[2] = 0.0f;
  const uint32_t maximum = m_Device->GetCaps().maxActiveLights;
  uint32_t count = 0;
  if (lights != nullptr) {
    for (const CLight* light : *lights) {
      if (count >= maximum) break;
      if (light == nullptr) continue;
      // The scale comes from the same settings as the colour operation of the first texture stage,
      // so light strength and stage belong together.
      const float weight = light->m_Weight * scale;
      if (light->m_Type == kLightAmbient) {
        // Ambient lights add up without a limit here and take no slot; ColourByte clamps the sum
        // at the end.
        for (int c = 0; c < 3; ++c) ambient[c] += light->m_Color[c] * weight;
        continue;
      }
      if (light->m_Type != kLightDirectional && light->m_Type != kLightPoint && light->m_Type != kLightSpot)
        continue;
      Light d3dLight;
      d3dLight.type = light->m_Type == kLightDirectional ? LightType::Directional
                      : light->m_Type == kLightPoint     ? LightType::Point
                                                         : LightType::Spot;
      d3dLight.diffuse = {light->m_Color[0] * weight, light->m_Color[1] * weight, light->m_Color[2] * weight,
                          1.0f};
      d3dLight.specular = d3dLight.diffuse;
      d3dLight.specular.a = 0.0f;
      const C3DVector& position = light->m_World.position;
      // A light shines along the first row of its world matrix.
      const C3DVector& direction = light->m_World.rows[0];
      d3dLight.position = {position.x, position.y, position.z};
      d3dLight.direction = {direction.x, direction.y, direction.z};
      d3dLight.range = light->m_Range;
      d3dLight.falloff = 1.0f;
      if (light->m_Type == kLightSpot) {
        d3dLight.theta = light->m_InnerCone;
        d3dLight.phi = light->m_OuterCone;
      }
      // Directional lights have no distance to fall off over. For the others, mode 2 divides by
      // the distance and mode 3 by its square: 4 units away, a quarter or a sixteenth of the light
      // is left.
      if (light->m_Type != kLightDirectional) {
        // A light of a kind past 3 does not fall off with distance: constant,
        // as kinds 0 and 1. Three zero factors would divide by zero and flood
        // every vertex in reach with full light.
        switch (light->m_FalloffMode) {
          case 2:
            d3dLight.attenuation1 = 1.0f;
            break;
          case 3:
            d3dLight.attenuation2 = 1.0f;
            break;
          default:
            d3dLight.attenuation0 = 1.0f;
            break;
        }
      }
      // The count is also the slot number, so lights that are passed over leave no gap.
      device->SetLight(count, &d3dLight);
      device->LightEnable(count, true);
      ++count;
    }
  }
  // Packed as alpha, red, green, blue: 0.5 in each colour gives 0xFF7F7F7F.
  device->SetRenderState(RenderState::Ambient, 0xFF000000u | ColourByte(ambient[0]) << 16 |
                                                   ColourByte(ambient[1]) << 8 | ColourByte(ambient[2]));
  // If the last call used five slots and this one two, slots 2, 3 and 4 are switched off;
  // otherwise they would go on shining.
  for (uint32_t index = count; index < m_LightCount; ++index) device->LightEnable(index, false);
  m_LightCount = count;
  return count;
}

// Brings the device to a known state and resets the cached fields, for use on a fresh or reset
// device. Setters that compare with a cached field stay silent when the value matches, so a
// default changed here needs its field changed with it.
void CD3DRasterizer::RenderStateDefaults() {
  EnableDrawing(true);
  Reserved34(true);
  EnableFog(true);
  EnableTextureFiltering(true);
  EnableCulling(true);
  EnableZBuffer(true, 0);
  EnableBufferWrites(true);
  Device* device = GetDevice();
  // EnableCulling, EnableZBuffer and EnableBufferWrites have recorded their settings by now, even
  // when there is no device.
  if (device == nullptr) return;
  device->SetRenderState(RenderState::AlphaBlendEnable, 1);
  device->SetRenderState(RenderState::SrcBlend, U(Blend::SrcAlpha));
  device->SetRenderState(RenderState::DestBlend, U(Blend::InvSrcAlpha));
  device->SetRenderState(RenderState::DitherEnable, 0);
  device->SetRenderState(RenderState::SpecularEnable, 0);
  device->SetRenderState(RenderState::RangeFogEnable, 1);
  device->SetRenderState(RenderState::NormalizeNormals, 1);
  device->SetRenderState(RenderState::Lighting, 0);
  device->SetRenderState(RenderState::ShadeMode, U(ShadeMode::Gouraud));
  // Only a device with mixed vertex processing may switch between hardware and software;
  // BindShader keeps to the same condition.
  if (m_Device->IsMixedProcessing()) device->SetRenderState(RenderState::SoftwareVertexProcessing, 0);
  device->SetRenderState(RenderState::EdgeAntialias, 0);
  device->SetRenderState(RenderState::ZBias, 0);
  device->SetRenderState(RenderState::FillMode, U(FillMode::Solid));
  device->SetRenderState(RenderState::AlphaRef, 0);
  // With a reference of 0, greater-or-equal lets every pixel through, so the alpha test can stay
  // enabled until a texture asks for more.
  device->SetRenderState(RenderState::AlphaFunc, U(Cmp::GreaterEqual));
  device->SetRenderState(RenderState::AlphaTestEnable, 1);
  device->SetRenderState(RenderState::ColorVertex, 1);
  device->SetRenderState(RenderState::FogEnable, 1);
  device->SetRenderState(RenderState::ZWriteEnable, 1);
  m_Material = Material();
  m_Material.diffuse = {1, 1, 1, 1};
  m_Material.ambient = {1, 1, 1, 1};
  m_Material.specular = {0, 0, 0, 1};
  device->SetMaterial(&m_Material);
  // Zero stands for wrapping in both directions, which is what SetTextures picks when no address
  // flag is set.
  m_Stages.m_AddressModes = 0;
  // Mode 0 takes the default case of ApplyBlendMode: source alpha, inverse source alpha and fog,
  // just as sent above.
  m_States.m_BlendMode = 0;
  m_Stages.m_LodBias = 0.0f;
  m_States.m_AlphaReference = 0;
  m_States.m_AlphaBlending = true;
  m_States.m_CullMode = U(Cull::None);
  m_Stages.m_EnvironmentStrength = 0.0f;
  m_Stages.m_EnvironmentTexture = nullptr;
  m_Stages.m_EnvironmentTextureKnown = false;
  m_Stages.m_EnvironmentStage = -1;
  // The cached bias is the texture's share alone, now 0, so the device gets only the general bias.
  device->SetTextureStageState(0, TextureStageState::MipMapLodBias, FloatBits(m_MipLodBias));
  // A reset device has its own defaults: nothing is bound any more.
  m_Binding.m_BoundShader = nullptr;
  // All ones marks the handle as unknown, so the next BindShader sends its own.
  m_Binding.m_VertexShaderHandle = 0xFFFFFFFFu;
  m_Binding.m_PixelShaderHandle = 0xFFFFFFFFu;
  m_Binding.m_BoundVertices = nullptr;
  m_Binding.m_BoundIndices = nullptr;
  // A reset device has no light enabled, so SetLights has none to switch off.
  m_LightCount = 0;
  ForgetTextureState();
}

// Makes the next SetTextures and SetEnvironmentStage send their settings again. The separate known
// flags are needed because null is itself a texture that can be bound, so a null pointer could not
// mean "unknown".
void CD3DRasterizer::ForgetTextureState() {
  m_Stages.m_CurrentTextureKnown = false;
  m_Stages.m_CurrentSecondKnown = false;
  m_Stages.m_CurrentPalette = 0xFFFFFFFFu;
  m_Stages.m_EnvironmentStage = -1;
  m_Stages.m_EnvironmentTexture = nullptr;
  m_Stages.m_EnvironmentTextureKnown = false;
  m_Stages.m_EnvironmentStrength = kForgottenStrength;
}

// Sends the number every time, without comparing it with the one remembered.
void CD3DRasterizer::SetCurrentPalette(uint32_t number) {
  m_Stages.m_CurrentPalette = number;
  if (Device* device = GetDevice()) device->SetCurrentTexturePalette(number);
}

// Expects a device, which the caller has already checked. The counter starts from 0 with each new
// scene; updating the cached texture is left to the caller.
void CD3DRasterizer::SetStageTexture(uint32_t stage, BaseTexture* texture) {
  GetDevice()->SetTexture(stage, texture);
  ++m_Stages.m_TextureChanges;
}

// Expects a device as soon as the mode differs from the cached one.
void CD3DRasterizer::ApplyCullMode(uint32_t mode) {
  if (mode == m_States.m_CullMode) return;
  m_States.m_CullMode = mode;
  GetDevice()->SetRenderState(RenderState::CullMode, mode);
}

// Sets the blend factors and fog together, because they depend on each other: fog is mixed into a
// surface before blending, so an additive surface would add the fog colour to whatever lies behind
// it.
void CD3DRasterizer::ApplyBlendMode(uint32_t mode) {
  if (mode == m_States.m_BlendMode) return;
  m_States.m_BlendMode = mode;
  bool fog = false;
  // These starting factors darken the target by the inverse of the source colour. The first two
  // cases keep them and differ only in fog.
  Blend source = Blend::Zero;
  Blend dest = Blend::InvSrcColor;
  switch (mode) {
    case kBlendMultiplyInverse:
      break;
    case kBlendMultiplyInverseFogged:
      fog = true;
      break;
    case kBlendAdditiveAlpha:
      source = Blend::SrcAlpha;
      dest = Blend::One;
      break;
    case kBlendMultiply:
      // With the source factor still zero, the target is simply multiplied by the source colour.
      dest = Blend::SrcColor;
      break;
    case kBlendAdditive:
      source = Blend::One;
      dest = Blend::One;
      break;
    // Mode 0 and every unlisted mode end here, as ordinary transparency with fog.
    default:
      fog = true;
      source = Blend::SrcAlpha;
      dest = Blend::InvSrcAlpha;
      break;
  }
  Device* device = GetDevice();
  device->SetRenderState(RenderState::FogEnable, fog ? 1 : 0);
  device->SetRenderState(RenderState::SrcBlend, U(source));
  device->SetRenderState(RenderState::DestBlend, U(dest));
}

// Works up the stages in order: the base texture with the render states its flags ask for, then
// the second texture, then the environment map. Each step runs only on a change, and
// SetEnvironmentStage comes last because it closes the chain of stages.
void CD3DRasterizer::SetTextures(CTexture* texture, CTexture* second, BaseTexture* environment) {
  Device* device = GetDevice();
  if (device == nullptr) return;
  const uint32_t colourOp = GetLightingModulation().m_TextureStageOp;
  // A change of the lighting range sets the stages again, whatever they hold.
  if (colourOp != m_Stages.m_StageColourOp) {
    m_Stages.m_StageColourOp = colourOp;
    m_Stages.m_CurrentTextureKnown = false;
    m_Stages.m_CurrentSecondKnown = false;
  }
  // Material alpha, blend override, culling and requested depth writes are read only inside this
  // block. With the same texture, a change to one of them shows after ForgetTextureState or a
  // change of texture.
  if (!m_Stages.m_CurrentTextureKnown || texture != m_Stages.m_CurrentTexture) {
    m_Stages.m_CurrentTexture = texture;
    m_Stages.m_CurrentTextureKnown = true;
    BaseTexture* deviceTexture = nullptr;
    if (texture != nullptr && texture->GetBitmap() != nullptr && GetCache() != nullptr)
      deviceTexture = GetCache()->GetD3DTextureOf(texture->GetBitmap());
    SetStageTexture(0, deviceTexture);
    const bool translucent = m_Material.diffuse.a != 1.0f;
    const bool overridden = m_States.m_BlendOverride != kNoOverride;
    uint32_t blend = overridden ? m_States.m_BlendOverride : 0;
    uint32_t alphaReference = 0;
    bool alphaBlending = overridden;
    uint32_t cull = U(Cull::None);
    bool depthWrites = m_States.m_BufferWritesRequested;
    device->SetTextureStageState(0, TextureStageState::ColorOp, colourOp);
    device->SetTextureStageState(0, TextureStageState::AlphaOp, U(TextureOp::Modulate));
    if (texture == nullptr) {
      device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaCurrent);
      device->SetTextureStageState(0, TextureStageState::AlphaArg2, kTaTexture);
    } else {
      const uint32_t flags = texture->GetFlags();
      const uint32_t word = texture->GetRenderWord();
      device->SetTextureStageState(0, TextureStageState::AlphaArg1, kTaTexture);
      device->SetTextureStageState(0, TextureStageState::AlphaArg2, kTaCurrent);
      // The four address bits are compared as one group, so a change in either direction sends
      // both. Clamp wins where clamp and mirror are both set.
      const uint32_t address = flags & 0xF0000u;
      if (address != m_Stages.m_AddressModes) {
        m_Stages.m_AddressModes = address;
        const TextureAddress u = (flags & kTextureClampU) != 0    ? TextureAddress::Clamp
                                 : (flags & kTextureMirrorU) != 0 ? TextureAddress::Mirror
                                                                  : TextureAddress::Wrap;
        const TextureAddress v = (flags & kTextureClampV) != 0    ? TextureAddress::Clamp
                                 : (flags & kTextureMirrorV) != 0 ? TextureAddress::Mirror
                                                                  : TextureAddress::Wrap;
        device->SetTextureStageState(0, TextureStageState::AddressU, U(u));
        device->SetTextureStageState(0, TextureStageState::AddressV, U(v));
      }
      // The texture carries its bias as the bits of a float. The cache holds it without the
      // general bias, which is added only on sending: -0.5 with a general 0.25 sends -0.25.
      const float bias = BitsToFloat(texture->GetCarriedWord1());
      if (bias != m_Stages.m_LodBias) {
        m_Stages.m_LodBias = bias;
        device->SetTextureStageState(0, TextureStageState::MipMapLodBias, FloatBits(bias + m_MipLodBias));
      }
      if (!overridden) blend = flags & kTextureBlendModeMask;
      // A translucent batch drops the reference to 0, since a surface faded below its texture's
      // threshold would otherwise vanish altogether.
      alphaReference = translucent ? 0 : word & kRenderAlphaRefMask;
      alphaBlending = overridden || (word & kRenderBlend) != 0 || translucent;
      // Mirroring turns the winding of triangles round. A mirrored camera and a mirrored object
      // cancel out, so equal flags cull one way and unequal flags the other. Two-sided and
      // translucent surfaces show both faces.
      if ((flags & kTextureTwoSided) == 0 && m_States.m_Culling && !translucent)
        cull = m_Transforms.m_CameraMirrored == m_Transforms.m_ObjectMirrored ? U(Cull::CCW) : U(Cull::CW);
      // Translucent surfaces leave the depth buffer alone, so that what is drawn later behind them
      // still appears. The texture must ask for writes and the renderer must allow them.
      depthWrites = (word & kRenderDepthWrite) != 0 && !translucent && m_States.m_BufferWritesRequested;
    }
    // From here on each result is compared with its own cached value, so two textures with equal
    // flags cost only the texture change.
    ApplyBlendMode(blend);
    if (alphaReference != m_States.m_AlphaReference) {
      m_States.m_AlphaReference = alphaReference;
      device->SetRenderState(RenderState::AlphaRef, alphaReference);
    }
    if (alphaBlending != m_States.m_AlphaBlending) {
      m_States.m_AlphaBlending = alphaBlending;
      device->SetRenderState(RenderState::AlphaBlendEnable, alphaBlending ? 1 : 0);
    }
    ApplyCullMode(cull);
    if (depthWrites != m_States.m_BufferWrites) {
      m_States.m_BufferWrites = depthWrites;
      device->SetRenderState(RenderState::ZWriteEnable, depthWrites ? 1 : 0);
    }
  }

  // A base texture takes stage 0 and pushes the rest up by one; without it the chain starts at
  // stage 0.
  const uint32_t stage = m_Stages.m_CurrentTexture != nullptr ? 1 : 0;
  uint32_t next = stage;
  // A second texture needs a base texture to modulate, so without one it is dropped. Its old stage
  // is not cleared here, because SetEnvironmentStage then gets that stage to use or to disable.
  if (second == nullptr || m_Stages.m_CurrentTexture == nullptr) {
    m_Stages.m_CurrentSecond = nullptr;
    m_Stages.m_CurrentSecondKnown = true;
  } else {
    if (!m_Stages.m_CurrentSecondKnown || second != m_Stages.m_CurrentSecond) {
      m_Stages.m_CurrentSecond = second;
      m_Stages.m_CurrentSecondKnown = true;
      BaseTexture* deviceTexture = second->GetBitmap() != nullptr && GetCache() != nullptr
                                       ? GetCache()->GetD3DTextureOf(second->GetBitmap())
                                       : nullptr;
      SetStageTexture(stage, deviceTexture);
      // The second texture reads the second set of texture coordinates, passed on untransformed.
      device->SetTextureStageState(stage, TextureStageState::TexCoordIndex, 1);
      device->SetTextureStageState(stage, TextureStageState::TextureTransformFlags, kTtffDisable);
      device->SetTextureStageState(stage, TextureStageState::ColorArg1, kTaTexture);
      device->SetTextureStageState(stage, TextureStageState::ColorArg2, kTaCurrent);
      // The lit colour was taken in (and doubled) by the first stage.
      device->SetTextureStageState(stage, TextureStageState::ColorOp, U(TextureOp::Modulate));
      device->SetTextureStageState(stage, TextureStageState::AlphaArg1, kTaTexture);
      device->SetTextureStageState(stage, TextureStageState::AlphaArg2, kTaCurrent);
      device->SetTextureStageState(stage, TextureStageState::AlphaOp, U(TextureOp::Modulate));
    }
    // The environment comes after the textures in use: stage 1 after a base texture alone, stage 2
    // after both.
    next = stage + 1;
  }
  SetEnvironmentStage(environment, next, texture);
}

// Adds the reflection on the given stage, or disables that stage when there is none, so it has to
// be called even without an environment. A strength above 0 is a fixed amount sent through the
// texture factor, below 0 the surface's own alpha sets the amount, and exactly 0 means no
// reflection.
void CD3DRasterizer::SetEnvironmentStage(BaseTexture* environment, uint32_t stage, CTexture* texture) {
  Device* device = GetDevice();
  if (device == nullptr) return;
  const float strength = environment != nullptr && texture != nullptr ? texture->GetEnvironmentValue() : 0.0f;
  // What is remembered describes the former stage and says nothing about this one, so a move
  // forgets it and forces a full set-up.
  if (static_cast<int32_t>(stage) != m_Stages.m_EnvironmentStage) {
    m_Stages.m_EnvironmentStage = static_cast<int32_t>(stage);
    m_Stages.m_EnvironmentTexture = nullptr;
    m_Stages.m_EnvironmentTextureKnown = false;
    m_Stages.m_EnvironmentStrength = kForgottenStrength;
  }
  const bool textureChanged =
      !m_Stages.m_EnvironmentTextureKnown || environment != m_Stages.m_EnvironmentTexture;
  if (strength == m_Stages.m_EnvironmentStrength && !textureChanged) return;
  m_Stages.m_EnvironmentStrength = strength;
  if (strength == 0.0f) {
    // A disabled colour operation ends the chain, so leftovers on higher stages have no effect.
    device->SetTextureStageState(stage, TextureStageState::ColorOp, U(TextureOp::Disable));
    return;
  }
  // For shader 3 the device itself makes the coordinates, from the reflection vector in camera
  // space. SetCamera loads the matrix that turns such vectors back into the world.
  if (m_Binding.m_BoundShader != nullptr && m_Binding.m_BoundShader->GetId() == 3) {
    device->SetTextureStageState(stage, TextureStageState::TexCoordIndex, kTciCameraSpaceReflectionVector);
    device->SetTextureStageState(stage, TextureStageState::TextureTransformFlags, kTtffCount3);
  }
  if (strength > 0.0f) {
    // The strength goes into the top byte of the factor: 0.5 gives 127, so the factor is
    // 0x7FFFFFFF.
    device->SetRenderState(RenderState::TextureFactor,
                           static_cast<uint32_t>(strength * 255.0f) << 24 | 0x00FFFFFFu);
    // This operation adds the second colour, scaled by the alpha of the first. A surface without
    // alpha has that channel free, so the stage below is made to put out the factor's alpha, which
    // then becomes the reflection's strength.
    if ((texture->GetRenderWord() & kRenderHasAlpha) == 0) {
      device->SetTextureStageState(stage, TextureStageState::ColorArg1, kTaCurrent);
      device->SetTextureStageState(stage, TextureStageState::ColorArg2, kTaTexture);
      device->SetTextureStageState(stage, TextureStageState::ColorOp, U(TextureOp::ModulateAlphaAddColor));
      // Stage 0 has no stage below it, and subtracting 1 would wrap round to a huge number.
      if (stage > 0) {
        device->SetTextureStageState(stage - 1, TextureStageState::AlphaArg1, kTaCurrent);
        device->SetTextureStageState(stage - 1, TextureStageState::AlphaArg2, kTaTFactor);
        device->SetTextureStageState(stage - 1, TextureStageState::AlphaOp, U(TextureOp::SelectArg2));
      }
    } else {
      // Here the alpha is in use and must survive. The colours are blended by the factor instead,
      // 0.25 giving a quarter reflection and three quarters surface, and the alpha operation
      // passes the current alpha on.
      device->SetTextureStageState(stage, TextureStageState::ColorArg1, kTaTexture);
      device->SetTextureStageState(stage, TextureStageState::ColorArg2, kTaCurrent);
      device->SetTextureStageState(stage, TextureStageState::ColorOp, U(TextureOp::BlendFactorAlpha));
      device->SetTextureStageState(stage, TextureStageState::AlphaArg1, kTaTexture);
      device->SetTextureStageState(stage, TextureStageState::AlphaArg2, kTaCurrent);
      device->SetTextureStageState(stage, TextureStageState::AlphaOp, U(TextureOp::SelectArg2));
    }
  } else {
    // The same adding operation, but with the alpha that arrives from below left as it is, so the
    // reflection can vary across the surface.
    device->SetTextureStageState(stage, TextureStageState::ColorArg1, kTaCurrent);
    device->SetTextureStageState(stage, TextureStageState::ColorArg2, kTaTexture);
    device->SetTextureStageState(stage, TextureStageState::ColorOp, U(TextureOp::ModulateAlphaAddColor));
  }
  // The chain must end after the reflection, or a stage left from an earlier draw would still run.
  device->SetTextureStageState(stage + 1, TextureStageState::ColorOp, U(TextureOp::Disable));
  if (textureChanged) {
    m_Stages.m_EnvironmentTexture = environment;
    m_Stages.m_EnvironmentTextureKnown = true;
    const Result result = device->SetTexture(stage, environment);
    // A failure is only reported. The texture has already been noted as bound, so the same one is
    // not tried again until it changes or is forgotten.
    if (Failed(result)) plat::debug::OutputDebugString(GetD3DErrorText(result));
    ++m_Stages.m_TextureChanges;
  }
}

// The alpha stored here is also the one SetTextures tests, anything but 1 counting as translucent.
void CD3DRasterizer::SetMaterialColor(const float rgb[3], float alpha) {
  m_Material.diffuse = {rgb[0], rgb[1], rgb[2], alpha};
  m_Material.ambient = m_Material.diffuse;
  if (Device* device = GetDevice()) device->SetMaterial(&m_Material);
}

// Makes the shader and its buffers current. A null shader always resets everything to the fixed
// vertex format; otherwise only differences are sent. Any change of shader or vertex buffer
// forgets the bound source, so that BindInstance sets that source up again.
void CD3DRasterizer::BindShader(CShaderInterface* shader, VertexBuffer* vertices, IndexBuffer* indices) {
  Device* device = GetDevice();
  if (device == nullptr) return;
  if (shader == nullptr) {
    device->SetVertexShader(kFvfPlainSource);
    device->SetPixelShader(0);
    device->SetIndices(nullptr, 0);
    device->SetStreamSource(0, nullptr, 0);
    m_Binding.m_BoundShader = nullptr;
    m_Binding.m_VertexShaderHandle = kFvfPlainSource;
    m_Binding.m_PixelShaderHandle = 0;
    m_Binding.m_BoundVertices = nullptr;
    m_Binding.m_BoundIndices = nullptr;
    m_Binding.m_InstanceKey = 0xFFFFFFFFu;
    m_Binding.m_BoundPart = -1;
    m_Binding.m_BoundInstance = nullptr;
    m_Binding.m_BoundSource = nullptr;
    m_Stages.m_EnvironmentTexture = nullptr;
    m_Stages.m_EnvironmentTextureKnown = false;
    m_Transforms.m_ObjectMirrored = false;
    return;
  }
  if (shader != m_Binding.m_BoundShader) {
    m_Binding.m_BoundShader = shader;
    m_Binding.m_InstanceKey = 0xFFFFFFFFu;
    // Another shader (a screen quad's, a line batch's) replaces the source's
    // shader and buffers: the next draw of that source must bind them again.
    m_Binding.m_BoundSource = nullptr;
    m_Binding.m_BoundPart = -1;
    m_Stages.m_EnvironmentTexture = nullptr;
    m_Stages.m_EnvironmentTextureKnown = false;
    const uint32_t handle = shader->GetVertexShader();
    if (handle != m_Binding.m_VertexShaderHandle) {
      // The processing mode is switched before the vertex shader is set, as the shader has to
      // match the mode it runs in.
      if (m_Device->IsMixedProcessing())
        device->SetRenderState(RenderState::SoftwareVertexProcessing, shader->IsHardware() ? 0 : 1);
      device->SetVertexShader(handle);
      m_Binding.m_VertexShaderHandle = handle;
    }
    const uint32_t pixel = shader->GetPixelShader();
    if (pixel != m_Binding.m_PixelShaderHandle) {
      device->SetPixelShader(pixel);
      m_Binding.m_PixelShaderHandle = pixel;
    }
    // The vertex stride depends on the shader's buffer kind, so old buffers cannot be carried
    // over. With the cached pointers cleared, the comparisons below send any buffer that was
    // passed in.
    device->SetStreamSource(0, nullptr, 0);
    device->SetIndices(nullptr, 0);
    m_Binding.m_BoundVertices = nullptr;
    m_Binding.m_BoundIndices = nullptr;
    shader->OnBind();
  }
  // Also reached with an unchanged shader, as when two sources share one but lie in different
  // buffers.
  if (vertices != m_Binding.m_BoundVertices) {
    m_Binding.m_BoundVertices = vertices;
    m_Binding.m_BoundSource = nullptr;
    const int32_t kind = shader->GetBufferKind();
    const uint32_t stride = KindStride(kind);
    device->SetStreamSource(0, vertices, stride != 0 ? stride : GetSourceKindStride(kind));
  }
  if (indices != m_Binding.m_BoundIndices) {
    m_Binding.m_BoundIndices = indices;
    device->SetIndices(indices, 0);
  }
}

// The viewport is applied even when the camera is null. The camera pointer is kept until EndScene
// clears it, so the camera must live that long.
void CD3DRasterizer::SetCamera(CCamera* camera, const CBox* viewport) {
  SetViewport(viewport);
  m_Transforms.m_Camera = camera;
  Device* device = GetDevice();
  if (camera == nullptr || device == nullptr) return;
  m_Transforms.m_Projection = ToDeviceMatrix(camera->GetProjectionMatrix());
  m_Transforms.m_View = ToDeviceMatrix(camera->GetRenderViewMatrix());
  device->SetTransform(TransformState::Projection, &m_Transforms.m_Projection);
  device->SetTransform(TransformState::View, &m_Transforms.m_View);
  // Used when culling is next chosen, in SetTextures or EnableCulling; the current cull mode is
  // not touched here.
  m_Transforms.m_CameraMirrored = camera->m_Orientation.CheckHandedness();
  // Camera-space reflection vectors back into the world for cube maps.
  Matrix reflection = Matrix::Identity();
  // Copies the view's rotation with rows and columns exchanged, which undoes a pure rotation. The
  // translation is left out, as directions have no position.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) reflection.m[r][c] = m_Transforms.m_View.m[c][r];
  device->SetTransform(TransformState::Texture1, &reflection);
  // The shader that is already bound is told again, since BindShader would not call OnBind for it
  // and it could go on using the old camera.
  if (m_Binding.m_BoundShader != nullptr) m_Binding.m_BoundShader->OnBind();
}

void CD3DRasterizer::SetViewport(const CBox* viewport) {
  if (viewport == nullptr) {
    m_Device->SetViewportRect(nullptr);
    return;
  }
  // The corners are laid out flat, first the minimum and then the maximum.
  const float box[6] = {viewport->min.x, viewport->min.y, viewport->min.z,
                        viewport->max.x, viewport->max.y, viewport->max.z};
  m_Device->SetViewportRect(box);
}

void CD3DRasterizer::SetScissor(const CBox* rect) {
  Device* device = GetDevice();
  if (device == nullptr) return;
  if (rect == nullptr) {
    device->SetScissorRect(nullptr);
    return;
  }
  // Whole pixels covering the rectangle.
  plat::gfx::Rect r;
  // Rounding goes outwards so that no partly covered pixel is lost: 10.3 to 20.2 becomes 10 to 21.
  r.left = static_cast<int32_t>(std::floor(rect->min.x));
  r.top = static_cast<int32_t>(std::floor(rect->min.y));
  r.right = static_cast<int32_t>(std::ceil(rect->max.x));
  r.bottom = static_cast<int32_t>(std::ceil(rect->max.y));
  device->SetScissorRect(&r);
}

// Goes straight to the device. The next change of blend mode sets fog again by its own rule.
void CD3DRasterizer::EnableFog(bool on) {
  if (Device* device = GetDevice()) device->SetRenderState(RenderState::FogEnable, on ? 1 : 0);
}

void CD3DRasterizer::SetFogColor(uint32_t colour) {
  if (Device* device = GetDevice()) device->SetRenderState(RenderState::FogColor, colour);
}

// Sets the filters of the first two stages. Switching off still smooths when shrinking and picks
// single texels when enlarging. Switching on starts from linear filtering and then replaces single
// filters where the device can do better, so the later calls have to stay last.
void CD3DRasterizer::EnableTextureFiltering(bool on) {
  Device* device = GetDevice();
  if (device == nullptr) return;
  if (!on) {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      device->SetTextureStageState(stage, TextureStageState::MinFilter, U(TextureFilter::Linear));
      device->SetTextureStageState(stage, TextureStageState::MagFilter, U(TextureFilter::Point));
      device->SetTextureStageState(stage, TextureStageState::MipFilter, U(TextureFilter::Point));
    }
    return;
  }
  device->SetTextureStageState(0, TextureStageState::MinFilter, U(TextureFilter::Linear));
  device->SetTextureStageState(0, TextureStageState::MagFilter, U(TextureFilter::Linear));
  device->SetTextureStageState(0, TextureStageState::MipFilter, U(TextureFilter::Point));
  device->SetTextureStageState(1, TextureStageState::MinFilter, U(TextureFilter::Linear));
  device->SetTextureStageState(1, TextureStageState::MagFilter, U(TextureFilter::Linear));
  device->SetTextureStageState(1, TextureStageState::MipFilter, U(TextureFilter::None));
  const Caps& caps = m_Device->GetCaps();
  const CSettingsData* settings = GetSettingsData();
  // Blending between mip levels needs both a high texture detail setting and a capable device;
  // without settings the nearest level is used.
  if (settings != nullptr && settings->m_TextureDetail > 0.9f &&
      (caps.textureFilterCaps & kFilterMipLinearCap) != 0)
    device->SetTextureStageState(0, TextureStageState::MipFilter, U(TextureFilter::Linear));
  if ((caps.textureFilterCaps & kFilterMinAnisotropicCap) != 0) {
    device->SetTextureStageState(0, TextureStageState::MinFilter, U(TextureFilter::Anisotropic));
    device->SetTextureStageState(1, TextureStageState::MinFilter, U(TextureFilter::Anisotropic));
    device->SetTextureStageState(0, TextureStageState::MaxAnisotropy, caps.maxAnisotropy);
  }
  if ((caps.textureFilterCaps & kFilterMagAnisotropicCap) != 0) {
    device->SetTextureStageState(0, TextureStageState::MagFilter, U(TextureFilter::Anisotropic));
    device->SetTextureStageState(1, TextureStageState::MagFilter, U(TextureFilter::Anisotropic));
    device->SetTextureStageState(0, TextureStageState::MaxAnisotropy, caps.maxAnisotropy);
  }
}

// Takes effect at once and is also remembered, because SetTextures consults m_Culling for each new
// texture. The mode is sent without comparing, which sets the device right even if the cached
// value was stale.
void CD3DRasterizer::EnableCulling(bool on) {
  m_States.m_Culling = on;
  const uint32_t mode = !on                                                              ? U(Cull::None)
                        : m_Transforms.m_CameraMirrored == m_Transforms.m_ObjectMirrored ? U(Cull::CCW)
                                                                                         : U(Cull::CW);
  m_States.m_CullMode = mode;
  if (Device* device = GetDevice()) device->SetRenderState(RenderState::CullMode, mode);
}

// Switching off acts at once. Switching on does not raise the current state by itself: SetTextures
// restores writes with the next texture that asks for them.
void CD3DRasterizer::EnableBufferWrites(bool on) {
  m_States.m_BufferWritesRequested = on;
  m_States.m_BufferWrites = m_States.m_BufferWrites && on;
  if (Device* device = GetDevice())
    device->SetRenderState(RenderState::ZWriteEnable, m_States.m_BufferWrites ? 1 : 0);
}

// Disabling depth altogether also stops depth writes, whatever EnableBufferWrites says, hence the
// warning.
void CD3DRasterizer::EnableZBuffer(bool on, uint32_t) {
  if (!on) {
    DebugPrintf(
        "CD3DRasterizer: warning set EnableZBuffer to false -- use SetZCompareFunction() and "
        "EnableBufferWrites() instead!\n");
  }
  m_States.m_ZEnabled = on;
  if (Device* device = GetDevice()) device->SetRenderState(RenderState::ZEnable, on ? 1 : 0);
}

// The value is handed on as the device's own comparison number, without translation.
void CD3DRasterizer::SetZCompareFunction(uint32_t function) {
  if (function == m_States.m_ZCompare) return;
  m_States.m_ZCompare = function;
  if (Device* device = GetDevice()) device->SetRenderState(RenderState::ZFunc, function);
}

void CD3DRasterizer::SetWireframe(bool on) {
  m_States.m_Wireframe = on;
  // Every call is noted in order, including one that repeats the current setting.
  m_WireframeSwitches.push_back(on);
  if (Device* device = GetDevice())
    device->SetRenderState(RenderState::FillMode, on ? U(FillMode::Wireframe) : U(FillMode::Solid));
}

void CD3DRasterizer::EnableAlphaTest(bool on, uint8_t reference) {
  Device* device = GetDevice();
  if (device == nullptr) return;
  device->SetRenderState(RenderState::AlphaTestEnable, on ? 1 : 0);
  // Switched off, the comparison and the reference keep their last values.
  if (!on) return;
  // A pixel is kept when its alpha reaches the reference: at 128, an alpha of 127 is dropped.
  device->SetRenderState(RenderState::AlphaFunc, U(Cmp::GreaterEqual));
  device->SetRenderState(RenderState::AlphaRef, reference);
}

// Returns what is in force rather than what was asked, so true is refused where environment maps
// are not supported.
bool CD3DRasterizer::EnableEnvironmentMaps(bool on) {
  m_States.m_EnvironmentMapsOn = on && m_States.m_EnvironmentMapsSupported;
  return m_States.m_EnvironmentMapsOn;
}

void CD3DRasterizer::SetGamma(float gamma) {
  // Written this way round so that NaN is refused along with zero and negative values, which would
  // break the division below.
  if (!(gamma > 0.0f)) return;
  // Remembered even when there is no device to receive the ramp.
  m_Gamma = gamma;
  Device* device = GetDevice();
  if (device == nullptr) return;
  GammaRamp ramp;
  for (int i = 0; i < 256; ++i) {
    // Raises the position on the ramp to 1 / gamma. The ends stay at 0 and 65535 while the middle
    // moves: with gamma 2, entry 64 rises from about a quarter to about half, 32831.
    const auto value = static_cast<uint16_t>(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = value;
  }
  device->SetGammaRamp(kSetGammaCalibrate, &ramp);
}
