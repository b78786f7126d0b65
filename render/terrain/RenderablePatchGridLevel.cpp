// The level-facing part of the patch grid stand-in (see RenderablePatchGrid.h).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/math/RayInfo.h"
#include "platform/debug/Debug.h"
#include "render/device/Texture.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/HeightLayer.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "render/terrain/TerrainDecorationRecords.h"

namespace {
// A grid of more patches than this on a side is not a terrain this program
// builds.
constexpr int32_t kMaxPatchesPerSide = 1024;
// Far beyond any level, and small enough that squared distances stay finite.
constexpr float kMaxTerrainExtent = 1e9f;
// Every section's vertices must be reachable by a u16 face index.
constexpr uint64_t kMaxSectionVertices = 65536;
// A query flag that asks the terrain for its coarsest surface.
constexpr uint32_t kQueryCoarseTerrain = 0x2;
}  // namespace

CRenderableGridBO::CRenderableGridBO(CRenderablePatchGrid* grid) : m_Grid(grid) {
  // Not renderable as an object; flag 0x400 puts the hills among what the
  // ground-shadow and projection queries find.
  SetFlags(false, false, true, false, false);
  m_Flags |= 0x10100000;
  if (grid != nullptr) {
    m_Bounds = grid->GetBounds();
    grid->m_GridBO = this;
  }
}

CRenderableGridBO::~CRenderableGridBO() {
  if (m_Grid != nullptr && m_Grid->m_GridBO == this) m_Grid->m_GridBO = nullptr;
}

bool CRenderableGridBO::Intersect(GenericIntersection& query) {
  if (query.kind != GenericIntersection::kRay || m_Grid == nullptr || m_Grid->GetRoot() == nullptr) return false;
  auto& ray = static_cast<RayInfo&>(query);
  RayInfo cast = ray;
  CPatchSquare* patch = nullptr;
  const int32_t level = (query.flags & kQueryCoarseTerrain) != 0 ? 0 : m_QueryValue;
  if (!m_Grid->GetRoot()->RayCast(cast, &patch, true, level) || !(cast.hit.t < ray.hit.t)) return false;
  ray.hit = cast.hit;
  return true;
}

CRenderablePatchGrid::CRenderablePatchGrid(uint32_t sections, uint32_t hdSections, uint32_t facesPerSection,
                                           uint32_t vertsPerSection, uint32_t textureSize,
                                           uint32_t hdTextureSize)
    : CRenderablePatchGrid(C3DVector(0.0f, 0.0f, 0.0f), 1.0f, 0, 0) {
  const uint32_t settings[6] = {sections,        hdSections,  facesPerSection,
                                vertsPerSection, textureSize, hdTextureSize};
  std::copy(settings, settings + 6, m_SectionSettings);
  // Face indexes are 16 bits wide across all sections of the shared buffer.
  if (vertsPerSection > 0 && uint64_t(sections) * vertsPerSection > kMaxSectionVertices) {
    const uint32_t kept = uint32_t(kMaxSectionVertices / vertsPerSection);
    DebugPrintf("CRenderablePatchGrid: %u sections of %u vertices pass 16-bit indexes; using %u sections.\n",
                sections, vertsPerSection, kept);
    sections = kept;
  }
  m_HDSectionCount = hdSections;
  m_FacesPerSection = facesPerSection;
  m_VertsPerSection = vertsPerSection;
  m_Sections.resize(sections);
  for (uint32_t i = 0; i < sections; ++i) {
    CPatchSectionRecord& section = m_Sections[i];
    section.m_TextureSize = i < hdSections ? hdTextureSize : textureSize;
    section.m_Faces.resize(facesPerSection);
    section.m_Vertices.resize(vertsPerSection);
  }
  m_Bounds = GroundExtent();
  FinishBuild();
}

void CRenderablePatchGrid::DecorationReaderDeleter::operator()(CTerrainDecorationReader* reader) const {
  delete reader;
}

namespace {

// Seconds since the previous mark, for the build's timing lines.
class StepTimer {
 public:
  double Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - m_Last).count();
    m_Last = now;
    return seconds;
  }

 private:
  std::chrono::steady_clock::time_point m_Last = std::chrono::steady_clock::now();
};

}  // namespace

