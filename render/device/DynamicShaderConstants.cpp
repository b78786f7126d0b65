// What a dynamic shader writes into its constant registers. Each constant is
// written only when the linked program uses it (its register is not -1).
// Matrices go transposed, one register per column of the row-vector matrix,
// so that a point (x, y, z, 1) dotted with register k gives coordinate k.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/math/Camera.h"
#include "core/math/Matrix4x4.h"
#include "platform/gfx/Device.h"
#include "render/device/CubeMapStore.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DynamicShader.h"
#include "render/device/Light.h"
#include "render/device/Material.h"
#include "render/device/RenderEnvironment.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"
#include "render/device/LightingModulation.h"

using namespace plat::gfx;

namespace {

struct Vec4 {
  float v[4];
};

// The one list the light constants gather into; emptied before each use.
std::vector<CLight*>& LightList() {
  // The vector keeps its capacity between calls, so gathering lights for each instance seldom
  // allocates. Being shared, it must not be filled again while a caller is still walking it.
  static std::vector<CLight*> lights;
  return lights;
}

// The test for -1 sits here so that callers can write every constant without asking whether the
// program uses it.
void Write(Device* device, int32_t reg, const float* values, uint32_t count) {
  if (reg != -1) device->SetVertexShaderConstant(static_cast<uint32_t>(reg), values, count);
}

void Write(Device* device, int32_t reg, float x, float y, float z, float w) {
  const float values[4] = {x, y, z, w};
  Write(device, reg, values, 1);
}

// Columns first to count of the row-vector matrix, as consecutive registers.
void WriteTransposed(Device* device, int32_t reg, const float m[4][4], uint32_t count) {
  if (reg == -1) return;
  // Room for four registers of four floats, so count must not exceed 4. Three columns are enough
  // for an affine transform, whose fourth column is constant.
  float columns[16];
  for (uint32_t c = 0; c < count; ++c)
    for (uint32_t r = 0; r < 4; ++r) columns[4 * c + r] = m[r][c];
  Write(device, reg, columns, count);
}

// With row vectors the left matrix applies first, so Multiply(view, projection) takes a world
// point to clip space.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix out;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      out.m[r][c] = sum;
    }
  return out;
}

Matrix ToMatrix(const COrientation& transform) {
  const CMatrix4x4 m = transform.ToMatrix4x4();
  Matrix out;
  std::memcpy(out.m, m.m, sizeof(out.m));
  return out;
}

// The inverse of the world transform (scaled transforms included); the
// identity when it cannot be inverted.
COrientation InverseOf(const COrientation& world) {
  // Invert works in place, hence the copy; the world transform itself is still needed by the
  // callers.
  COrientation inverse = world;
  if (!inverse.Invert()) inverse.SetIdentity();
  return inverse;
}

}  // namespace

// Switches off the fixed pipeline's fog, lighting and specular, whose work the vertex program does
// itself, and gives each of the three stages its own coordinate set without a texture transform.
// The constants written here depend on neither instance nor part, so one write per bind is enough.
void CDynamicShader::OnBind() {
  Device* device = GetD3DDevice();
  if (device == nullptr) return;
  device->SetRenderState(RenderState::FogVertexMode, static_cast<uint32_t>(FogMode::None));
  device->SetRenderState(RenderState::FogTableMode, static_cast<uint32_t>(FogMode::None));
  device->SetRenderState(RenderState::Lighting, 0);
  device->SetRenderState(RenderState::SpecularEnable, 0);
  device->SetRenderState(RenderState::ColorVertex, 0);
  for (uint32_t stage = 0; stage < 3; ++stage) {
    device->SetTextureStageState(stage, TextureStageState::TexCoordIndex, stage);
    device->SetTextureStageState(stage, TextureStageState::TextureTransformFlags, 0);
  }
  Write(device, m_Constants[kConstConstants], 0.0f, 1.0f, 2.0f, 256.0f);
  if (m_Constants[kConstScreenConst] != -1) {
    const CD3DRasterizer* renderer = GetD3DRasterizer();
    const CCamera* camera = renderer != nullptr ? renderer->GetCamera() : nullptr;
    // An aspect of 0, or no camera, counts as 1, which keeps the division below from going through
    // zero. With an aspect of 4/3 the second component becomes -0.375.
    const float aspect = camera != nullptr && camera->m_Aspect != 0.0f ? camera->m_Aspect : 1.0f;
    // The value is given as a bit pattern and copied, so the register receives exactly this float.
    const uint32_t bits = 0x3B7F00FFu;  // 1/257
    float third = 0.0f;
    std::memcpy(&third, &bits, sizeof(third));
    Write(device, m_Constants[kConstScreenConst], 0.5f, -0.5f / aspect, third, 1.0f);
  }
}

