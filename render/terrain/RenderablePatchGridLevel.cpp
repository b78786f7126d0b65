// The level-facing part of the patch grid stand-in (see RenderablePatchGrid.h).

#include <algorithm>
#include <cmath>

#include "render/scene/LevelSceneStandIn.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {
// A grid of more patches than this on a side is not a terrain this program
// builds; a cache that claims one is damaged.
constexpr uint32_t kMaxPatchesPerSide = 1024;

bool Move(std::FILE* file, void* data, size_t size, bool writing) {
  return (writing ? std::fwrite(data, size, 1, file) : std::fread(data, size, 1, file)) == 1;
}
}  // namespace

CRenderableGridBO::CRenderableGridBO(CRenderablePatchGrid* grid) : m_Grid(grid) {
  m_Flags = 0x10100000;
  if (grid != nullptr) {
    m_Bounds = grid->GetBounds();
    grid->m_GridBO = this;
  }
}

CRenderableGridBO::~CRenderableGridBO() {
  if (m_Grid != nullptr && m_Grid->m_GridBO == this) m_Grid->m_GridBO = nullptr;
}

CRenderablePatchGrid::CRenderablePatchGrid(uint32_t sections, uint32_t hdSections, uint32_t facesPerSection,
                                           uint32_t vertsPerSection, uint32_t textureSize,
                                           uint32_t hdTextureSize)
    : CRenderablePatchGrid(C3DVector(0.0f, 0.0f, 0.0f), 1.0f, 0, 0) {
  const uint32_t settings[6] = {sections,        hdSections,  facesPerSection,
                                vertsPerSection, textureSize, hdTextureSize};
  std::copy(settings, settings + 6, m_SectionSettings);
}

void CRenderablePatchGrid::RebuildPatches(const C3DVector& origin, float patchSize, uint32_t patchesX,
                                          uint32_t patchesY) {
  m_Origin = origin;
  m_PatchSize = patchSize > 0.0f ? patchSize : 1.0f;
  m_PatchesX = patchesX;
  m_PatchesY = patchesY;
  m_Heights.assign(size_t(m_PatchesX + 1) * (m_PatchesY + 1), origin.z);
  m_Patches.clear();
  for (uint32_t r = 0; r < m_PatchesY; ++r) {
    for (uint32_t c = 0; c < m_PatchesX; ++c) {
      m_Patches.push_back(
          std::make_unique<CRenderablePatchSquare>(this, static_cast<uint32_t>(m_Patches.size()), c, r));
    }
  }
  UpdatePatchBounds();
}

void CRenderablePatchGrid::DecorationReaderDeleter::operator()(CTerrainDecorationReader* reader) const {
  delete reader;
}

bool CRenderablePatchGrid::LoadTextureSets(const char* groundInfo) {
  m_GroundInfo = groundInfo != nullptr ? groundInfo : "";
  return true;
}

void CRenderablePatchGrid::BuildPatchTree(const CShadedMesh* terrainMesh) {
  const CBox& box = GetShadedMeshData(terrainMesh).m_Bounds;
  float size = std::max(box.max.x - box.min.x, box.max.y - box.min.y);
  RebuildPatches(box.min, size, 1, 1);
  m_Lit = false;
}

void CRenderablePatchGrid::BuildPatchTreeFromLayers(const void*, const float dimensions[3],
                                                    int32_t patchSizeX, int32_t patchSizeY) {
  uint32_t px = static_cast<uint32_t>(std::clamp<int32_t>(patchSizeX, 1, kMaxPatchesPerSide));
  uint32_t py = static_cast<uint32_t>(std::clamp<int32_t>(patchSizeY, 1, kMaxPatchesPerSide));
  float size = dimensions[0] > 0.0f ? dimensions[0] / static_cast<float>(px) : 1.0f;
  RebuildPatches(C3DVector(0.0f, 0.0f, 0.0f), size, px, py);
  m_Lit = false;
}

void CRenderablePatchGrid::ApplyGroundTypeMap(const void*) {}

bool CRenderablePatchGrid::LoadCache(const char*, int32_t, int32_t, int32_t, int32_t) {
  return false;
}

void CRenderablePatchGrid::LoadDecorations(CTerrainDecorationReader* reader) {
  m_OwnedDecorationReader.reset(reader != nullptr ? reader : new CTerrainDecorationReader());
  m_DecorationReader = m_OwnedDecorationReader.get();
}

void CRenderablePatchGrid::SetDecorationFile(const char* foliageMap, const char* foliageIni) {
  m_FoliageMap = foliageMap != nullptr ? foliageMap : "";
  m_FoliageIni = foliageIni != nullptr ? foliageIni : "";
}

void CRenderablePatchGrid::DeletePatchTree() {
  RebuildPatches(C3DVector(0.0f, 0.0f, 0.0f), 1.0f, 0, 0);
}

void CRenderablePatchGrid::RelightPatches() {
  ++m_Relights;
  m_Lit = true;
}

void CRenderablePatchGrid::CreateShadowImposters(CLightList*) {}

void CRenderablePatchGrid::ModifyTerrain(CGroundDrawInterface* gdi, const CBox& box, bool, bool) {
  if (gdi == nullptr) return;
  if (std::find(m_LevelGDIs.begin(), m_LevelGDIs.end(), gdi) == m_LevelGDIs.end()) m_LevelGDIs.push_back(gdi);
  std::vector<CRenderablePatchSquare*> patches;
  GetPatchesInBox(box, patches, true);
  for (CRenderablePatchSquare* patch : patches) {
    patch->GetGDIs().push_back(gdi);
    patch->SetRedraw(true);
  }
}

void CRenderablePatchGrid::RemoveGroundDrawInterface(CGroundDrawInterface* gdi) {
  m_LevelGDIs.erase(std::remove(m_LevelGDIs.begin(), m_LevelGDIs.end(), gdi), m_LevelGDIs.end());
  for (auto& patch : m_Patches) {
    auto& list = patch->GetGDIs();
    auto end = std::remove(list.begin(), list.end(), gdi);
    if (end != list.end()) {
      list.erase(end, list.end());
      patch->SetRedraw(true);
    }
  }
}

// Stored form: origin (3 floats), patch size (float), patches x and y (u32
// each), then (x + 1) * (y + 1) corner heights.
bool CRenderablePatchGrid::SerializeTerrain(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  float header[4] = {m_Origin.x, m_Origin.y, m_Origin.z, m_PatchSize};
  uint32_t counts[2] = {m_PatchesX, m_PatchesY};
  if (!Move(file, header, sizeof(header), writing) || !Move(file, counts, sizeof(counts), writing))
    return false;
  if (writing) {
    return m_Heights.empty() || Move(file, m_Heights.data(), m_Heights.size() * sizeof(float), true);
  }
  if (counts[0] > kMaxPatchesPerSide || counts[1] > kMaxPatchesPerSide || !std::isfinite(header[3]) ||
      !(header[3] > 0.0f)) {
    return false;
  }
  // The heights must be present in full before anything is built from them.
  size_t wanted = size_t(counts[0] + 1) * (counts[1] + 1) * sizeof(float);
  long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return false;
  long end = std::ftell(file);
  if (end < here || static_cast<size_t>(end - here) < wanted || std::fseek(file, here, SEEK_SET) != 0)
    return false;
  std::vector<float> heights(wanted / sizeof(float));
  if (!Move(file, heights.data(), wanted, false)) return false;
  RebuildPatches(C3DVector(header[0], header[1], header[2]), header[3], counts[0], counts[1]);
  m_Heights.swap(heights);
  UpdatePatchBounds();
  return true;
}
