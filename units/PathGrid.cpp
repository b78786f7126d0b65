/*
 * Divides the level's ground into squares and keeps, for each, the connected walkable regions that
 * serve as nodes of the root path. Initialize needs the terrain and level objects in place; it
 * sizes the grid and fills the cell masks, either from the level's cache file or from marker
 * boxes, ground types and decorations. It makes no regions: RefreshRegion does that, cutting a
 * square's cells and unit footprints into regions and linking them to the neighbouring squares and
 * to connectable graphs. Rebuilds share scratch lists and a pool of spare regions held by the
 * grid, so they must not be nested or run in parallel.
 */
#include "units/PathGrid.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "core/files/Crc32.h"
#include "core/files/FileUtils.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/text/Tokenizer.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/Connectable3DPath.h"
#include "units/PseudoPath.h"
#include "units/StructurePath.h"

namespace {

constexpr uint32_t kJointNamedMarker = 50000;
constexpr uint32_t kJointMarkerBox = 50003;
// The tag is written with its terminating zero, so it takes 12 bytes in the saved record.
constexpr char kSectionText[] = "[PATH_DATA]";

// Only the text is lowered, so part has to be given in lower case.
bool ContainsNoCase(const std::string& text, const char* part) {
  std::string lower(text);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find(part) != std::string::npos;
}

// A marker box: its local corners from the joint's data block.
bool ReadMarkerBox(const MeshJointRecord& joint, CBox& box) {
  // Six floats of 4 bytes: the minimum corner, then the maximum corner. A shorter block gives no
  // box, and the marker then marks nothing.
  if (joint.m_Data.size() < 24) return false;
  const uint8_t* p = joint.m_Data.data();
  box = CBox(C3DVector(bytefields::F32(p), bytefields::F32(p + 4), bytefields::F32(p + 8)),
             C3DVector(bytefields::F32(p + 12), bytefields::F32(p + 16), bytefields::F32(p + 20)));
  return true;
}

// Connector nodes of a connectable graph that stand in the region's cells.
bool LinkRegionToConnectable(const CPseudoPath& region, const CConnectable3DPath& graph,
                             std::vector<uint32_t>& regionCells, std::vector<uint32_t>& connectors) {
  for (int32_t index : graph.m_Connectors) {
    const CPathNode* node = graph.GetNodeByIndex(index);
    if (node == nullptr) continue;
    const float fx = node->position.x - region.m_Corner.x, fy = node->position.y - region.m_Corner.y;
    // Tested on the floats, before the casts: -0.5 would be cut to cell 0 and pass as inside. The
    // negated form also turns away NaN.
    if (!(fx >= 0.0f && fy >= 0.0f && fx < 16.0f && fy < 16.0f)) continue;
    if (!region.InRegion(int32_t(fx), int32_t(fy))) continue;
    // The two lists run in parallel: entry i of regionCells is the cell in which connector i
    // stands.
    regionCells.push_back(PackCell(int32_t(fx), int32_t(fy)));
    connectors.push_back(uint32_t(index));
  }
  // Looks at the whole list, so the caller must pass it in empty, or links found earlier would
  // count as found here.
  return !connectors.empty();
}

}  // namespace

// ---------------------------------------------------------------- squares

CPathGridSquare::CPathGridSquare() = default;

CPathGridSquare::~CPathGridSquare() = default;

// m_Grid must be set before this call, or the height stays that of the origin instead of the
// ground under the corner.
void CPathGridSquare::SetPosition(int32_t column, int32_t row, const C3DVector& origin, int32_t squareSize) {
  m_Column = column;
  m_Row = row;
  m_Position.Set(origin.x + float(column * squareSize), origin.y + float(row * squareSize), origin.z);
  if (m_Grid != nullptr && m_Grid->m_Terrain != nullptr)
    m_Position.z = m_Grid->GroundPoint(m_Position.x, m_Position.y).z;
}

// Clear bits of the block are the cells examined, as in a region's mask. The ground is looked up
// only for cells whose point 100 below z already counts as water, and one cell with water at
// ground level decides for the whole region.
bool CPathGridSquare::IsWaterAt(CPathGrid* grid, const PathBlock& block, float x, float y, float z) {
  if (grid == nullptr) return false;
  for (int32_t row = 0; row < 16; ++row) {
    for (int32_t column = 0; column < 16; ++column) {
      if (block.Test(column, row)) continue;
      C3DVector point(x + float(column), y + float(row), z - 100.0f);
      if (!grid->IsWater(point)) continue;
      point = grid->GroundPoint(point.x, point.y);
      if (grid->IsWater(point)) return true;
    }
  }
  return false;
}

void CPathGridSquare::DropRegions(CRootPath* root) {
  for (auto& path : m_PseudoPaths) {
    // The node index is read while the path is still owned here; the move below leaves a null
    // pointer behind, and clear() then has nothing to destroy for it.
    if (root != nullptr) root->RemovePathNode(path->m_NodeIndex);
    // The grid keeps the region for the next rebuild's use.
    if (m_Grid != nullptr && dynamic_cast<CPseudoPath*>(path.get()) != nullptr)
      m_Grid->m_SpareRegions.push_back(std::move(path));
  }
  m_PseudoPaths.clear();
}

