#include "render/terrain/RenderablePatchGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/device/Texture.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderableGridBO.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "render/terrain/TerrainDecorationRecords.h"

namespace {
// A stored decoration: 11 bytes at the least (no instance); its lighting
// makes its length open.
constexpr uint32_t kMinDecorationBytes = 11;
constexpr uint32_t kMaxDecorationsPerPatch = 65536;
}  // namespace

CRenderablePatchSquare::CRenderablePatchSquare() = default;

bool CRenderablePatchSquare::Serialize(CPatchStream& stream, bool writing) {
  uint8_t version = 1;
  if (!PatchFileMove(stream, &version, 1, writing) || version >= 2) return false;
  if (!SerializeLeaf(stream, writing)) return false;
  bytefields::Cursor& in = stream.In();
  if (!writing && version == 1 && in.Has(12 + sizeof(m_LightColours)) &&
      bytefields::U32(in.Here() + 8) == 0 && m_Decorations.empty()) {
    // A patch without plants (as most are) in one step: thousands are read
    // in a row, and each move of the cursor waits for the one before. Its
    // box is its points', which the leaf's read has made.
    const uint8_t* p = in.Here();
    m_FootprintMarks = bytefields::I32(p);
    m_GroundType = bytefields::I32(p + 4);
    std::memcpy(m_LightColours, p + 12, sizeof(m_LightColours));
    m_BoxIsGround = true;
    return in.Skip(12 + sizeof(m_LightColours));
  }
  uint32_t groundType = uint32_t(m_GroundType);
  // Only the used slots are stored.
  if (writing) CompactDecorations();
  uint32_t decorations = uint32_t(m_Decorations.size());
  if (!PatchFileMove(stream, &m_FootprintMarks, 4, writing) ||
      !PatchFileMove(stream, &groundType, 4, writing) || !PatchFileMove(stream, &decorations, 4, writing))
    return false;
  if (writing) {
    std::vector<uint8_t> bytes;
    for (CTerrainDecoration& d : m_Decorations) d.Serialize(bytes);
    if (!bytes.empty() && !PatchFileMove(stream, bytes.data(), bytes.size(), true)) return false;
  } else if (decorations == 0 && m_Decorations.empty()) {
    // A bare patch (as most are) has nothing to release or read.
    m_GroundType = int32_t(groundType);
  } else {
    // Every record takes at least kMinDecorationBytes; a count the stream
    // cannot hold is refused before anything is made.
    bytefields::Cursor& from = stream.In();
    if (decorations > kMaxDecorationsPerPatch || decorations > from.Left() / kMinDecorationBytes)
      return false;
    DeleteDecorations();
    if (m_Grid != nullptr && decorations != 0) m_Grid->NoteDecorationsGrown();
    m_Decorations.resize(decorations);
    const CTerrainDecorationReader* reader = m_Grid != nullptr ? m_Grid->GetDecorationReader() : nullptr;
    bytefields::Cursor in(from.Here(), from.Left());
    bool read = true;
    for (CTerrainDecoration& d : m_Decorations)
      if (!d.Deserialize(in, reader)) {
        read = false;
        break;
      }
    read = read && in.Ok() && from.Skip(in.Position());
    if (!read) {
      m_Decorations.clear();
      return false;
    }
    m_GroundType = int32_t(groundType);
  }
  if (version != 0 && !PatchFileMove(stream, m_LightColours, sizeof(m_LightColours), writing)) return false;
  // A read leaves the patch's box made, its plants' boxes in it.
  if (!writing) CRenderablePatchSquare::RecomputeBounds();
  return true;
}

CRenderablePatchGrid::CRenderablePatchGrid(const C3DVector& origin, float patchSize, uint32_t patchesX,
                                           uint32_t patchesY) {
  const float size = patchSize > 0.0f ? patchSize : 1.0f;
  std::vector<float> heights(size_t(patchesX + 1) * (patchesY + 1), origin.z);
  std::vector<float> normals;
  const float spacing[2] = {size, size};
  BuildFromLattice(heights, normals, int32_t(patchesX), int32_t(patchesY), origin, spacing);
}

CRenderablePatchGrid::~CRenderablePatchGrid() {
  // An entry that outlives the grid must not reach back into it.
  if (m_GridBO != nullptr) m_GridBO->m_Grid = nullptr;
  ReleaseDecorations();
}