void CRenderablePatchGrid::BuildPatchTree(const CShadedMesh* terrainMesh) {
  const CPatchLodData* data = terrainMesh != nullptr ? terrainMesh->m_PatchData.get() : nullptr;
  if (data == nullptr || data->m_ControlPoints.empty() || data->m_Patches.empty()) return;
  StepTimer timer;
  NewRoot();
  CPatchNode& root = *m_Root;
  CBox box;
  bool first = true;
  for (const PatchLodControlPoint& p : data->m_ControlPoints) {
    const C3DVector at(p.m_Position[0], p.m_Position[1], p.m_Position[2]);
    if (first)
      box = CBox(at, at);
    else
      box.ExtendToPoint(at);
    first = false;
  }
  root.m_Box = box;
  DebugPrintf("Computing initial bounds: %f\n", timer.Lap());

  // A patch whose 4 x 4 points reach past the point table cannot be a leaf;
  // it is left out rather than read outside the mesh.
  std::vector<const PatchRecord*> records;
  records.reserve(data->m_Patches.size());
  for (const PatchRecord& record : data->m_Patches) {
    if (data->GetControlRow(record, 3, 3) == nullptr) {
      DebugPrintf("CRenderablePatchGrid: patch beyond the mesh's control points skipped.\n");
      continue;
    }
    records.push_back(&record);
  }
  bool unmapped = false;
  // Each leaf is filled as it is made, and its corners noted for the
  // stitching: a terrain's leaves spread over megabytes, and a pass of its
  // own would fetch each again. The list keeps its room per thread.
  static thread_local std::vector<CPatchNode::MadeLeaf> made;
  made.clear();
  root.CreateLeaves(int32_t(records.size()), [&](int32_t k, CPatchSquare* fresh) {
    auto* leaf = static_cast<CRenderablePatchSquare*>(fresh);
    const PatchRecord& record = *records[size_t(k)];
    // The mesh's rows run the other way along u from the leaves' own.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        const PatchLodControlPoint& from = *data->GetControlRow(record, 3 - c, r);
        PatchControlPoint& to = leaf->Point(c, r);
        to.x = from.m_Position[0];
        to.y = from.m_Position[1];
        to.z = from.m_Position[2];
        to.s = from.m_U;
        to.t = from.m_V;
      }
    leaf->RecomputeBounds();
    leaf->SetGroundType(GroundTypeOfPatch(*terrainMesh, *data, record, unmapped), false);
    made.push_back(CPatchNode::MadeLeaf::Of(leaf));
  });
  // Once per build: a terrain without materials has thousands of patches.
  if (unmapped) plat::debug::OutputDebugString("Unmapped patches found.\n");
  DebugPrintf("Initializing leaf data: %f\n", timer.Lap());
  root.BuildFromLeaves(nullptr, root.GetNumLeafs());
  DebugPrintf("Building initial tree from leafs: %f\n", timer.Lap());
  // The leaves' boxes are current: only the nodes' are made.
  root.UpdateBounds(true, false);
  DebugPrintf("Recomputing bounds 1: %f\n", timer.Lap());
  // The balanced rebuild smooths the patch edges as it finishes each leaf.
  LinkAndBalance(true, made, [&timer] { DebugPrintf("Fixing leaf connectivity: %f\n", timer.Lap()); });
  DebugPrintf("Rebuilding as balanced tree: %f\n", timer.Lap());
  AdoptTree();
  m_Lit = false;
}

int32_t CRenderablePatchGrid::GroundTypeOfPatch(const CShadedMesh& mesh, const CPatchLodData& data,
                                                const PatchRecord& record, bool& unmapped) const {
  const CTexture* texture = nullptr;
  if (record.m_Material >= 0 && size_t(record.m_Material) < data.m_Materials.size())
    texture = mesh.GetTexture(data.m_Materials[size_t(record.m_Material)].m_Materials[0]);
  if (texture == nullptr) {
    unmapped = true;
    return 0;
  }
  // The texture's top byte names the material its ground is made of.
  const int32_t material = int32_t(texture->GetFlags() >> 24);
  for (size_t n = 0; n < m_GroundTypes.size(); ++n)
    if (m_GroundTypes[n]->materialType == material) return int32_t(n);
  return 0;
}