// Rebuilds one square from scratch: drops its regions, cuts the cells again with the current
// footprints, and gives each new region a node and its links. Regions of the same square are not
// linked to each other, since they are separate because no free cell joins them.
void CPathGridSquare::RegeneratePathData(const std::vector<CFootprint*>& objects, CRootPath* root,
                                         CPathGrid* grid, int32_t s) {
  if (root == nullptr || grid == nullptr) return;
  if (grid->m_Terrain != nullptr) m_Position.z = grid->GroundPoint(m_Position.x, m_Position.y).z;
  // Comes before the drop, so this call deals with nodes removed by earlier rebuilds and not with
  // those removed on the next line.
  root->RecycleRemovedNodes();
  DropRegions(root);

  // Only squares that share an edge are linked; diagonal ones are not. At the rim of the grid
  // GetSquare gives null, which the loop below skips.
  CPathGridSquare* neighbours[4] = {
      grid->GetSquare(m_Column + 1, m_Row), grid->GetSquare(m_Column, m_Row + 1),
      grid->GetSquare(m_Column - 1, m_Row), grid->GetSquare(m_Column, m_Row - 1)};

  PathBlock block;
  // The mask is addressed in cells from the grid's origin: with s = 16, column 3 starts at cell
  // 48.
  ExtractBlock(block, grid->m_Unwalkable, m_Column * s, m_Row * s);
  const int32_t cornerX = int32_t(m_Position.x + 0.5f), cornerY = int32_t(m_Position.y + 0.5f);
  for (CFootprint* footprint : objects) {
    if (footprint == nullptr) continue;
    // The cells are read right after the update, so they match where the object stands now.
    footprint->Update();
    for (const auto& [key, cell] : footprint->GetCells()) {
      (void)key;
      if (cell.kind != kFootprintUnwalkable) continue;
      // A footprint may reach over several squares. Set ignores cells beyond 0..15, so each square
      // takes just its own share.
      block.Set(int32_t(cell.world.x) - cornerX, int32_t(cell.world.y) - cornerY, true);
    }
  }

  // Static only to keep its storage between calls. It is shared by all grids, which is one more
  // reason not to nest rebuilds.
  static std::vector<RegionRecord> regions;
  regions.clear();
  // Eight neighbours: cells that touch only at a corner belong to the same region.
  SplitBlockIntoRegions(block, regions, true, true);
  std::vector<uint32_t>& selfCells = grid->m_SelfCellScratch;
  std::vector<uint32_t>& otherCells = grid->m_OtherCellScratch;
  for (const RegionRecord& region : regions) {
    // The square owns the region from here on. The cast below holds because NewRegion hands out
    // nothing but CPseudoPath objects.
    m_PseudoPaths.push_back(grid->NewRegion());
    auto* path = static_cast<CPseudoPath*>(m_PseudoPaths.back().get());
    path->m_Grid = grid;
    path->m_Corner = m_Position;
    path->m_Bounds = CBox(m_Position, m_Position + C3DVector(float(s), float(s), 0.0f));
    path->m_RegionMask = region.mask;
    const float treeCost = path->ComputeTreeMask(grid);
    // The seed is a cell index, so half a unit is added to stand in the cell's middle: seed (7, 7)
    // gives corner + 7.5 on both axes.
    C3DVector position = m_Position + C3DVector(float(CellColumn(region.seed)) + 0.5f,
                                                float(CellRow(region.seed)) + 0.5f, 0.0f);
    C3DVector normal(0.0f, 0.0f, 1.0f);
    if (grid->m_Terrain != nullptr) position = grid->GroundPoint(position.x, position.y, &normal);
    const bool water = IsWaterAt(grid, region.mask, m_Position.x, m_Position.y, m_Position.z);
    const int32_t node = root->AddSuperNode(position, normal, path, treeCost, water);

    // Links go to whatever regions the neighbour holds at this moment. If it is rebuilt
    // afterwards, its old nodes go and it makes the links anew from its side, so either order of
    // two adjoining squares ends with them linked.
    for (CPathGridSquare* neighbour : neighbours) {
      if (neighbour == nullptr) continue;
      for (auto& other : neighbour->m_PseudoPaths) {
        auto* otherPath = static_cast<CPseudoPath*>(other.get());
        selfCells.clear();
        otherCells.clear();
        if (!FindPortal(*path, *otherPath, selfCells, otherCells)) continue;
        // One portal cell of this region outside the trees is enough; the neighbour's cells are
        // not consulted.
        bool partlyFree = false;
        for (uint32_t cell : selfCells)
          partlyFree = partlyFree || !path->InTrees(CellColumn(cell), CellRow(cell));
        root->ConnectSuperNodes(node, otherPath->m_NodeIndex, selfCells, otherCells, partlyFree, 1.0f);
      }
    }

    if (g_SpacialHeirarchy != nullptr) {
      CBox box = path->m_Bounds;
      // The region's bounds are flat, so they are stretched by 200 up and down to meet graphs at
      // other heights. The margin of 2 at the sides only widens the search, as
      // LinkRegionToConnectable still asks for connectors within the region's own cells.
      box.Grow(C3DVector(2.0f, 2.0f, 200.0f));
      BoundedObjectList& found = grid->m_FoundScratch;
      found.clear();
      g_SpacialHeirarchy->QueryBox(box, &found, C3DPath::kQueryMask, 0);
      for (CBoundedObject* object : found) {
        auto* graph = dynamic_cast<CConnectable3DPath*>(object);
        // A graph without an owner, or whose owner has no node in the root path, offers nothing to
        // connect to.
        if (graph == nullptr || graph->m_Owner == nullptr || graph->m_Owner->m_NodeIndex == -1) continue;
        // Here the second list receives node indices of the graph, not packed cells as for a
        // neighbouring region.
        selfCells.clear();
        otherCells.clear();
        if (LinkRegionToConnectable(*path, *graph, selfCells, otherCells))
          root->ConnectSuperNodes(node, graph->m_Owner->m_NodeIndex, selfCells, otherCells, true, 1.0f);
      }
    }
  }
}

