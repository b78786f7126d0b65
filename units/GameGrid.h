#pragma once
// The game's path grid: squares that list the structures standing on them and
// take part in the terrain's ground passes, water bodies, and the fire's
// extra cost.

#include <cstdint>
#include <functional>
#include <vector>

#include "render/terrain/GroundDrawInterface.h"
#include "units/PathGrid.h"

class CGridSquare : public CPathGridSquare, public CGroundDrawInterface {
 public:
  CGridSquare();

  void GetObjects(std::vector<CFootprint*>& out) override;
  bool IsWaterAt(CPathGrid* grid, const PathBlock& block, float x, float y, float z) override;
  // Rebuilds the square's regions once per terrain pass; never moves.
  bool UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) override;

  // Adds the id unless it is listed.
  void AddObject(uint32_t id);
  std::vector<uint32_t>* GetOccupantList() { return &m_Objects; }

  std::vector<uint32_t> m_Objects;
};

struct WaterPart {
  CMeshInstance* instance = nullptr;
  CBox bounds;
};

class CGameGrid : public CPathGrid {
 public:
  CGameGrid();
  ~CGameGrid() override;

  bool Serialize(std::FILE* file, bool writing) override;
  void AllocSquares(int32_t count) override;
  void GetSquareObjects(CPathGridSquare* square, std::vector<CFootprint*>& out) override;
  float GetExtraCost(const CBox& box) override;
  virtual void InitializeGame(int32_t squareSize);

  bool IsOverWater(float x, float y, float z);
  void CollectWaterBodies();
  // A vertical pick against a water part between two points; the hit point
  // on success.
  bool PickWater(const WaterPart& part, const C3DVector& from, const C3DVector& to, C3DVector& hit) const;

  std::vector<WaterPart> m_WaterParts;

  // --- Reached through the level until structures and the fire are joined
  // to the grid: the footprint of a structure by its id (null when the id
  // names no structure or no object), and whether the fire burns in a box. ---
  std::function<CFootprint*(uint32_t id)> m_FindStructureFootprint;
  std::function<bool(const CBox& box)> m_IsBurningInBox;

 private:
  void UnregisterSquares();
};
