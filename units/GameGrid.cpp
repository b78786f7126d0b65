/*
 * Ties the path grid to the running game: its squares hold structure ids, its water comes from
 * parts of the level's meshes, and burning areas cost more to cross. InitializeGame collects the
 * water, builds each square's path data and hands the square to the terrain. From then on the
 * terrain's call to UpdateBounds rebuilds that data from the structures still standing. The two
 * lookups, for structure footprints and for fire, are callbacks that the owner sets.
 */
#include "units/GameGrid.h"

#include <algorithm>

#include "core/text/Tokenizer.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"

// ----------------------------------------------------------- grid squares

CGridSquare::CGridSquare() {
  m_PassStamp = 0xFFFFFFFFu;
  m_PassByte = 1;
}

// Each id is held once, so one structure yields one footprint in GetObjects.
void CGridSquare::AddObject(uint32_t id) {
  if (std::find(m_Objects.begin(), m_Objects.end(), id) == m_Objects.end()) m_Objects.push_back(id);
}

void CGridSquare::GetObjects(std::vector<CFootprint*>& out) {
  auto* grid = dynamic_cast<CGameGrid*>(m_Grid);
  // The index moves on only past kept ids, since erasing shifts the next one into place. Without
  // the lookup every id counts as gone and is erased, so it must be set before squares with
  // objects are read.
  for (size_t i = 0; i < m_Objects.size();) {
    CFootprint* footprint = grid != nullptr && grid->m_FindStructureFootprint
                                ? grid->m_FindStructureFootprint(m_Objects[i])
                                : nullptr;
    if (footprint == nullptr) {
      // Gone (or not a structure): it no longer stands here.
      m_Objects.erase(m_Objects.begin() + std::ptrdiff_t(i));
      continue;
    }
    out.push_back(footprint);
    ++i;
  }
}

// Used as the moment to rebuild path data; the box and the flag passed in are left untouched.
bool CGridSquare::UpdateBounds(CRenderablePatchGrid*, CBox&, uint8_t&) {
  if (m_Grid != nullptr) {
    std::vector<CFootprint*> objects;
    GetObjects(objects);
    RegeneratePathData(objects, m_Grid->GetRootPath(), m_Grid, m_Grid->GetMetersPerGrid());
  }
  m_PassStamp = GetGroundDrawPass();
  return false;
}

bool CGridSquare::IsWaterAt(CPathGrid* grid, const PathBlock&, float x, float y, float z) {
  auto* game = dynamic_cast<CGameGrid*>(grid);
  if (game == nullptr) return false;
  static const float kOffsets[8][2] = {{0, 0}, {16, 16}, {16, 0}, {0, 16},
                                       {4, 4}, {12, 12}, {4, 12}, {12, 4}};
  // One part must cover the whole 16 x 16 block; a block shared between two parts is not water.
  for (const WaterPart& part : game->m_WaterParts) {
    const CBox& b = part.bounds;
    if (!(x >= b.min.x && x <= b.max.x && y >= b.min.y && y <= b.max.y)) continue;
    if (!(x + 16 >= b.min.x && x + 16 <= b.max.x && y + 16 >= b.min.y && y + 16 <= b.max.y)) continue;
    bool all = true;
    for (int32_t i = 0; i < 8 && all; ++i) {
      const float dx = kOffsets[i][0], dy = kOffsets[i][1];
      C3DVector hit;
      all = game->PickWater(part, C3DVector(x + dx, y + dy, z + 100.0f),
                            C3DVector(x - dx, y - dy, z - 100.0f), hit);
      // Only the four inner points must have water above the ground; the corners need no more than
      // a hit.
      if (all && i >= 4) all = hit.z > game->GroundPoint(x + dx, y + dy).z;
    }
    if (all) return true;
  }
  return false;
}

// ------------------------------------------------------------------- grid

CGameGrid::CGameGrid() = default;

CGameGrid::~CGameGrid() {
  // The terrain was given plain pointers to the squares, so they are withdrawn while the squares
  // still exist.
  UnregisterSquares();
}

void CGameGrid::UnregisterSquares() {
  if (m_Terrain == nullptr || m_Squares.empty()) return;
  std::vector<CGroundDrawInterface*> squares;
  squares.reserve(m_Squares.size());
  for (auto& square : m_Squares) squares.push_back(static_cast<CGridSquare*>(square.get()));
  m_Terrain->RemoveGroundDrawInterfaces(squares);
}