// ------------------------------------------------------------------- grid

CPathGrid::CPathGrid() {
  m_RootPath.SetGrid(this);
}

CPathGrid::~CPathGrid() {
  // Regions own nothing of the root path; drop them before it goes.
  m_Squares.clear();
}

// Point and normal are preset to the origin's height and straight up, which is the answer when
// there is no terrain.
C3DVector CPathGrid::GroundPoint(float x, float y, C3DVector* normal) const {
  C3DVector point(x, y, m_Origin.z), n(0.0f, 0.0f, 1.0f);
  if (m_Terrain != nullptr) m_Terrain->GetGroundPointAndNormal(x, y, point, n, -1);
  if (normal != nullptr) *normal = n;
  return point;
}

CPathGridSquare* CPathGrid::GetSquareByIndex(int32_t index) {
  return index >= 0 && size_t(index) < m_Squares.size() ? m_Squares[size_t(index)].get() : nullptr;
}

CPathGridSquare* CPathGrid::GetSquare(int32_t column, int32_t row) {
  // Both axes are checked here because the index alone cannot tell: with 10 columns, (10, 0) would
  // come out as index 10, which is square (0, 1).
  if (column < 0 || row < 0 || column >= m_Columns || row >= m_Rows) return nullptr;
  return GetSquareByIndex(m_Columns * row + column);
}

CPathGridSquare* CPathGrid::GetSquareAtPoint(const C3DVector& point) {
  if (m_SquareSize <= 0) return nullptr;
  const float inverse = 1.0f / float(m_SquareSize);
  const float fx = (point.x - m_Origin.x) * inverse, fy = (point.y - m_Origin.y) * inverse;
  // Checked before the casts, which would cut -0.3 to column 0; NaN fails the negated tests too.
  // With origin 100 and square size 16, x = 140 gives 2.5 and thus column 2.
  if (!(fx >= 0.0f) || !(fy >= 0.0f) || fx >= float(m_Columns) || fy >= float(m_Rows)) return nullptr;
  return GetSquare(int32_t(fx), int32_t(fy));
}

// Appends to out, column by column, without clearing it. The corners may come in any order.
// Because the range is clamped, a box wholly outside the grid yields the nearest rim squares, not
// an empty result.
void CPathGrid::GetSquaresInBox(const CBox& input, std::vector<CPathGridSquare*>& out) {
  if (m_SquareSize <= 0 || m_Columns <= 0 || m_Rows <= 0) return;
  CBox box(C3DVector(std::min(input.min.x, input.max.x), std::min(input.min.y, input.max.y), 0.0f),
           C3DVector(std::max(input.min.x, input.max.x), std::max(input.min.y, input.max.y), 0.0f));
  const float s = float(m_SquareSize);
  auto range = [&](float lo, float hi, float origin, int32_t count, int32_t& first, int32_t& last) {
    // Worked out in double and clamped before the cast, so a very large box cannot overflow
    // int32_t. With origin 0 and squares of 16, -5 to 40 floors to -1 and 2 and becomes 0 to 2.
    double a = std::floor((double(lo) - origin) / s), b = std::floor((double(hi) - origin) / s);
    if (a > b) std::swap(a, b);
    first = int32_t(std::clamp(a, 0.0, double(count - 1)));
    last = int32_t(std::clamp(b, 0.0, double(count - 1)));
  };
  int32_t c0, c1, r0, r1;
  range(box.min.x, box.max.x, m_Origin.x, m_Columns, c0, c1);
  range(box.min.y, box.max.y, m_Origin.y, m_Rows, r0, r1);
  for (int32_t c = c0; c <= c1; ++c)
    for (int32_t r = r0; r <= r1; ++r) out.push_back(GetSquare(c, r));
}