int64_t CRenderablePatchGrid::CountLayerPatches(int32_t patchSizeX, int32_t patchSizeY) {
  return int64_t(std::clamp<int32_t>(patchSizeX, 1, kMaxPatchesPerSide)) *
         int64_t(std::clamp<int32_t>(patchSizeY, 1, kMaxPatchesPerSide));
}

void CRenderablePatchGrid::BuildPatchTreeFromLayers(const void* heightBitmap, const float dimensions[3],
                                                    int32_t patchSizeX, int32_t patchSizeY) {
  const int32_t columns = std::clamp<int32_t>(patchSizeX, 1, kMaxPatchesPerSide);
  const int32_t rows = std::clamp<int32_t>(patchSizeY, 1, kMaxPatchesPerSide);
  if (CountLayerPatches(columns, rows) > CPatchNode::kMaxLeaves) {
    DebugPrintf(
        "CRenderablePatchGrid: %d x %d patches are more than a terrain holds (%d); no terrain built.\n",
        columns, rows, CPatchNode::kMaxLeaves);
    DeletePatchTree();
    return;
  }
  // The stitching finds neighbours by distance: a ground with no extent,
  // or one whose coordinates overflow, puts every patch beside every other
  // and the build would not finish.
  const auto usable = [](float value, bool positive) {
    return std::isfinite(value) && std::fabs(value) <= kMaxTerrainExtent && (!positive || value > 0.0f);
  };
  if (!usable(dimensions[0], true) || !usable(dimensions[1], true) || !usable(dimensions[2], false)) {
    DebugPrintf("CRenderablePatchGrid: terrain dimensions %g, %g, %g are not usable; no terrain built.\n",
                double(dimensions[0]), double(dimensions[1]), double(dimensions[2]));
    DeletePatchTree();
    return;
  }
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

void CRenderablePatchGrid::AddGroundType(std::unique_ptr<CGroundType> type) {
  if (type) m_GroundTypes.push_back(std::move(type));
}

void CRenderablePatchGrid::LoadDecorations(std::unique_ptr<CTerrainDecorationReader> reader) {
  if (reader == nullptr) reader = std::make_unique<CTerrainDecorationReader>();
  m_OwnedDecorationReader.reset(reader.release());
  m_DecorationReader = m_OwnedDecorationReader.get();
}

void CRenderablePatchGrid::SetDecorationFile(const char* foliageMap, const char* foliageIni) {
  m_Files.m_FoliageMap = foliageMap != nullptr ? foliageMap : "";
  m_Files.m_FoliageIni = foliageIni != nullptr ? foliageIni : "";
  if (m_DecorationReader != nullptr) {
    m_DecorationReader->ClearEntries();
    m_DecorationReader->Read(m_Files.m_FoliageIni.c_str(), m_Files.m_FoliageMap.c_str());
    if (m_Root) {
      const std::vector<CPatchSquare*>& leaves = m_Root->GetLeafTable();
      std::vector<CRenderablePatchSquare*> patches;
      patches.reserve(leaves.size());
      for (CPatchSquare* leaf : leaves) patches.push_back(static_cast<CRenderablePatchSquare*>(leaf));
      PlaceDecorations(patches.data(), uint32_t(patches.size()), nullptr, 0);
    }
  }
}

void CRenderablePatchGrid::DeletePatchTree() {
  ReleaseDecorations();
  ClearSections();
  m_Root.reset();
  AdoptTree();
  m_PatchesX = m_PatchesY = 0;
  m_Bounds = CBox();
}

// The grid's part of the ground cache: version 1, the saveable byte (0x80:
// no reference word), 1 when a tree follows, the tree, the lit byte.
bool CRenderablePatchGrid::SerializeTerrain(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  if (writing) {
    // Written on in pieces as the records are made.
    std::vector<uint8_t> bytes;
    CPatchStream stream(bytes, file);
    // A record that failed is not finished in the file.
    return SerializeTerrain(stream) && stream.Flush();
  }
  // The rest of the file is read whole: the records are parsed from memory.
  const long start = std::ftell(file);
  size_t room = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    if (start >= 0 && end > start) room = size_t(end - start);
    if (start < 0 || std::fseek(file, start, SEEK_SET) != 0) return false;
  }
  // The known length in one read, into room that is not cleared first (the
  // read fills it); a stream that cannot tell its length (or grew
  // meanwhile) is read on in blocks to its end.
  std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(room);
  size_t size = room != 0 ? std::fread(bytes.get(), 1, room, file) : 0;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof(block), file)) > 0) {
    if (size + got > room) {
      room = std::max(size + got, room * 2);
      std::unique_ptr<uint8_t[]> grown = std::make_unique_for_overwrite<uint8_t[]>(room);
      if (size != 0) std::memcpy(grown.get(), bytes.get(), size);
      bytes = std::move(grown);
    }
    std::memcpy(bytes.get() + size, block, got);
    size += got;
  }
  CPatchStream stream(bytes.get(), size);
  const bool ok = SerializeTerrain(stream);
  // The file is left just past the record, as a record-by-record read would.
  if (start >= 0) std::fseek(file, start + long(stream.In().Position()), SEEK_SET);
  return ok;
}