// Writes what stays the same for all parts of an instance: transforms, warp, eye, lights and fog.
// It has to run before SetPart, which relies on the light state left in m_ConstantsSet and on the
// palette reset at the end. Most vectors are taken into the instance's local space through one
// inverse, so the program can work on untransformed positions.
void CDynamicShader::SetInstance(CRenderableInstance* instance) {
  Device* device = GetD3DDevice();
  CD3DRasterizer* renderer = GetD3DRasterizer();
  if (device == nullptr || renderer == nullptr || instance == nullptr) return;
  const CRenderableSource* source = instance->m_pSource;
  CRenderEnvironment* environment = renderer->GetEnvironment();

  renderer->SetMaterialColor(instance->m_Colour, instance->GetOpacity());
  const COrientation& world = instance->GetWorldTransform();
  const COrientation inverse = InverseOf(world);
  const Matrix w = ToMatrix(world);
  WriteTransposed(device, m_Constants[kConstWorld0], w.m, 3);
  const Matrix vp = Multiply(renderer->GetViewMatrix(), renderer->GetProjectionMatrix());
  WriteTransposed(device, m_Constants[kConstViewProjection0], vp.m, 4);
  // WriteTransposed would skip an unused register anyway; the test here saves the matrix product.
  if (m_Constants[kConstWorldViewProjection0] != -1)
    WriteTransposed(device, m_Constants[kConstWorldViewProjection0], Multiply(w, vp).m, 4);

  const CSpaceWarpRecord* warp = source != nullptr ? source->m_SpaceWarp : nullptr;
  Write(device, m_Constants[kConstRefractionConst], 0.75f,
        0.1f * (warp != nullptr ? warp->m_Refraction : 0.0f), 0.7f, 0.0f);

  if (m_Constants[kConstWaveWarpRef1] != -1 && environment != nullptr && environment->HasWindController()) {
    static constexpr uint32_t kDir[2] = {kConstWaveWarpDir1, kConstWaveWarpDir2};
    static constexpr uint32_t kRef[2] = {kConstWaveWarpRef1, kConstWaveWarpRef2};
    static constexpr uint32_t kAmount[2] = {kConstWaveWarpAmt1, kConstWaveWarpAmt2};
    CSpaceWarpRecord* record = source != nullptr ? source->m_SpaceWarp : nullptr;
    // Zeros stop a source without a warp record from swaying with the values of the instance drawn
    // before it.
    if (record == nullptr) {
      for (uint32_t i = 0; i < 2; ++i) {
        Write(device, m_Constants[kDir[i]], 0.0f, 0.0f, 0.0f, 0.0f);
        Write(device, m_Constants[kRef[i]], 0.0f, 0.0f, 0.0f, 0.0f);
        Write(device, m_Constants[kAmount[i]], 0.0f, 0.0f, 0.0f, 0.0f);
      }
    } else {
      const CRenderWindLayer layers[2] = {environment->GetWindLayer(0), environment->GetWindLayer(1)};
      const double now = environment->GetGameTime();
      // The record hangs on the source, so several instances can share it. Comparing times moves
      // the phase on once per game time, however many of them are drawn; without the test the
      // later ones would still add nothing, but only because dt would be 0.
      if (now != record->m_LastUpdate) {
        const auto dt = static_cast<float>(now - record->m_LastUpdate);
        record->m_LastUpdate = now;
        for (uint32_t i = 0; i < 2; ++i) {
          // Only the fraction is kept, so the phase stays small and precise over a long run. A
          // phase of 0.9 with a step of 0.25 gives 1.15 and is stored as 0.15; a negative sum
          // keeps its sign, -1.15 becoming -0.15.
          const float s = record->m_Phase[i] + layers[i].m_V * record->m_Speed * record->m_Rate * dt;
          record->m_Phase[i] = s - std::trunc(s);
        }
      }
      for (uint32_t i = 0; i < 2; ++i) {
        const CRenderWindLayer& layer = layers[i];
        const float a = layer.m_V * record->m_Rate;
        const float b = layer.m_U * record->m_Amplitude;
        // The layer's first axis turned into local space. The reference constant holds it already
        // multiplied by a, with the phase in w, so its dot product with (x, y, z, 1) is a times
        // the distance along that axis plus the phase.
        const C3DVector d = inverse.RotateVector(layer.m_Frame.rows[0]);
        Write(device, m_Constants[kDir[i]], d.x, d.y, d.z, a);
        Write(device, m_Constants[kRef[i]], d.x * a, d.y * a, d.z * a, record->m_Phase[i]);
        const float c = layer.m_W * record->m_Fourth * b;
        // The reference vector goes from local space to the world, is turned there by the layer's
        // frame, and comes back to local space, so the sway follows the wind whichever way the
        // instance faces.
        const C3DVector turned =
            inverse.RotateVector(layer.m_Frame.RotateVector(world.RotateVector(record->m_Reference[i])));
        // An instance scale of 2 with c at 0.1 gives a size of 0.5.
        const float size = instance->m_Scale * c * 2.5f;
        Write(device, m_Constants[kAmount[i]], turned.x * size, turned.y * size, turned.z * size, 0.0f);
      }
    }
  }

  if (source != nullptr) Write(device, m_Constants[kConstDecompressObjectScale], source->m_Decompress, 1);
  // The same three columns as kConstWorld0, under the name the cube reflection fragments use.
  WriteTransposed(device, m_Constants[kConstCubeMatrix0], w.m, 3);
  if (const CCamera* camera = renderer->GetCamera()) {
    // The eye is a point and takes the inverse's translation too; the camera axis below is a
    // direction and is only rotated.
    const C3DVector eye = inverse.TransformPoint(*camera->m_Orientation.GetPosition());
    Write(device, m_Constants[kConstObjectspaceEyePosition], eye.x, eye.y, eye.z, 0.0f);
    const C3DVector axis = inverse.RotateVector(camera->m_Orientation.rows[0]);
    Write(device, m_Constants[kConstObjectspaceEyeVector], axis.x, axis.y, axis.z, 0.0f);
  }

  if (m_Constants[kConstAmbientLight] != -1) {
    // Lightmapped sources and instances without a light state get the unlit constants.
    // m_ConstantsSet remembers which set is in the registers, 1 for lit and 0 for unlit, so that
    // SetPart rewrites them only when a part needs the other.
    const bool unlit = (source != nullptr && (source->m_SourceFlags & kSourceLightmap) != 0) ||
                       instance->m_pLightState == nullptr;
    SetLightConstants(unlit, instance);
    m_ConstantsSet = unlit ? 0 : 1;
  }

  const CFogState* fog = environment != nullptr ? environment->GetActiveFog() : nullptr;
  // Without an active fog, mode 1 still needs usable numbers: a visibility distance of one million
  // and its matching inverse put the fog far beyond ordinary distances.
  if (m_Key.m_FogMode == 1) {
    if (fog != nullptr)
      Write(device, m_Constants[kConstFogConst], 0.0f, fog->m_VisibilityDistance, fog->m_InverseVisibility,
            0.0f);
    else
      Write(device, m_Constants[kConstFogConst], 0.0f, 1000000.0f, 0.000001f, 0.0f);
  } else if (m_Key.m_FogMode == 2 && m_Constants[kConstHeightFogConst] != -1) {
    if (fog == nullptr) {
      Write(device, m_Constants[kConstHeightFogConst], 0.0f, 0.0f, 0.0f, 0.0f);
      Write(device, m_Constants[kConstHeightFogPlane], 0.0f, 0.0f, 0.0f, 0.0f);
    } else {
      // The least fog anything takes is the fog's offset for the current
      // camera, as the fog factor of the other drawing paths has it.
      Write(device, m_Constants[kConstHeightFogConst], fog->m_FogOffset, fog->m_InverseVisibility, 0.0f, 0.0f);
      if (fog->m_ConstantFog != 0) {
        // Any point dotted with this plane gives 1, so height makes no difference.
        Write(device, m_Constants[kConstHeightFogPlane], 0.0f, 0.0f, 0.0f, 1.0f);
      } else {
        // Builds a local-space plane that gives 1 at the start elevation and 0 at the end. With an
        // identity world, start 10 and end 30, d is (0, 0, -20) and the scale 1/400, so the plane
        // is (0, 0, -0.05, 1.5): 1 at height 10, 0.5 at 20 and 0 at 30. The lower bound on the
        // squared length avoids a division by zero when both elevations are equal.
        const C3DVector p0 = inverse.TransformPoint(C3DVector(0.0f, 0.0f, fog->m_StartElevation));
        const C3DVector p1 = inverse.TransformPoint(C3DVector(0.0f, 0.0f, fog->m_EndElevation));
        const C3DVector d = p0 - p1;
        const float scale = 1.0f / std::max(d.Dot(d), 0.00001f);
        Write(device, m_Constants[kConstHeightFogPlane], d.x * scale, d.y * scale, d.z * scale,
              -d.Dot(p1) * scale);
      }
    }
  }
  // The bone registers still hold the previous instance's joints, so the next part with a valid
  // palette must load its own even if the palette number is the same.
  m_CurrentPalette = -1;
}