C3DVector CPathGrid::GetSquareCenter(int32_t column, int32_t row) {
  // Indices outside the grid give the centre of the nearest square; the inner max keeps the
  // clamp's range valid for a grid without columns or rows.
  column = std::clamp(column, 0, std::max(m_Columns - 1, 0));
  row = std::clamp(row, 0, std::max(m_Rows - 1, 0));
  const float s = float(m_SquareSize);
  const float x = m_Origin.x + s * float(column) + s * 0.5f, y = m_Origin.y + s * float(row) + s * 0.5f;
  return m_Terrain != nullptr ? GroundPoint(x, y) : C3DVector(x, y, m_Origin.z);
}

void CPathGrid::ClearObstaclesInBox(const CBox& box) {
  // The 0.01 keeps the last sample when repeated adding lands slightly past the edge.
  for (float y = box.min.y; y <= box.max.y + 0.01f; y += 1.0f)
    for (float x = box.min.x; x <= box.max.x + 0.01f; x += 1.0f)
      m_Obstacles.SetBit(int32_t(x - m_Origin.x), int32_t(y - m_Origin.y), false);
}

// With mark false nothing is changed and the result is only a count. It counts samples, not
// distinct cells, so overlapping trunks are counted more than once.
int32_t CPathGrid::MarkObstaclesInBox(const CBox& input, bool mark) {
  CBox box = input;
  box.Grow(10.0f);
  // Clearing has to come before marking, so that the marks of decorations that are gone disappear
  // while those still there are set again.
  if (mark) ClearObstaclesInBox(box);
  if (m_Terrain == nullptr) return 0;
  std::vector<CTerrainDecoration*>& items = m_DecorationScratch;
  items.clear();
  m_Terrain->GetPatchSectionsInBox(box, items, true, true);
  int32_t count = 0;
  for (CTerrainDecoration* item : items) {
    // These two tests decide which decorations are obstacles. ComputeCollisionKey repeats them and
    // has to change with them.
    if (item->m_Instance == nullptr || item->IsRemoved() || item->GetOpacity() < 0.0f) continue;
    if (item->GetTrunkRadius() <= 0.0f) continue;
    const float r = item->GetScale() * item->GetTrunkRadius();
    const C3DVector& c = item->m_Instance->GetWorldTransform().position;
    for (float y = c.y - r; y <= c.y + r + 0.01f; y += 1.0f) {
      for (float x = c.x - r; x <= c.x + r + 0.01f; x += 1.0f) {
        // Keeps the samples strictly inside the trunk's circle. For r = 1.5 the offsets are -1.5,
        // -0.5, 0.5 and 1.5 on each axis, and of the 16 samples only the four at 0.5 from the
        // centre on both axes remain.
        if ((x - c.x) * (x - c.x) + (y - c.y) * (y - c.y) >= r * r) continue;
        ++count;
        if (mark) m_Obstacles.SetBit(int32_t(x - m_Origin.x), int32_t(y - m_Origin.y), true);
      }
    }
  }
  return count;
}

// Takes a pooled region when there is one, to spare an allocation. The cast below relies on the
// pool holding only CPseudoPath objects, which DropRegions checks before adding and
// ReserveForRebuilds ensures by creating them.
std::unique_ptr<CBasePath> CPathGrid::NewRegion() {
  if (m_SpareRegions.empty()) return std::make_unique<CPseudoPath>();
  std::unique_ptr<CBasePath> region = std::move(m_SpareRegions.back());
  m_SpareRegions.pop_back();
  // Nothing of the dropped region may carry over, above all not its hold
  // on a prepared working graph of the old cells.
  *static_cast<CPseudoPath*>(region.get()) = CPseudoPath();
  return region;
}

void CPathGrid::RefreshRegion(const CBox& box) {
  // A step of 0 would keep the loops below from ever ending.
  if (m_SquareSize <= 0) return;
  CPathGridSquare* previous = nullptr;
  std::vector<CFootprint*>& objects = m_ObjectScratch;
  for (float x = float(int32_t(box.min.x)); x <= box.max.x; x += float(m_SquareSize)) {
    for (float y = float(int32_t(box.min.y)); y <= box.max.y; y += float(m_SquareSize)) {
      CPathGridSquare* square = GetSquareAtPoint(C3DVector(x, y, 0.0f));
      if (square == nullptr || square == previous) continue;
      previous = square;
      // The list is shared between calls and must be emptied for each square, or the footprints of
      // the previous one would be passed along.
      objects.clear();
      GetSquareObjects(square, objects);
      square->RegeneratePathData(objects, &m_RootPath, this, m_SquareSize);
    }
  }
}

