/*
 * Gives the reflection code access to a renderer's custom cube textures by entry number, and finds
 * the reflection cube and refraction material of an environment. CubeMapStoreOf picks the store,
 * and CDeviceCubeMaps forwards its calls to the texture cache of the renderer it is bound to. The
 * environment lookups ask an installed source first and fall back to the environment itself.
 */
#include "render/device/CubeMapStore.h"

#include "render/device/CustomTextureEntry.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/RenderEnvironment.h"

namespace {

// Null for a missing renderer, a missing cache or a negative number. A non-null answer therefore
// proves that m_Renderer and its cache exist, and the callers use both without testing again.
CCustomTextureEntry* EntryOf(CD3DRasterizer* renderer, int32_t entry) {
  CFixedTextureCache* cache = renderer != nullptr ? renderer->GetCache() : nullptr;
  return cache != nullptr && entry >= 0 ? cache->GetCustom(static_cast<uint32_t>(entry)) : nullptr;
}

}  // namespace

bool CDeviceCubeMaps::SaveCustomTextureToChunk(int32_t entry, const CChunkFileRef& ref) {
  CCustomTextureEntry* custom = EntryOf(m_Renderer, entry);
  return custom != nullptr && m_Renderer->GetCache()->SaveTextureToChunk(custom, ref);
}

bool CDeviceCubeMaps::LoadCustomTextureFromChunk(int32_t entry, const CChunkFileRef& ref) {
  CCustomTextureEntry* custom = EntryOf(m_Renderer, entry);
  if (custom == nullptr) return false;
  // A default-pool entry gets its device texture when the slot table is
  // built; build it now so that the faces have somewhere to go.
  m_Renderer->GetCache()->GetCustomTexture(custom->m_Number);
  return m_Renderer->GetCache()->LoadTextureFromChunk(custom, ref);
}

void CDeviceCubeMaps::SaveCustomTexture(int32_t entry, const char* fileName) {
  if (CCustomTextureEntry* custom = EntryOf(m_Renderer, entry)) m_Renderer->GetCache()->SaveTexture(custom, fileName);
}

plat::gfx::BaseTexture* CDeviceCubeMaps::GetCustomDeviceTexture(int32_t entry) {
  CFixedTextureCache* cache = m_Renderer != nullptr ? m_Renderer->GetCache() : nullptr;
  return cache != nullptr && entry >= 0 ? cache->GetCustomTexture(static_cast<uint32_t>(entry)) : nullptr;
}

// A renderer that is itself a store wins over the device path. Otherwise the result is the
// caller's own adapter, so it lives only as long as that adapter, and a later call with another
// device renderer binds the same object anew. A null renderer passes through both casts and gives
// null.
CCubeMapStore* CubeMapStoreOf(CRasterizerInterface* renderer, CDeviceCubeMaps& adapter) {
  if (auto* own = dynamic_cast<CCubeMapStore*>(renderer)) return own;
  if (auto* device = dynamic_cast<CD3DRasterizer*>(renderer)) {
    adapter.Bind(device);
    return &adapter;
  }
  return nullptr;
}

plat::gfx::BaseTexture* ReflectionCubeOf(CRenderEnvironment* environment, int32_t slot) {
  if (environment == nullptr) return nullptr;
  // A source that answers null does not end the search; the environment's own cube is used then.
  if (const ReflectionCubeSource source = GetReflectionCubeSource())
    if (plat::gfx::BaseTexture* cube = source(environment, slot)) return cube;
  return environment->GetReflectionCube(slot);
}

CMaterial* RefractionMaterialOf(CRenderEnvironment* environment) {
  if (environment == nullptr) return nullptr;
  if (const RefractionMaterialSource source = GetRefractionMaterialSource())
    if (CMaterial* material = source(environment)) return material;
  return environment->GetRefractionMaterial();
}
