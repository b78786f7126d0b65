/*
 * Owns the shaders and picks one for a list of sources drawn together. The sources' needs are
 * merged into one key, which leads either to a fixed shader or to a dynamic one that is found by
 * its packed key or made on first demand. Fixed shaders must fill the first places of the list,
 * because they are looked up by position, so CreateShaders has to run before any shader is chosen.
 */
#include "render/device/ShaderManager.h"

#include <algorithm>

#include "core/diag/DebugLog.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/DynamicShader.h"
#include "render/device/Material.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/RenderEnvironment.h"
#include "render/device/RenderableSource.h"
#include "render/device/SimpleLineShader.h"
#include "render/device/SourceVertexShader.h"
#include "render/device/TLShader.h"

namespace {

// The fixed shaders take the identities below this; later ones search.
constexpr int32_t kFixedShaderCount = 6;

// Mesh names live above the renderer; the warning names no source.
const char* SourceName(const std::vector<CRenderableSource*>&) {
  return "Unknown";
}

}  // namespace

CShaderManager::~CShaderManager() {
  ReleaseShaders();
}

// The order is part of the lookup: ChooseShader asks for positions 3, 4 and 5 by number, so a
// shader inserted or moved here changes what those numbers mean.
void CShaderManager::CreateFixedShaders() {
  m_Shaders.push_back(std::make_unique<CTLShader>());
  m_Shaders.push_back(std::make_unique<CTL_LightMapShader>());
  m_Shaders.push_back(std::make_unique<CSimpleLineShader>());
  m_Shaders.push_back(std::make_unique<CSourceVertexShader>());
  m_Shaders.push_back(std::make_unique<CSourceVertexShaderVC>());
  m_Shaders.push_back(std::make_unique<CSourceVertexShaderLightmaps>());
}

// The renderer is set first because shaders reach the device through it. The list is filled only
// once; a later call creates the device objects again for all shaders in it, including dynamic
// ones added since.
void CShaderManager::CreateShaders(CRasterizerInterface* renderer) {
  SetRasterizer(renderer);
  if (m_Shaders.empty()) CreateFixedShaders();
  for (const auto& shader : m_Shaders) shader->Create();
  ++m_CreateCount;
}

// The shader objects stay in the list, so identities and pointers survive until the manager is
// destroyed and CreateShaders can bring the device objects back.
void CShaderManager::ReleaseShaders() {
  for (const auto& shader : m_Shaders) shader->Release();
  ++m_ReleaseCount;
}

CShaderInterface* CShaderManager::GetShader(int32_t id) const {
  if (id < 0) return nullptr;
  if (id < kFixedShaderCount)
    return static_cast<size_t>(id) < m_Shaders.size() ? m_Shaders[static_cast<size_t>(id)].get() : nullptr;
  for (size_t i = kFixedShaderCount; i < m_Shaders.size(); ++i)
    if (m_Shaders[i]->GetId() == id) return m_Shaders[i].get();
  return nullptr;
}

