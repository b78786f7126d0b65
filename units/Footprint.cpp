/*
 * Keeps a set of ground cells in step with a movable placement and tests them for overlap. Callers
 * change m_Placement directly; the tests, the nearby query and Render each call Update first,
 * which recomputes world centres and bounds only after a change. The tests leave their result in
 * the cell colours as well as in the return value, and those colours are what Render draws.
 */
#include "units/Footprint.h"

#include <cfloat>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/PatchChild.h"
#include "units/Connectable3DPath.h"
#include "units/PathGrid.h"

CFootprint::CFootprint() : m_Cells(100) {
  ForceUpdate();
}

// No real placement sits at FLT_MAX, so the next Update sees a difference and recomputes.
void CFootprint::ForceUpdate() {
  m_LastPlacement.position.Set(FLT_MAX, FLT_MAX, FLT_MAX);
}

// From -256 to 255 each sum lies in 0..511, so x never spills into y's half: (-1, 2) gives 258 *
// 65536 + 255.
uint32_t CFootprint::CellKey(int32_t x, int32_t y) {
  // Unsigned arithmetic: coordinates far outside -256..255 wrap instead of
  // overflowing.
  return (uint32_t(y) + 256u) * 65536u + (uint32_t(x) + 256u);
}

uint32_t CFootprint::KindColour(int32_t kind) {
  switch (kind) {
    case kFootprintSolid:
    case kFootprintLine:
      return 0x7F008F00u;
    case kFootprintUnwalkable:
      return 0x7FE3F100u;
    default:
      return 0;
  }
}

const CFootprintCell* CFootprint::FindCell(int32_t x, int32_t y) const {
  auto it = m_Cells.find(CellKey(x, y));
  return it == m_Cells.end() ? nullptr : &it->second;
}

// Replacing changes only kind and colour, so the world data stays valid. Without replace an
// existing cell wins, because emplace leaves a present key alone.
void CFootprint::AddCell(int32_t x, int32_t y, int32_t kind, bool replace) {
  const uint32_t key = CellKey(x, y);
  if (replace) {
    auto it = m_Cells.find(key);
    if (it != m_Cells.end()) {
      it->second.kind = kind;
      it->second.colour = KindColour(kind);
      return;
    }
  }
  CFootprintCell cell;
  cell.local.Set(float(x), float(y), 0.0f);
  cell.kind = kind;
  cell.colour = KindColour(kind);
  m_Cells.emplace(key, cell);
  ForceUpdate();
}

// Takes the placement but not the cells. Cutting goes toward zero: 3.7 becomes 3 and -3.7 becomes
// -3.
void CFootprint::CopyFrom(const CFootprint& other) {
  for (int i = 0; i < 3; ++i) m_Placement.rows[i] = other.m_Placement.rows[i];
  const C3DVector& p = other.m_Placement.position;
  m_Placement.position.Set(std::trunc(p.x), std::trunc(p.y), std::trunc(p.z));
}

void CFootprint::Update() {
  bool same = m_Placement.position == m_LastPlacement.position;
  for (int i = 0; i < 3 && same; ++i) same = m_Placement.rows[i] == m_LastPlacement.rows[i];
  if (same) return;
  m_LastPlacement = m_Placement;
  // Without cells the bounds keep their former value, which is why the overlap tests turn away
  // empty footprints first.
  if (m_Cells.empty()) return;
  bool first = true;
  for (auto& [key, cell] : m_Cells) {
    (void)key;
    // The half steps move from the cell's corner to its centre: unrotated at the origin, cell (2,
    // 3) lies at (2.5, 3.5).
    cell.world =
        m_Placement.TransformPoint(C3DVector(cell.local.x + 0.5f, cell.local.y + 0.5f, cell.local.z));
    if (first) {
      m_Bounds.min = m_Bounds.max = cell.world;
      first = false;
    } else {
      m_Bounds.ExtendToPoint(cell.world);
    }
  }
  // The box spans centres only; without the margin a single cell would have no extent.
  m_Bounds.Grow(0.25f);
}

void CFootprint::ResetCellColours() {
  for (auto& [key, cell] : m_Cells) {
    (void)key;
    cell.colour = KindColour(cell.kind);
  }
}

void CFootprint::SetCellColours(uint32_t colour) {
  for (auto& [key, cell] : m_Cells) {
    (void)key;
    cell.colour = colour;
  }
}

namespace {
// The grid cell of a world offset, cut toward zero; an offset no int can
// hold lies outside every mask.
int32_t GridCell(float offset) {
  // The bound is the largest float below 2^31. Written as a negated range so that NaN, which fails
  // both comparisons, also gives -1.
  if (!(offset > -2147483520.0f && offset < 2147483520.0f)) return -1;
  return int32_t(offset);
}
}  // namespace