void CRenderablePatchGrid::NewRoot() {
  ReleaseDecorations();
  ClearSections();
  // The old tree's leaves (their plants released above, so that they own
  // nothing but memory) are destroyed as the new tree's take their places.
  if (m_Root) m_Root->RetireTree();
  m_Root.reset();
  m_Root = std::make_unique<CPatchNode>();
  if (!m_LeafStore) m_LeafStore = std::make_unique<LeafStore>(this);
  m_Root->SetLeafStore(m_LeafStore.get());
  m_PatchList.clear();
  m_Cells.clear();
}

void CRenderablePatchGrid::BuildFromLattice(const std::vector<float>& heights,
                                            const std::vector<float>& normals, int32_t columns, int32_t rows,
                                            const C3DVector& origin, const float spacing[2]) {
  m_Origin = origin;
  m_PatchSize = spacing[0];
  ReleaseDecorations();
  ClearSections();
  m_Root.reset();
  m_PatchList.clear();
  m_Cells.clear();
  m_PatchesX = m_PatchesY = 0;
  m_Bounds = CBox(origin, origin);
  if (columns <= 0 || rows <= 0) return;
  g_PatchGridSpacing[0] = spacing[0];
  g_PatchGridSpacing[1] = spacing[1];
  NewRoot();
  CPatchNode& root = *m_Root;
  root.m_Box = CBox(origin, origin + C3DVector(spacing[0] * float(columns), spacing[1] * float(rows), 0.0f));
  // The leaf table: leaf k at column k % columns and row k / columns, row 0
  // at the far (highest y) edge of the lattice; each leaf is filled as it
  // is made, while its memory is at hand, and its corners noted for the
  // stitching (the list keeps its room per thread).
  static thread_local std::vector<CPatchNode::MadeLeaf> made;
  made.clear();
  root.CreateLeaves(columns * rows, [&](int32_t k, CPatchSquare* leaf) {
    leaf->InitFromHeightGrid(heights.data(), normals.empty() ? nullptr : normals.data(), k % columns,
                             k / columns, columns + 1, columns + 1, rows + 1);
    if (origin.x != 0.0f || origin.y != 0.0f) {
      for (PatchControlPoint& p : leaf->m_ControlPoints) {
        p.x += origin.x;
        p.y += origin.y;
      }
      leaf->RecomputeBounds();
    }
    made.push_back(CPatchNode::MadeLeaf::Of(leaf));
  });
  root.BuildFromLeaves(nullptr, root.GetNumLeafs());
  // The leaves' boxes are current: only the nodes' are made.
  root.UpdateBounds(true, false);
  LinkAndBalance(false, made);
  AdoptTree();
}

void CRenderablePatchGrid::AdoptTree() {
  LayOutCells();
  FinishBuild();
}

void CRenderablePatchGrid::PlaceOf(const CRenderablePatchSquare& patch, LeafPlace& place) {
  // Written in place: a place made apart in pieces and then copied whole
  // would make the copy wait for the pieces, thousands of times in a row.
  if (patch.m_BoxIsGround)
    place.ground = patch.GetBox();
  else
    place.ground = patch.GetControlPointBox();
  const C3DVector c = (patch.m_Box.min + patch.m_Box.max) * 0.5f;
  place.centre[0] = c.x;
  place.centre[1] = c.y;
}

void CRenderablePatchGrid::NoteLeafPlace(const CRenderablePatchSquare& patch) {
  PlaceOf(patch, m_LeafPlaces.emplace_back());
}

void CRenderablePatchGrid::LinkAndBalance(bool smoothEdges, const std::vector<CPatchNode::MadeLeaf>& made,
                                          const std::function<void()>& linked) {
  m_LeafPlaces.resize(m_Root->GetLeafTable().size());
  m_PlacesNoted = m_Root->LinkAndBalance(smoothEdges, &made, linked, [this](int32_t k, CPatchSquare* leaf) {
    auto* patch = static_cast<CRenderablePatchSquare*>(leaf);
    patch->m_LeafIndex = uint16_t(k);
    PlaceOf(*patch, m_LeafPlaces[size_t(k)]);
  });
}