// Called by SetInstance for the whole instance and again by SetPart when a part switches between
// lit and self-lit. Every call writes position or direction and diffuse colour for all light slots
// of the key, plus the ambient register, so nothing remains from the set written before.
void CDynamicShader::SetLightConstants(bool unlit, CRenderableInstance* instance) {
  Device* device = GetD3DDevice();
  if (device == nullptr || instance == nullptr) return;
  const float scale = GetLightingModulation().m_VertexColorScale;
  const float* colour = instance->m_Colour;
  const float alpha = instance->GetOpacity();
  // The key may ask for more lights than the register tables have rows; the smaller number bounds
  // every index below.
  const uint32_t directional = std::min(m_Key.m_DirectionalLights, kShaderLightSlots);
  const uint32_t points = std::min(m_Key.m_PointLights, kShaderLightSlots);
  uint32_t directionalWritten = 0;
  uint32_t pointsWritten = 0;
  float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (unlit) {
    for (int c = 0; c < 3; ++c) ambient[c] = colour[c] * scale;
    ambient[3] = alpha;
  } else {
    std::vector<CLight*>& lights = LightList();
    lights.clear();
    instance->CollectLights(&lights);
    const COrientation inverse = InverseOf(instance->GetWorldTransform());
    for (const CLight* light : lights) {
      if (light == nullptr) continue;
      const float weight = light->m_Weight * scale;
      // The instance's colour is multiplied in here for each light. Ambient light is summed
      // without it and multiplied once after the loop, so the colour counts once in either case.
      const float diffuse[4] = {light->m_Color[0] * weight * colour[0],
                                light->m_Color[1] * weight * colour[1],
                                light->m_Color[2] * weight * colour[2], alpha};
      if (light->m_Type == kLightAmbient) {
        for (int c = 0; c < 3; ++c) ambient[c] += light->m_Color[c] * weight;
      } else if (light->m_Type == kLightDirectional) {
        // Lights beyond the number the program was linked for are dropped, in the order they were
        // collected. The loop goes on rather than stopping, because ambient lights and lights of
        // the other kind may still follow.
        if (directionalWritten >= directional) continue;
        const C3DVector d = inverse.RotateVector(light->m_World.rows[0]);
        // Negated, so the register holds the direction towards the light rather than the one it
        // shines in.
        Write(device, m_DirectionalLights[directionalWritten][0], -d.x, -d.y, -d.z, 0.0f);
        Write(device, m_DirectionalLights[directionalWritten][1], diffuse, 1);
        ++directionalWritten;
      } else if (light->m_Type == kLightPoint || light->m_Type == kLightSpot) {
        if (pointsWritten >= points) continue;
        const C3DVector p = inverse.TransformPoint(*light->m_World.GetPosition());
        // w: the power of the distance the light falls off with, as the
        // fixed pipeline attenuates it (2 linear, 3 quadratic, else none).
        const float falloff = light->m_FalloffMode == 2 ? 1.0f : light->m_FalloffMode == 3 ? 2.0f : 0.0f;
        Write(device, m_PointLights[pointsWritten][0], p.x, p.y, p.z, falloff);
        Write(device, m_PointLights[pointsWritten][1], diffuse, 1);
        ++pointsWritten;
      }
    }
    for (int c = 0; c < 3; ++c) ambient[c] *= colour[c];
    ambient[3] = alpha;
  }
  // The program computes its full number of lights every time, so unused slots need a black
  // diffuse colour to add nothing. In the unlit case this clears all of them.
  for (; directionalWritten < directional; ++directionalWritten) {
    Write(device, m_DirectionalLights[directionalWritten][0], 0.0f, 0.0f, 0.0f, 0.0f);
    Write(device, m_DirectionalLights[directionalWritten][1], 0.0f, 0.0f, 0.0f, 0.0f);
  }
  for (; pointsWritten < points; ++pointsWritten) {
    Write(device, m_PointLights[pointsWritten][0], 0.0f, 0.0f, 0.0f, 0.0f);
    Write(device, m_PointLights[pointsWritten][1], 0.0f, 0.0f, 0.0f, 0.0f);
  }
  Write(device, m_Constants[kConstAmbientLight], ambient, 1);
}