bool CFootprint::TestAgainstWorldFootprint(const CPathGrid* grid, bool testSecondLayer) {
  if (m_Cells.empty()) return false;
  Update();
  DebugPrintf("Doing test against world footprint.\n");
  if (!grid) return false;
  bool blocked = false;
  // No early exit, so that every blocked cell gets its colour. Free cells are left as they are;
  // call ResetCellColours first to drop the marks of an earlier test.
  for (auto& [key, cell] : m_Cells) {
    (void)key;
    const int32_t gx = GridCell(cell.world.x - grid->m_Origin.x);
    const int32_t gy = GridCell(cell.world.y - grid->m_Origin.y);
    if (PathBitMaskTestBit(grid->m_Unbuildable, gx, gy, true)) {
      blocked = true;
      cell.colour = kFootprintBlockedColour;
    }
    // Tested second, so a cell blocked in both layers ends in the decoration colour.
    if (testSecondLayer && PathBitMaskTestBit(grid->m_Obstacles, gx, gy, true)) {
      blocked = true;
      cell.colour = kFootprintDecorationColour;
    }
  }
  return blocked;
}

bool CFootprint::TestAgainstObject(CFootprint& other) {
  if (m_Cells.empty() || other.m_Cells.empty()) return false;
  Update();
  other.Update();
  DebugPrintf("Doing bounding box test.\n");
  const CBox& a = m_Bounds;
  const CBox& b = other.m_Bounds;
  // Height is ignored here and in the cell test; boxes that just touch go on to the cells.
  if (a.max.x < b.min.x || a.max.y < b.min.y || b.max.x < a.min.x || b.max.y < a.min.y) return false;
  DebugPrintf("Doing per node test against %x.\n", unsigned(reinterpret_cast<uintptr_t>(&other)));
  bool blocked = false;
  for (auto& [key, c] : m_Cells) {
    (void)key;
    if (!IsBetween(c.world.x, b.min.x, b.max.x) || !IsBetween(c.world.y, b.min.y, b.max.y)) continue;
    for (const auto& [otherKey, d] : other.m_Cells) {
      (void)otherKey;
      const float dx = d.world.x - c.world.x, dy = d.world.y - c.world.y;
      // A squared distance, so centres closer than about 0.45 collide: 0.4 apart gives 0.16 and
      // blocks, 0.5 gives 0.25 and does not. Only this footprint's cells are coloured.
      if (dx * dx + dy * dy < 0.2f) {
        blocked = true;
        c.colour = kFootprintBlockedColour;
        break;
      }
    }
  }
  return blocked;
}

void CFootprint::CollectNearbyFootprints(std::vector<CFootprint*>& out) {
  Update();
  if (!g_SpacialHeirarchy) return;
  CBox box = m_Bounds;
  // The large z margin finds neighbours standing much higher or lower on sloping ground.
  box.Grow(C3DVector(1.0f, 1.0f, 100.0f));
  // A list of our own: the hierarchy's results belong to its last caller.
  BoundedObjectList objects;
  g_SpacialHeirarchy->QueryBox(box, &objects, CConnectable3DPath::kQueryMask, 0);
  // Appends to the list and does not leave out this footprint itself, should its own path object
  // be in the index.
  for (CBoundedObject* object : objects) {
    auto* path = dynamic_cast<CConnectable3DPath*>(object);
    CFootprint* footprint = path != nullptr ? path->GetFootprint() : nullptr;
    if (footprint != nullptr) out.push_back(footprint);
  }
}

void CFootprint::Render(CRenderContext& context, const CPatchChild* terrain, CTexture* texture) {
  // Sends out what is already batched before the depth settings change, or it would be drawn with
  // them.
  context.Flush();
  // Footprints lie on the ground: drawn over it always, without depth writes.
  CRasterizerInterface* renderer = context.GetRasterizer();
  if (renderer != nullptr) {
    renderer->EnableBufferWrites(false);
    renderer->SetZCompareFunction(8);
  }
  Update();
  static const float kCorner[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  for (const auto& [key, cell] : m_Cells) {
    (void)key;
    C3DVector corners[4];
    for (int k = 0; k < 4; ++k) {
      // The squares stay aligned to the world axes however the footprint is turned, and each
      // corner takes its own ground height, so a cell follows the slope.
      const float xy[2] = {cell.world.x + kCorner[k][0], cell.world.y + kCorner[k][1]};
      if (terrain)
        terrain->GetGroundPoint(corners[k], xy, -1);
      else
        corners[k].Set(xy[0], xy[1], cell.world.z);
    }
    context.DrawTexturedQuad(corners[0], corners[1], corners[2], corners[3], cell.colour, true, texture, nullptr);
  }
  // The quads must go out before the depth settings are put back.
  context.Flush();
  if (renderer != nullptr) {
    renderer->EnableBufferWrites(true);
    renderer->SetZCompareFunction(4);
  }
}