bool CRenderablePatchGrid::SerializeTerrain(CPatchStream& stream) {
  const bool writing = stream.Writing();
  uint8_t version = 1, saveable = 0x80, hasTree = m_Root ? 1 : 0, lit = m_Lit ? 1 : 0;
  // A reader is always given one before it reads, so a cache must always
  // be written with one.
  if (m_DecorationReader == nullptr) LoadDecorations(nullptr);
  if (writing) {
    std::vector<uint8_t> reader;
    m_DecorationReader->Serialize(reader);
    if (!PatchFileMove(stream, &version, 1, true) || !PatchFileMove(stream, &saveable, 1, true) ||
        !PatchFileMove(stream, reader.data(), reader.size(), true) ||
        !PatchFileMove(stream, &hasTree, 1, true))
      return false;
    if (m_Root && !m_Root->Serialize(stream, true)) return false;
    return PatchFileMove(stream, &lit, 1, true);
  }
  bool ok =
      PatchFileMove(stream, &version, 1, false) && version <= 1 && PatchFileMove(stream, &saveable, 1, false);
  if (ok && saveable == 0) {
    uint32_t reference = 0;
    ok = PatchFileMove(stream, &reference, 4, false);
  } else if (ok && saveable != 0x80) {
    ok = false;
  }
  // The reader's record is read from the stream.
  ok = ok && m_DecorationReader->Deserialize(stream.In()) && stream.In().Ok();
  ok = ok && PatchFileMove(stream, &hasTree, 1, false) && hasTree <= 1;
  if (ok && hasTree == 1) {
    NewRoot();
    // The leaves' places for the cell layout are noted as they are read.
    m_LeafPlaces.clear();
    m_PlacesNoted = true;
    m_ReadStrayGroundType = false;
    ok = m_Root->Serialize(stream, false);
  } else if (ok) {
    m_Root.reset();
  }
  lit = 0;
  if (ok && version >= 1) ok = PatchFileMove(stream, &lit, 1, false) && lit <= 1;
  if (!ok) {
    DeletePatchTree();
    return false;
  }
  m_Lit = lit != 0;
  AdoptTree();
  // A patch's ground type indexes the loaded ground types (and the path
  // grid's table of them, which a level without texture sets fills alone);
  // the read noted whether any patch has one out of range.
  if (m_ReadStrayGroundType) {
    const size_t types = std::max(m_GroundTypes.size(), m_GroundTypeTable.size());
    for (CRenderablePatchSquare* patch : m_PatchList) {
      const int32_t type = patch->GetGroundType();
      if (type == 0 || (type > 0 && size_t(type) < types)) continue;
      DebugPrintf("CRenderablePatchGrid: patch %u has ground type %d of %zu; using 0.\n",
                  unsigned(patch->GetIndex()), int(type), types);
      patch->SetGroundType(0, false);
    }
  }
  return true;
}