// Sets textures, then the light set, the texture transform and the bones for one part. Parts of an
// instance are expected one after another following SetInstance: the light set and the palette are
// written only when they differ from what the previous part left in the registers.
void CDynamicShader::SetPart(CRenderableInstance* instance, int32_t part, CMaterial* material) {
  Device* device = GetD3DDevice();
  CD3DRasterizer* renderer = GetD3DRasterizer();
  if (device == nullptr || renderer == nullptr) return;
  const CRenderableSource* source = instance != nullptr ? instance->m_pSource : nullptr;
  CRenderEnvironment* environment = renderer->GetEnvironment();
  const auto section = static_cast<uint32_t>(part);

  BaseTexture* environmentTexture = nullptr;
  if (m_Key.m_EnvironmentReflection != 0 && material != nullptr && material->IsReflective())
    environmentTexture = renderer->EnvironmentTextureOf(instance, material);
  CMaterial* refraction = RefractionMaterialOf(environment);
  if (m_Key.m_Refraction != 0 && material != nullptr && refraction != nullptr) {
    // The environment's refraction material is shared, so it takes on the refraction value of the
    // part about to be drawn. Its texture is bound in place of the part's own, and no lightmap is
    // used.
    refraction->m_Refraction = material->m_Refraction;
    renderer->SetTextures(refraction->m_Texture, nullptr, environmentTexture);
  } else {
    // A negative part would become a huge section number after the cast, hence the test before the
    // section is looked up.
    CTexture* lightmap = m_Key.m_Lightmap != 0 && instance != nullptr && part >= 0
                             ? instance->GetSectionLightmap(section)
                             : nullptr;
    renderer->SetTextures(material != nullptr ? material->m_Texture : nullptr, lightmap, environmentTexture);
  }

  // The opposite of the unlit test in SetInstance: only an instance that was lit can switch
  // between the two sets. A non-null source implies a non-null instance, so the light state can be
  // read directly.
  if (m_Constants[kConstAmbientLight] != -1 && source != nullptr &&
      (source->m_SourceFlags & kSourceLightmap) == 0 && instance->m_pLightState != nullptr) {
    if (material != nullptr && material->IsSelfLit()) {
      if (m_ConstantsSet == 1) {
        SetLightConstants(true, instance);
        m_ConstantsSet = 0;
      }
    } else if (m_ConstantsSet == 0) {
      SetLightConstants(false, instance);
      m_ConstantsSet = 1;
    }
  }

  if (m_Constants[kConstUvXform0] != -1) {
    const COrientation* transform =
        instance != nullptr && part >= 0 ? instance->GetSectionTextureTransform(section) : nullptr;
    // Identity leaves the coordinates as they are when the section has no transform. Two columns
    // suffice, one for u and one for v.
    const Matrix m = transform != nullptr ? ToMatrix(*transform) : Matrix::Identity();
    WriteTransposed(device, m_Constants[kConstUvXform0], m.m, 2);
  }

  // Only skinned keys have a palette; for the others, registers from 0 up belong to ordinary
  // constants and must not be overwritten with bones.
  if (m_PaletteSize == 0) return;
  const CSkinPaletteRecord* record = source != nullptr ? source->m_SkinPalette : nullptr;
  const Matrix identity = Matrix::Identity();
  if (record == nullptr) {
    WriteTransposed(device, 0, identity.m, 3);
    return;
  }
  const int32_t palette = record->GetPartPalette(section);
  // Neighbouring parts often share a sub-palette, and its joints are then already in the
  // registers.
  if (palette == m_CurrentPalette) return;
  m_CurrentPalette = palette;
  const std::vector<int32_t>* bones = palette >= 0 && static_cast<size_t>(palette) < record->m_Palettes.size()
                                          ? &record->m_Palettes[palette]
                                          : nullptr;
  // Bones past the shader's palette would land on other constants.
  const uint32_t count = std::min(record->m_BoneCount, m_PaletteSize);
  for (uint32_t k = 0; k < count; ++k) {
    // Slots past the end of the sub-palette, and bones without a joint transform, get the
    // identity, which leaves their vertices where they are.
    const int32_t bone = bones != nullptr && k < bones->size() ? (*bones)[k] : -1;
    const COrientation* joint =
        bone >= 0 && instance != nullptr ? instance->GetJointSkinningTransform(bone) : nullptr;
    const Matrix m = joint != nullptr ? ToMatrix(*joint) : identity;
    // The palette starts at register 0, where Link reserved its range, and each bone fills three
    // registers: slot 5 goes to 15, 16 and 17.
    WriteTransposed(device, static_cast<int32_t>(3 * k), m.m, 3);
  }
}