// Meant for a grid whose regions are already built, since the amounts are estimated from the
// regions and links it has now. It sizes the storage for refreshing a box of the given extent.
void CPathGrid::ReserveForRebuilds(float extent) {
  if (m_SquareSize <= 0 || m_Squares.empty()) return;
  size_t most = 1, regions = 0;
  for (const auto& square : m_Squares) {
    most = std::max(most, square->m_PseudoPaths.size());
    regions += square->m_PseudoPaths.size();
  }
  // A box reaches into one square more than its width holds on each axis.
  const size_t across = size_t(std::max(extent, 0.0f) / float(m_SquareSize)) + 1;
  // For an extent of 20 and squares of 16, across is 1 + 1 = 2; with at most 3 regions in a square
  // this makes 2 * 2 * 2 * 3 = 24 nodes.
  const size_t nodes = 2 * across * across * most;
  // Links per region as the built grid has them, rounded up.
  size_t live = 0;
  for (int32_t i = 0; i < m_RootPath.GetNumNodes(); ++i) {
    const CSuperPathNode* node = m_RootPath.GetSuperNode(i);
    live += node != nullptr && !node->m_Removed ? 1 : 0;
  }
  // Adding live - 1 rounds the division up: 50 edges over 9 live nodes give 58 / 9 = 6. Below 4
  // links per region, 4 is taken.
  const size_t links =
      std::max<size_t>(4, (size_t(m_RootPath.GetNumLiveEdges()) + live - 1) / std::max<size_t>(live, 1));
  m_RootPath.ReserveForRebuilds(nodes, nodes * links);
  for (auto& square : m_Squares) square->m_PseudoPaths.reserve(most);
  // Room for every region now in use plus the spares, so that returning regions to the pool in
  // DropRegions need not enlarge it.
  m_SpareRegions.reserve(regions + nodes);
  while (m_SpareRegions.size() < nodes) m_SpareRegions.push_back(std::make_unique<CPseudoPath>());
}

void CPathGrid::GetOverlappingGridSquares(CFootprint* footprint, std::vector<CPathGridSquare*>& out) {
  if (footprint == nullptr) return;
  footprint->Update();
  for (const auto& [key, cell] : footprint->GetCells()) {
    (void)key;
    CPathGridSquare* square = GetSquareAtPoint(cell.world);
    // Many cells of a footprint lie in the same square, so each square is added once. Squares
    // already in out are kept, which lets a caller gather several footprints in one list.
    if (square != nullptr && std::find(out.begin(), out.end(), square) == out.end()) out.push_back(square);
  }
}

void CPathGrid::RenderDebug(CRenderContext* context) {
  m_RootPath.Render(context);
}

// Sets up the grid in a fixed order: dimensions, empty masks, squares, spawn transform, then the
// mask contents. It may be called again; the squares of the earlier grid are dropped first.
void CPathGrid::Initialize(int32_t squareSize, bool skipObstacles, bool useCameraBounds) {
  plat::debug::OutputDebugString("Initialize logical grid.\n");
  m_RootPath.SetGrid(this);
  if (m_Terrain != nullptr && squareSize > 0) {
    const CBox& bounds = m_Terrain->GetBounds();
    m_SquareSize = squareSize;
    // Cut to whole units, so that cells of one unit start at whole world coordinates.
    m_Origin.Set(float(int32_t(bounds.min.x)), float(int32_t(bounds.min.y)), float(int32_t(bounds.min.z)));
    // Only whole squares count: a width of 100 with squares of 16 gives 6 columns, and the last 4
    // units stay outside the grid.
    m_Columns = int32_t((bounds.max.x - bounds.min.x) / float(squareSize));
    m_Rows = int32_t((bounds.max.y - bounds.min.y) / float(squareSize));
  } else {
    m_SquareSize = 1;
    m_Origin.Set(0.0f, 0.0f, 0.1f);
    m_Columns = m_Rows = 201;
  }
  m_SpawnTransform = COrientation();
  m_SpawnTransform.position = m_Origin;
  const int32_t width = m_Columns * m_SquareSize, height = m_Rows * m_SquareSize;
  for (PathBitMask* mask : {&m_Unwalkable, &m_Unbuildable, &m_CameraBounds, &m_Obstacles}) {
    mask->Create(width, height);
    mask->Fill(false);
  }
  // Has to precede the clear, because it takes the regions' nodes out of the root path, where they
  // would otherwise stay behind without a region.
  for (auto& square : m_Squares) square->DropRegions(&m_RootPath);
  m_Squares.clear();
  AllocSquares(m_Rows * m_Columns);
  for (int32_t row = 0; row < m_Rows; ++row) {
    for (int32_t column = 0; column < m_Columns; ++column) {
      CPathGridSquare* square = GetSquare(column, row);
      // Set before SetPosition, which reads the ground height through it.
      square->m_Grid = this;
      square->SetPosition(column, row, m_Origin, m_SquareSize);
    }
  }

  std::vector<int32_t> joints;
  for (CMeshInstance* object : m_LevelObjects) {
    if (object == nullptr || object->m_pSourceMesh == nullptr) continue;
    joints.clear();
    object->m_pSourceMesh->GetJointsOfType(kJointNamedMarker, joints);
    for (int32_t joint : joints) {
      const std::string& name = object->m_pSourceMesh->m_JointRecords[size_t(joint)].m_Name;
      // The search goes on after a match, so with several such joints the last one decides; with
      // none the spawn stays at the origin.
      if (strncasecmp(name.c_str(), "spawn", 5) == 0) object->GetJointTransform(joint, m_SpawnTransform);
    }
  }

  // Must follow the sizes and origin, which go into the key, and precede the load, which compares
  // the file's key with it.
  m_CollisionKey = ComputeCollisionKey(skipObstacles, useCameraBounds);
  m_LoadedFromCache = LoadCollisionData();
  if (!m_LoadedFromCache) {
    // Marker boxes come first because they may refill both masks completely and would wipe out
    // ground marks made earlier.
    ApplyMarkerBoxes(useCameraBounds);
    MarkGroundTypes(skipObstacles);
    SaveCollisionData();
  }
  ApplyCameraBounds();
  plat::debug::OutputDebugString("Grid Initialized.\n");
}