void CRenderablePatchGrid::NoteReadLeaf(const CRenderablePatchSquare& patch) {
  if (!m_PlacesNoted) return;
  NoteLeafPlace(patch);
  // The ground types are checked once the read is done; only a stray one
  // makes that walk over the patches.
  const int32_t type = patch.GetGroundType();
  if (type != 0 && !(type > 0 && size_t(type) < std::max(m_GroundTypes.size(), m_GroundTypeTable.size())))
    m_ReadStrayGroundType = true;
}

void CRenderablePatchGrid::LayOutCells() {
  m_PatchList.clear();
  m_Cells.clear();
  const bool noted = m_PlacesNoted;
  m_PlacesNoted = false;
  if (m_Root) {
    const std::vector<CPatchSquare*>& table = m_Root->GetLeafTable();
    m_PatchList.reserve(table.size());
    // A read or a build has numbered the leaves in table order and noted
    // their places.
    if (!noted || m_LeafPlaces.size() != table.size()) {
      m_LeafPlaces.clear();
      m_LeafPlaces.reserve(table.size());
      for (CPatchSquare* leaf : table) {
        leaf->m_LeafIndex = uint16_t(m_LeafPlaces.size());
        NoteLeafPlace(*static_cast<CRenderablePatchSquare*>(leaf));
      }
    }
    for (CPatchSquare* leaf : table) m_PatchList.push_back(static_cast<CRenderablePatchSquare*>(leaf));
  }
  if (m_PatchList.empty()) {
    m_Bounds = GroundExtent();
    return;
  }
  // The ground's extent (as GroundExtent takes it), taken once here:
  // FinishBuild keeps it.
  m_Bounds = m_LeafPlaces[0].ground;
  for (const LeafPlace& place : m_LeafPlaces) m_Bounds.Union(place.ground);
  // The cell layout of a regular terrain: patches of the first patch's width
  // from the low corner of the tree.
  const CBox first = m_PatchList[0]->GetControlPointBox();
  const float size = first.max.x - first.min.x;
  if (!(size > 0.0f)) return;
  m_PatchSize = size;
  m_Origin.Set(m_Bounds.min.x, m_Bounds.min.y, m_Origin.z);
  const double across = std::round(double(m_Bounds.max.x - m_Bounds.min.x) / size);
  const double down = std::round(double(m_Bounds.max.y - m_Bounds.min.y) / size);
  if (!(across >= 1.0 && down >= 1.0 && across * down <= double(m_PatchList.size()) * 4.0)) return;
  m_PatchesX = uint32_t(across);
  m_PatchesY = uint32_t(down);
  m_Cells.assign(size_t(m_PatchesX) * m_PatchesY, nullptr);
  for (size_t k = 0; k < m_PatchList.size(); ++k) {
    const float* c = m_LeafPlaces[k].centre;
    const double fx = std::floor(double(c[0] - m_Origin.x) / size),
                 fy = std::floor(double(c[1] - m_Origin.y) / size);
    if (fx < 0.0 || fy < 0.0 || fx >= m_PatchesX || fy >= m_PatchesY) continue;
    m_Cells[size_t(fy) * m_PatchesX + size_t(fx)] = m_PatchList[k];
  }
}

bool CRenderablePatchGrid::SetCornerHeights(const std::vector<float>& heights) {
  if (!m_Root || heights.size() != size_t(m_PatchesX + 1) * (m_PatchesY + 1)) return false;
  g_PatchGridSpacing[0] = g_PatchGridSpacing[1] = m_PatchSize;
  // Each patch's box and ground box are made while its points are at hand,
  // kept by its place in the list (the root's table); the tree's boxes and
  // the extent then come from these. Kept per thread with their room.
  static thread_local std::vector<CPatchNode::LeafBounds> bounds;
  static thread_local std::vector<CBox> grounds;
  bounds.resize(m_PatchList.size());
  grounds.resize(m_PatchList.size());
  const std::vector<CPatchSquare*>& table = m_Root->GetLeafTable();
  size_t made = 0;
  // The lattice's rows run from the far edge in the leaves' own numbering.
  for (uint32_t r = 0; r < m_PatchesY; ++r)
    for (uint32_t c = 0; c < m_PatchesX; ++c) {
      CRenderablePatchSquare* patch = GetPatch(c, r);
      if (patch == nullptr) continue;
      patch->InitFromHeightGrid(heights.data(), nullptr, int32_t(c), int32_t(m_PatchesY - 1 - r),
                                int32_t(m_PatchesX + 1), int32_t(m_PatchesX + 1), int32_t(m_PatchesY + 1));
      // Laid out with u along +x and v along +y, as the linked tree has it.
      patch->Turn(3);
      for (PatchControlPoint& p : patch->m_ControlPoints) {
        p.x += m_Origin.x;
        p.y += m_Origin.y;
      }
      patch->RecomputeBounds();
      const size_t place = patch->m_LeafIndex;
      if (place < m_PatchList.size() && m_PatchList[place] == patch && place < table.size() &&
          table[place] == patch) {
        bounds[place] = {patch->GetBox(), patch->m_Radius};
        grounds[place] = patch->m_BoxIsGround ? patch->GetBox() : patch->GetControlPointBox();
        ++made;
      }
    }
  // A cell holds each patch once: with every patch of the list made here,
  // every box is current.
  if (made == m_PatchList.size() && table.size() == m_PatchList.size() &&
      m_Root->GetNumLeafs() == int32_t(table.size()) && !m_PatchList.empty()) {
    m_Root->UpdateBoundsFrom(bounds);
    m_Bounds = grounds[0];
    for (const CBox& ground : grounds) m_Bounds.Union(ground);
  } else {
    m_Root->RecomputeBounds();
    m_Bounds = GroundExtent();
  }
  return true;
}