void CGameGrid::AllocSquares(int32_t count) {
  // Must come before the clear, which deletes the squares the terrain may still point to.
  UnregisterSquares();
  m_Squares.clear();
  // A negative count would turn into a huge size here; it is taken as 0 and the loop adds nothing.
  m_Squares.reserve(size_t(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    m_Squares.push_back(std::make_unique<CGridSquare>());
    m_Squares.back()->m_Grid = this;
  }
}

void CGameGrid::GetSquareObjects(CPathGridSquare* square, std::vector<CFootprint*>& out) {
  if (square != nullptr) square->GetObjects(out);
}

float CGameGrid::GetExtraCost(const CBox& box) {
  // Fire makes a way dearer but does not close it. Without the callback nothing is added.
  return m_IsBurningInBox && m_IsBurningInBox(box) ? 128.0f : 0.0f;
}

bool CGameGrid::Serialize(std::FILE* file, bool writing) {
  if (!CPathGrid::Serialize(file, writing)) return false;
  // One byte follows the base grid's data: written as 0, and on reading its value is ignored, but
  // a file that ends before it fails.
  uint8_t zero = 0;
  return writing ? std::fwrite(&zero, 1, 1, file) == 1 : std::fread(&zero, 1, 1, file) == 1;
}

void CGameGrid::CollectWaterBodies() {
  static const char* const kNames[] = {"joint_river", "joint_ocean", "joint_water", "joint_lake"};
  for (CMeshInstance* object : m_LevelObjects) {
    if (object == nullptr) continue;
    bool added = false;
    // Names are tried in order and the first match ends the search, so an object gives at most one
    // part: with both a river and a lake, the river.
    for (const char* name : kNames) {
      for (const CMeshInstance::AttachedEntry& entry : object->m_Attached) {
        CMeshInstance* part = entry.m_pInstance;
        if (part == nullptr || !EqualNoCase(part->GetSourceMeshName(), name)) continue;
        CBox bounds;
        part->GetBounds(bounds, false);
        m_WaterParts.push_back(WaterPart{part, bounds});
        added = true;
        break;
      }
      if (added) break;
    }
  }
}

bool CGameGrid::PickWater(const WaterPart& part, const C3DVector& from, const C3DVector& to,
                          C3DVector& hit) const {
  // Until meshes can be picked, a water part is the top face of its box.
  const float top = part.bounds.max.z;
  // A positive product means both ends lie on the same side of the surface. The second test keeps
  // a level line from dividing by zero below.
  if ((from.z - top) * (to.z - top) > 0.0f || from.z == to.z) return false;
  // From z 110 to z 10 with the surface at 40, t is 70 / 100 = 0.7 and the hit lies at z 40.
  const float t = (from.z - top) / (from.z - to.z);
  hit = from + (to - from) * t;
  return hit.x >= part.bounds.min.x && hit.x <= part.bounds.max.x && hit.y >= part.bounds.min.y &&
         hit.y <= part.bounds.max.y;
}

bool CGameGrid::IsOverWater(float x, float y, float z) {
  for (const WaterPart& part : m_WaterParts) {
    const CBox& b = part.bounds;
    if (!(x >= b.min.x && x <= b.max.x && y >= b.min.y && y <= b.max.y)) continue;
    C3DVector hit;
    // A plumb line, so water counts up to 3000 above or below the given height.
    if (PickWater(part, C3DVector(x, y, z + 3000.0f), C3DVector(x, y, z - 3000.0f), hit)) return true;
  }
  return false;
}

void CGameGrid::InitializeGame(int32_t squareSize) {
  // Comes first because IsWaterAt reads these parts, so path data built from here on can see the
  // water.
  CollectWaterBodies();
  Initialize(squareSize, false, false);
  std::vector<CFootprint*> objects;
  for (int32_t row = 0; row < m_Rows; ++row) {
    for (int32_t column = 0; column < m_Columns; ++column) {
      auto* square = static_cast<CGridSquare*>(GetSquare(column, row));
      objects.clear();
      GetSquareObjects(square, objects);
      square->RegeneratePathData(objects, &m_RootPath, this, m_SquareSize);
      if (m_Terrain != nullptr) {
        const C3DVector& p = square->m_Position;
        const float s = float(m_SquareSize);
        // Reaches 200 below and above the square's position: at (64, 0, 10) with size 64, from
        // (64, 0, -190) to (128, 64, 210).
        const CBox box(p - C3DVector(0.0f, 0.0f, 200.0f), p + C3DVector(s, s, 200.0f));
        square->m_Box = box;
        m_Terrain->ModifyTerrain(square, box, false, true);
      }
    }
  }
  ReserveForRebuilds(2.0f * kClearingRebuildHalfSize);
}