// Uses only the first level object that has a recognised marker: the loop ends after it. The
// joints are passed over twice, because the first pass fills whole masks and the second sets
// single cells that must survive.
void CPathGrid::ApplyMarkerBoxes(bool useCameraBounds) {
  std::vector<int32_t> joints;
  for (CMeshInstance* object : m_LevelObjects) {
    if (object == nullptr || object->m_pSourceMesh == nullptr) continue;
    joints.clear();
    object->m_pSourceMesh->GetJointsOfType(kJointMarkerBox, joints);
    bool anyMarker = false;
    for (int32_t joint : joints) {
      const std::string& name = object->m_pSourceMesh->m_JointRecords[size_t(joint)].m_Name;
      anyMarker = anyMarker || ContainsNoCase(name, "camerabounds") || ContainsNoCase(name, "footprint") ||
                  ContainsNoCase(name, "unbuildable") || ContainsNoCase(name, "unwalkable");
    }
    if (!anyMarker) continue;

    auto forEachCell = [&](const MeshJointRecord& joint, auto&& action) {
      CBox box;
      if (!ReadMarkerBox(joint, box)) return;
      // Half-unit steps lie closer together than the cells, so a turned box leaves no holes
      // inside.
      for (float x = box.min.x; x <= box.max.x; x += 0.5f) {
        for (float y = box.min.y; y <= box.max.y; y += 0.5f) {
          const C3DVector p = joint.m_Transform.TransformPoint(C3DVector(x, y, 0.0f)) - m_Origin;
          action(int32_t(p.x), int32_t(p.y));
        }
      }
    };
    for (int32_t index : joints) {
      const MeshJointRecord& joint = object->m_pSourceMesh->m_JointRecords[size_t(index)];
      if (useCameraBounds) {
        if (!ContainsNoCase(joint.m_Name, "camerabounds")) continue;
        // Everything starts out blocked and the cells of the camera box are then freed, so the
        // ground outside it stays closed.
        m_Unbuildable.Fill(true);
        m_Unwalkable.Fill(true);
        forEachCell(joint, [&](int32_t x, int32_t y) {
          m_CameraBounds.SetBit(x, y, true);
          m_Unbuildable.SetBit(x, y, false);
          m_Unwalkable.SetBit(x, y, false);
        });
      }
    }
    if (!useCameraBounds) {
      m_Unbuildable.Fill(false);
      m_Unwalkable.Fill(false);
    }
    for (int32_t index : joints) {
      const MeshJointRecord& joint = object->m_pSourceMesh->m_JointRecords[size_t(index)];
      // These names forbid building only. An unwalkable marker, below, forbids both, and a name
      // containing both words ends up here.
      if (ContainsNoCase(joint.m_Name, "footprint") || ContainsNoCase(joint.m_Name, "unbuildable")) {
        forEachCell(joint, [&](int32_t x, int32_t y) { m_Unbuildable.SetBit(x, y, true); });
      } else if (ContainsNoCase(joint.m_Name, "unwalkable")) {
        forEachCell(joint, [&](int32_t x, int32_t y) {
          m_Unbuildable.SetBit(x, y, true);
          m_Unwalkable.SetBit(x, y, true);
        });
      }
    }
    break;
  }
}