// One shader must serve the whole list, so bone counts merge by maximum and the other needs by
// "any source has it". Pass a fresh key, as ChooseShader does: the lightmap and vertex colour
// fields are written only when a source has one of those flags.
void CShaderManager::BuildShaderKey(ShaderKey& key, const std::vector<CRenderableSource*>& sources) const {
  key.m_BonesPerVertex = 0;
  key.m_SpaceWarp = 0;
  key.m_Refraction = 0;
  key.m_TextureTransform = 0;
  uint32_t flags = 0;
  bool reflective = false;
  for (const CRenderableSource* source : sources) {
    for (uint32_t n = 0; n < source->GetTextureCount(); ++n) {
      const CMaterial* material = source->GetMaterial(n);
      if (material == nullptr) continue;
      if (material->m_TextureTransform != nullptr) key.m_TextureTransform = 1;
      if (material->IsReflective()) reflective = true;
    }
    if (source->m_SkinPalette != nullptr)
      key.m_BonesPerVertex = std::max(key.m_BonesPerVertex, source->m_SkinPalette->m_MaxBonesPerVertex);
    if (source->m_SpaceWarp != nullptr) key.m_SpaceWarp = 1;
    flags |= source->m_SourceFlags;
  }
  CD3DRasterizer* renderer = GetD3DRasterizer();
  const CRenderEnvironment* environment = renderer != nullptr ? renderer->GetEnvironment() : nullptr;
  const CFogState* fog = environment != nullptr ? environment->GetActiveFog() : nullptr;
  // Mode 2 needs an active fog whose constant flag is 0; having no renderer, environment or fog
  // gives mode 1.
  key.m_FogMode = fog != nullptr && fog->m_ConstantFog == 0 ? 2 : 1;
  bool lit = true;
  // One such source turns off lights and refraction for the whole list. Only the local flags are
  // changed, and this must come before the refraction field is derived from them.
  if ((flags & (kSourceLightmap | kSourceVertexColour)) != 0) {
    lit = false;
    flags &= ~kSourceRefraction;
    key.m_Lightmap = (flags & kSourceLightmap) != 0 ? 1 : 0;
    key.m_VertexColour = (flags & kSourceVertexColour) != 0 ? 1 : 0;
    if (key.m_Lightmap != 0 && renderer != nullptr && renderer->GetDeviceWrapper() != nullptr &&
        renderer->GetDeviceWrapper()->GetCaps().maxSimultaneousTextures < 3) {
      reflective = false;
    }
  }
  key.m_BasisVectors = 0;
  key.m_EnvironmentReflection =
      reflective && renderer != nullptr && renderer->SupportsEnvironmentMaps() ? 1 : 0;
  const bool reflections = environment != nullptr && environment->HasReflectionManager();
  key.m_Refraction = reflections && (flags & kSourceRefraction) != 0 ? 1 : 0;
  // Rounds the count up to 0, 2 or 4, the values the packed key expects: sources with 1 and 3
  // bones merge to 3 and become 4.
  if (key.m_BonesPerVertex > 4) {
    DebugPrintf("Warning! Vertex Shader capping %d bones to 4 bones max per vertex: %s\n",
                static_cast<int>(key.m_BonesPerVertex), SourceName(sources));
    key.m_BonesPerVertex = 4;
  } else if (key.m_BonesPerVertex == 3) {
    key.m_BonesPerVertex = 4;
  } else if (key.m_BonesPerVertex == 1) {
    key.m_BonesPerVertex = 2;
  }
  // The two counts must stay equal. Four bones spill into the point light bits, so 2 + 2 lights
  // with 4 bones pack like 3 point lights, 2 directional ones and no bones; only the unequal pair
  // keeps that value free.
  key.m_PointLights = key.m_DirectionalLights = lit ? (key.m_Refraction != 0 ? 1 : 2) : 0;
  // After the rounding this covers every skinned list.
  if (key.m_BonesPerVertex > 1) key.m_EnvironmentReflection = 0;
}

CShaderInterface* CShaderManager::ChooseShader(const std::vector<CRenderableSource*>& sources) {
  ShaderKey key;
  BuildShaderKey(key, sources);
  CD3DRasterizer* renderer = GetD3DRasterizer();
  const bool vertexShaders = renderer != nullptr && renderer->HasVertexShaders();
  // Reflection alone never asks for a dynamic shader. Without vertex shaders, space warp and
  // refraction do not either, and such a list falls through to the fixed ones.
  const bool dynamic = vertexShaders ? key.m_SpaceWarp != 0 || key.m_Refraction != 0 ||
                                           key.m_TextureTransform != 0 || key.m_BonesPerVertex != 0
                                     : key.m_TextureTransform != 0 || key.m_BonesPerVertex != 0;
  if (dynamic) return GetDynamicShader(key, sources);
  // The lightmap is tested first, so it wins when the list has both flags.
  if (key.m_Lightmap != 0) return GetShader(5);
  if (key.m_VertexColour != 0) return GetShader(4);
  return GetShader(3);
}

CShaderInterface* CShaderManager::GetDynamicShader(const ShaderKey& key,
                                                   const std::vector<CRenderableSource*>& sources) {
  // Two bones, 2 + 2 lights and fog mode 1 pack to 1024 + 64 + 8 + 2 = 1098, giving identity 1104.
  const int32_t id = static_cast<int32_t>(PackShaderKey(key) + kFirstDynamicShaderId);
  CShaderInterface* shader = GetShader(id);
  if (shader == nullptr) {
    auto made = std::make_unique<CDynamicShader>(key);
    made->Create();
    // A shader that could not be made is not stored, so the next request for the same key tries
    // again.
    if (made->m_Usable == 0) return nullptr;
    shader = made.get();
    m_Shaders.push_back(std::move(made));
  }
  // The cast relies on places from 6 on holding dynamic shaders only, as this is where they are
  // added.
  const uint32_t paletteSize = static_cast<CDynamicShader*>(shader)->GetPaletteSize();
  for (CRenderableSource* source : sources) {
    if (source->m_SkinPalette == nullptr) continue;
    // Too many bones only produces a warning; the palettes are still built to the shader's size.
    // This runs on every call, since a reused shader may meet new sources.
    if (source->m_SkinPalette->m_BoneCount > paletteSize) {
      DebugPrintf(
          "Incompatable Palette Sizes! Mesh uses %d and shader uses %d. Re-export the mesh to reduce its "
          "size!\n",
          static_cast<int>(source->m_SkinPalette->m_BoneCount), static_cast<int>(paletteSize));
    }
    source->BuildBonePalettes(paletteSize);
  }
  return shader;
}
