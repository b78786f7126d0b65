// A mesh instance's side of baked lightmaps: the provider it loads them
// through, the lookups the renderer makes, and the move of the light into
// vertex colours for machines that draw without shadow maps.

#include <cstring>

#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/scene/LightList.h"
#include "render/scene/LightmapRelight.h"
#include "render/scene/MeshInstance.h"

namespace {
std::string g_PendingLightmapFolder;
bool g_HasPendingLightmapFolder = false;
}  // namespace

void SetPendingLightmapFolder(const char* folder) {
  g_HasPendingLightmapFolder = folder != nullptr;
  g_PendingLightmapFolder = folder != nullptr ? folder : "";
}

const char* GetPendingLightmapFolder() {
  return g_HasPendingLightmapFolder ? g_PendingLightmapFolder.c_str() : nullptr;
}

void UpdateLightmaps(CMeshInstance* instance, bool recursive) {
  if (instance == nullptr) return;
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  if (mesh != nullptr && (mesh->m_SourceFlags & (kSourceLightmap | kSourceVertexColour)) == 0) {
    if (mesh->GetLightmapSet() != nullptr) {
      CLightList* lights = GetWorldLightList();
      const TriangleLightmapRelighter relight = GetTriangleLightmapRelighter();
      if (relight != nullptr && lights != nullptr)
        for (uint32_t t = 0; t < mesh->m_FaceCount; ++t) relight(instance, t, lights, 1);
    } else {
      instance->ResetLighting(false);
    }
  }
  if (!recursive) return;
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached)
    if (entry.m_pInstance != nullptr) UpdateLightmaps(entry.m_pInstance, true);
}

void ReleaseInstanceLightmaps(CMeshInstance* instance) {
  if (instance == nullptr || instance->m_Lightmaps.empty()) return;
  if (CMeshLightmapProvider* provider = GetMeshLightmapProvider()) provider->ReleaseInstance(instance);
}

CTexture* CMeshInstance::GetTriangleLightmap(uint32_t face) const {
  const CMeshDataLayer* set = m_pSourceMesh != nullptr ? m_pSourceMesh->GetLightmapSet() : nullptr;
  if (set == nullptr || face >= set->m_Faces.size()) return nullptr;
  const std::vector<CTexture*>& maps = m_pRoot != nullptr ? m_pRoot->m_Lightmaps : m_Lightmaps;
  const uint32_t index = set->m_Faces[face].m_Key;
  return index < maps.size() ? maps[index] : nullptr;
}

CTexture* CMeshInstance::GetSectionLightmap(uint32_t section) const {
  if (m_pSourceMesh == nullptr || !m_pSourceMesh->m_SectionTable) return nullptr;
  const CVertexSectionTable& table = *m_pSourceMesh->m_SectionTable;
  if (section >= table.GetSectionCount()) return nullptr;
  // The optimiser keeps faces of one lightmap in one section.
  return GetTriangleLightmap(table.m_FirstFaces[section]);
}

void CMeshInstance::TransferLightmapsToVertexColors() {
  CShadedMesh* mesh = m_pSourceMesh;
  if (mesh == nullptr) return;
  // From now on the mesh's colours are its light; it no longer samples
  // lightmaps (whose coordinate set is about to go).
  mesh->m_SourceFlags = (mesh->m_SourceFlags | kSourceVertexColour) & ~kSourceLightmap;
  const CMeshDataLayer* set = mesh->GetLightmapSet();
  if (set == nullptr || set->m_ElementSize < 8) return;
  // The faces' colours change in place: records made from now on start
  // from the new ones.
  mesh->m_ColourDefaults.reset();
  const uint32_t faces = uint32_t(std::min(mesh->m_Faces.size(), set->m_Faces.size()));
  for (uint32_t f = 0; f < faces; ++f) {
    CTexture* map = GetTriangleLightmap(f);
    if (map == nullptr) continue;
    for (uint32_t c = 0; c < 3; ++c) {
      const size_t at = size_t(set->m_Faces[f].m_Elements[c]) * set->m_ElementSize;
      if (at + 8 > set->m_Data.size()) continue;
      float uv[2];
      std::memcpy(uv, set->m_Data.data() + at, 8);
      uint32_t light = 0xFFFFFFFFu;
      map->SamplePixel(light, uv[0], uv[1]);
      // The corner's own colour (white on a textured mesh) takes the light;
      // its alpha stays.
      uint32_t& corner = mesh->m_Faces[f].m_Corners[c].m_Colour;
      uint32_t colour = corner & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t lit = ((corner >> shift) & 0xFFu) * ((light >> shift) & 0xFFu) / 255u;
        colour |= lit << shift;
      }
      corner = colour;
      if (m_pVertexColours != nullptr) {
        const size_t slot = size_t(f) * 3 + c;
        if (slot < m_pVertexColours->m_CornerColours.size())
          m_pVertexColours->m_CornerColours.Edit()[slot] = colour;
      }
    }
  }
}