// Only sets bits and never clears one, so what the marker boxes have blocked stays blocked.
void CPathGrid::MarkGroundTypes(bool skipObstacles) {
  if (m_Terrain == nullptr) return;
  const std::vector<uint32_t>& table = m_Terrain->GetGroundTypeTable();
  for (auto& patch : m_Terrain->GetPatchList()) {
    const int32_t type = patch->GetGroundType();
    // A patch whose type is outside the table, or has the entry 0 there, is passed over without
    // looking at its texture flags.
    if (type < 0 || size_t(type) >= table.size() || table[size_t(type)] == 0) continue;
    const CBox& box = patch->GetBounds();
    for (float y = box.min.y; y <= box.max.y; y += 1.0f) {
      for (float x = box.min.x; x <= box.max.x; x += 1.0f) {
        bool walkable = true, buildable = true;
        m_Terrain->GetGroundTextureFlags(x, y, walkable, buildable);
        const int32_t cx = int32_t(x - m_Origin.x), cy = int32_t(y - m_Origin.y);
        if (!walkable) m_Unwalkable.SetBit(cx, cy, true);
        if (!buildable) m_Unbuildable.SetBit(cx, cy, true);
      }
    }
  }
  // Trunks go into m_Obstacles and not into m_Unwalkable, so they do not block cells when a square
  // is cut into regions.
  if (!skipObstacles) MarkObstaclesInBox(m_Terrain->GetBounds(), true);
}

void CPathGrid::ApplyCameraBounds() {
  // The level's coverage layer is not built yet; there is nothing to feed.
}

std::string CPathGrid::GetCollisionDataPath() const {
  // Without a folder the name would be "/CollisionData.dat", at the root of
  // the file system.
  if (m_LevelFolder.empty()) return std::string();
  return m_LevelFolder + "/CollisionData.dat";
}