CBox CRenderablePatchGrid::GroundExtent() const {
  // The patches' own boxes also hold the plants standing on them.
  if (m_PatchList.empty()) return m_Root ? m_Root->m_Box : CBox();
  // Called right after the boxes were recomputed (a build, a read, new
  // heights): a box no plant grew is the control points' own, and the
  // points need not be read again.
  const auto ground = [](const CRenderablePatchSquare* patch) {
    return patch->m_BoxIsGround ? patch->GetBox() : patch->GetControlPointBox();
  };
  CBox extent = ground(m_PatchList[0]);
  for (const CRenderablePatchSquare* patch : m_PatchList) extent.Union(ground(patch));
  return extent;
}

CRenderablePatchSquare* CRenderablePatchGrid::GetPatch(uint32_t column, uint32_t row) {
  if (column >= m_PatchesX || row >= m_PatchesY || m_Cells.empty()) return nullptr;
  return m_Cells[size_t(row) * m_PatchesX + column];
}

CRenderablePatchSquare* CRenderablePatchGrid::PatchAtCell(float x, float y, bool clamp) const {
  if (m_Cells.empty() || m_PatchSize <= 0.0f) return nullptr;
  const float fx = (x - m_Origin.x) / m_PatchSize, fy = (y - m_Origin.y) / m_PatchSize;
  if (!clamp && !(fx >= 0.0f && fy >= 0.0f && fx < float(m_PatchesX) && fy < float(m_PatchesY)))
    return nullptr;
  const uint32_t cx = fx <= 0.0f ? 0u : std::min(uint32_t(fx), m_PatchesX - 1);
  const uint32_t cy = fy <= 0.0f ? 0u : std::min(uint32_t(fy), m_PatchesY - 1);
  return m_Cells[size_t(cy) * m_PatchesX + cx];
}

void CRenderablePatchGrid::GetPatchesInBox(const CBox& box, std::vector<CRenderablePatchSquare*>& out,
                                           bool twoD) {
  if (!m_Root) return;
  // The fire asks for every container's patches each tick: the scratch list
  // keeps its room between calls (the walk never calls back in here).
  static std::vector<CPatchSquare*> found;
  found.clear();
  m_Root->GetPatchesInBox(box, found, twoD);
  for (CPatchSquare* leaf : found) out.push_back(static_cast<CRenderablePatchSquare*>(leaf));
}

bool CRenderablePatchGrid::GetGroundPointAndNormal(float x, float y, C3DVector& point, C3DVector& normal,
                                                   int32_t level) const {
  const float xy[2] = {x, y};
  if (!m_Root) {
    point.Set(x, y, 0.0f);
    normal.Set(0.0f, 0.0f, 1.0f);
    return false;
  }
  return m_Root->GetGroundPointAndNormal(xy, point, normal, level);
}

bool CRenderablePatchGrid::GetSectionBounds(uint32_t s, CBox& out) const {
  if (s >= m_Sections.size() || m_Sections[s].m_Node == nullptr) return false;
  out = m_Sections[s].m_Node->GetBox();
  return true;
}
