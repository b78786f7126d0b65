// The level-facing part of the patch grid stand-in (see RenderablePatchGrid.h).

#include <algorithm>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "render/device/Texture.h"
#include "render/scene/LevelSceneStandIn.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/HeightLayer.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {
// A grid of more patches than this on a side is not a terrain this program
// builds.
constexpr int32_t kMaxPatchesPerSide = 1024;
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

void CRenderablePatchGrid::DecorationReaderDeleter::operator()(CTerrainDecorationReader* reader) const {
  delete reader;
}

bool CRenderablePatchGrid::LoadTextureSets(const char* groundInfo) {
  m_GroundInfo = groundInfo != nullptr ? groundInfo : "";
  return true;
}

void CRenderablePatchGrid::BuildPatchTree(const CShadedMesh* terrainMesh) {
  // Terrain meshes carry their patches in the mesh file's patch block, which
  // this build cannot read yet: the grid stays without terrain.
  (void)terrainMesh;
  DebugPrintf("CRenderablePatchGrid: terrain meshes are not supported yet; no terrain built\n");
  m_Root.reset();
  AdoptTree();
  m_Lit = false;
}

void CRenderablePatchGrid::BuildPatchTreeFromLayers(const void* heightBitmap, const float dimensions[3],
                                                    int32_t patchSizeX, int32_t patchSizeY) {
  const int32_t columns = std::clamp<int32_t>(patchSizeX, 1, kMaxPatchesPerSide);
  const int32_t rows = std::clamp<int32_t>(patchSizeY, 1, kMaxPatchesPerSide);
  const auto* layer = static_cast<const CTexture*>(heightBitmap);
  std::vector<float> heights(size_t(columns + 1) * size_t(rows + 1));
  std::vector<float> normals(heights.size() * 3);
  const float du = 1.0f / float(columns), dv = 1.0f / float(rows);
  for (int32_t j = 0; j <= rows; ++j)
    for (int32_t i = 0; i <= columns; ++i) {
      const size_t k = size_t(j) * size_t(columns + 1) + size_t(i);
      C3DVector normal;
      SampleHeightAndNormal(layer, float(i) * du, float(j) * dv, du, dv, dimensions, heights[k], normal);
      normals[3 * k] = normal.x;
      normals[3 * k + 1] = normal.y;
      normals[3 * k + 2] = normal.z;
    }
  const float spacing[2] = {dimensions[0] / float(columns), dimensions[1] / float(rows)};
  BuildFromLattice(heights, normals, columns, rows, C3DVector(0.0f, 0.0f, 0.0f), spacing);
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
  if (m_DecorationReader != nullptr) {
    m_DecorationReader->ClearEntries();
    m_DecorationReader->Read(m_FoliageIni.c_str(), m_FoliageMap.c_str());
  }
}

void CRenderablePatchGrid::DeletePatchTree() {
  m_Root.reset();
  AdoptTree();
  m_PatchesX = m_PatchesY = 0;
  m_Bounds = CBox();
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
    // A drawer whose box only touches a patch's border draws nothing there.
    const CBox& b = patch->GetBounds();
    if (!(box.max.x > b.min.x && box.min.x < b.max.x && box.max.y > b.min.y && box.min.y < b.max.y)) continue;
    patch->GetGDIs().push_back(gdi);
    patch->SetRedraw(true);
  }
}

void CRenderablePatchGrid::RemoveGroundDrawInterface(CGroundDrawInterface* gdi) {
  m_LevelGDIs.erase(std::remove(m_LevelGDIs.begin(), m_LevelGDIs.end(), gdi), m_LevelGDIs.end());
  for (CRenderablePatchSquare* patch : m_PatchList) {
    auto& list = patch->GetGDIs();
    auto end = std::remove(list.begin(), list.end(), gdi);
    if (end != list.end()) {
      list.erase(end, list.end());
      patch->SetRedraw(true);
    }
  }
}

// The grid's part of the ground cache: version 1, the saveable byte (0x80:
// no reference word), 1 when a tree follows, the tree, the lit byte.
bool CRenderablePatchGrid::SerializeTerrain(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  uint8_t version = 1, saveable = 0x80, hasTree = m_Root ? 1 : 0, lit = m_Lit ? 1 : 0;
  if (writing) {
    if (!PatchFileMove(file, &version, 1, true) || !PatchFileMove(file, &saveable, 1, true) ||
        !PatchFileMove(file, &hasTree, 1, true))
      return false;
    if (m_Root && !m_Root->Serialize(file, true)) return false;
    return PatchFileMove(file, &lit, 1, true);
  }
  bool ok =
      PatchFileMove(file, &version, 1, false) && version <= 1 && PatchFileMove(file, &saveable, 1, false);
  if (ok && saveable == 0) {
    uint32_t reference = 0;
    ok = PatchFileMove(file, &reference, 4, false);
  } else if (ok && saveable != 0x80) {
    ok = false;
  }
  ok = ok && PatchFileMove(file, &hasTree, 1, false) && hasTree <= 1;
  if (ok && hasTree == 1) {
    NewRoot();
    ok = m_Root->Serialize(file, false);
  } else if (ok) {
    m_Root.reset();
  }
  lit = 0;
  if (ok && version >= 1) ok = PatchFileMove(file, &lit, 1, false) && lit <= 1;
  if (!ok) {
    DeletePatchTree();
    return false;
  }
  m_Lit = lit != 0;
  AdoptTree();
  return true;
}