// A checksum over the inputs from which the masks are computed. Whatever ApplyMarkerBoxes,
// MarkGroundTypes or MarkObstaclesInBox newly depend on has to be added here, or an outdated cache
// file would still be accepted.
uint32_t CPathGrid::ComputeCollisionKey(bool skipObstacles, bool useCameraBounds) {
  uint32_t key = 0;
  auto add = [&key](const void* data, size_t size) {
    if (size != 0) key = Crc32Update(key, data, int32_t(size));
  };
  // Hashes the value's raw bytes, so it should be given plain numbers and no types with padding.
  auto addValue = [&add](auto value) { add(&value, sizeof(value)); };
  addValue(m_SquareSize);
  addValue(m_Columns);
  addValue(m_Rows);
  addValue(m_Origin.x);
  addValue(m_Origin.y);
  addValue(m_Origin.z);
  addValue(uint8_t(skipObstacles));
  addValue(uint8_t(useCameraBounds));
  std::vector<int32_t> joints;
  for (CMeshInstance* object : m_LevelObjects) {
    if (object == nullptr || object->m_pSourceMesh == nullptr) continue;
    joints.clear();
    object->m_pSourceMesh->GetJointsOfType(kJointMarkerBox, joints);
    for (int32_t index : joints) {
      const MeshJointRecord& joint = object->m_pSourceMesh->m_JointRecords[size_t(index)];
      // The terminating zero is included to keep neighbouring fields apart: without it "ab"
      // followed by "c" would hash like "a" followed by "bc". The data size further down serves
      // the same purpose.
      add(joint.m_Name.data(), joint.m_Name.size() + 1);
      add(&joint.m_Transform, sizeof(joint.m_Transform));
      addValue(uint32_t(joint.m_Data.size()));
      add(joint.m_Data.data(), joint.m_Data.size());
    }
  }
  if (m_Terrain == nullptr) return key;
  const std::vector<uint32_t>& table = m_Terrain->GetGroundTypeTable();
  addValue(uint32_t(table.size()));
  add(table.data(), table.size() * sizeof(uint32_t));
  for (auto& patch : m_Terrain->GetPatchList()) {
    const CBox& box = patch->GetBounds();
    bool walkable = true, buildable = true;
    m_Terrain->GetGroundTextureFlags((box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, walkable,
                                     buildable);
    addValue(patch->GetGroundType());
    add(&box, sizeof(box));
    addValue(uint8_t(walkable));
    addValue(uint8_t(buildable));
  }
  // Without obstacles the decorations have no influence on the masks, so they must not change the
  // key either.
  if (skipObstacles) return key;
  CBox everywhere = m_Terrain->GetBounds();
  // The same margin and the same filters as in MarkObstaclesInBox, so that the key covers the
  // decorations that are marked.
  everywhere.Grow(10.0f);
  std::vector<CTerrainDecoration*>& items = m_DecorationScratch;
  items.clear();
  m_Terrain->GetPatchSectionsInBox(everywhere, items, true, true);
  for (CTerrainDecoration* item : items) {
    if (item->m_Instance == nullptr || item->IsRemoved() || item->GetOpacity() < 0.0f) continue;
    if (item->GetTrunkRadius() <= 0.0f) continue;
    const C3DVector& c = item->m_Instance->GetWorldTransform().position;
    // The height is left out because marking uses only x, y and the radius.
    addValue(c.x);
    addValue(c.y);
    addValue(item->GetScale() * item->GetTrunkRadius());
  }
  return key;
}

// A missing file fails silently, while one that was read but refused is reported. In both cases
// Initialize computes the masks itself.
bool CPathGrid::LoadCollisionData() {
  const std::string path = GetCollisionDataPath();
  if (path.empty() || !FileExists(path.c_str())) return false;
  uint32_t size = 0;
  uint8_t* data = ReadFileRange(path.c_str(), &size, 0);
  if (data == nullptr) return false;
  const bool ok = ReadCollisionData(data, size);
  ReleaseFileBuffer(data);
  if (!ok) {
    DebugPrintf("%s does not fit this level or is damaged; computing it again.\n", path.c_str());
  }
  return ok;
}

bool CPathGrid::ReadCollisionData(const uint8_t* data, uint32_t size) {
  // The header is 12 bytes: version, key and the checksum of all that follows. Checking the size
  // first keeps size - 12 from wrapping.
  if (data == nullptr || size < 12 || bytefields::U32(data) != kCollisionVersion) return false;
  if (bytefields::U32(data + 4) != m_CollisionKey) return false;
  if (bytefields::U32(data + 8) != Crc32Update(0, data + 12, int32_t(size - 12))) return false;
  const int32_t width = m_Columns * m_SquareSize, height = m_Rows * m_SquareSize;
  // The four records replace the masks only when all of them fit this grid.
  PathBitMask masks[4];
  uint32_t at = 12;
  // Each Read moves at past its record, so the order must be the one SaveCollisionData writes.
  for (PathBitMask& mask : masks) {
    if (!mask.Read(data, size, &at, width, height)) return false;
  }
  m_Unbuildable = std::move(masks[0]);
  m_Unwalkable = std::move(masks[1]);
  m_CameraBounds = std::move(masks[2]);
  m_Obstacles = std::move(masks[3]);
  return true;
}

// Initialize ignores the result: if saving fails, the masks in memory are still used and the next
// load computes them again.
bool CPathGrid::SaveCollisionData() {
  const std::string path = GetCollisionDataPath();
  if (path.empty()) return false;  // no level folder, no cache
  std::vector<uint8_t> records;
  m_Unbuildable.Write(records);
  m_Unwalkable.Write(records);
  m_CameraBounds.Write(records);
  m_Obstacles.Write(records);
  std::vector<uint8_t> image;
  bytefields::PutU32(image, kCollisionVersion);
  bytefields::PutU32(image, m_CollisionKey);
  // Covers the records only; version and key are compared directly when loading.
  bytefields::PutU32(image, Crc32Update(0, records.data(), int32_t(records.size())));
  image.insert(image.end(), records.begin(), records.end());
  // Written beside and renamed over the old file: a failed write never
  // leaves half a cache that a later load would take.
  if (!ReplaceFileContents(path.c_str(), image.data(), uint32_t(image.size()))) {
    const int error = plat::fs::GetLastError();
    DebugPrintf("Failed to save terrain footprints. ('%s': %s)\n", path.c_str(),
                error != 0 ? std::strerror(error) : "the file cannot be written");
    return false;
  }
  return true;
}

bool CPathGrid::SerializeBody(std::FILE* file, bool writing) {
  if (file == nullptr) return false;
  // One function for both directions, so the order and sizes of the fields cannot differ between
  // saving and loading.
  auto move = [&](void* data, size_t size) {
    return writing ? std::fwrite(data, 1, size, file) == size : std::fread(data, 1, size, file) == size;
  };
  char section[sizeof(kSectionText)];
  // When writing this is the tag to store; when reading it is overwritten by the file's bytes and
  // then compared.
  std::memcpy(section, kSectionText, sizeof(section));
  if (!move(section, sizeof(section))) return false;
  if (!writing && std::memcmp(section, kSectionText, sizeof(section)) != 0) {
    DebugPrintf("CPathGrid: the saved record does not start with %s.\n", kSectionText);
    return false;
  }
  if (!CSaveableElement::Serialize(file, writing)) return false;
  uint8_t zero = 0;
  uint32_t rows = uint32_t(m_Rows), columns = uint32_t(m_Columns), squareSize = uint32_t(m_SquareSize);
  C3DVector origin = m_Origin;
  float spawn[12];
  std::memcpy(spawn, &m_SpawnTransform, sizeof(spawn));
  // After the base class's part come 1 + 4 + 4 + 12 + 48 + 4 = 73 bytes. They pass through local
  // copies, so a short read leaves the grid's own fields unchanged.
  if (!move(&zero, 1) || !move(&rows, 4) || !move(&columns, 4) || !move(&origin, 12) || !move(spawn, 48) ||
      !move(&squareSize, 4))
    return false;
  if (writing) return true;
  // The grid was built for this level; a record of another grid is refused
  // (a square size of 0 would never end a region refresh).
  if (!(origin == m_Origin) || squareSize != uint32_t(m_SquareSize)) {
    DebugPrintf("CPathGrid: the saved grid (square size %u) does not match this level's; ignored.\n",
                squareSize);
    return false;
  }
  // The spawn transform is the only field of the grid taken from the record; the rest is already
  // set by Initialize.
  std::memcpy(&m_SpawnTransform, spawn, sizeof(spawn));
  return true;
}

bool CPathGrid::Serialize(std::FILE* file, bool writing) {
  return SerializeBody(file, writing);
}
