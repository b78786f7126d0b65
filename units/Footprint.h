#pragma once
// The ground cells a placed structure or path covers, in its own frame, with
// its current placement. The command layer moves a footprint with the cursor,
// tests it against the path grid and against nearby footprints, and draws it
// with one colour per cell: its kind colour when free, red where blocked.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"

class CPathGrid;
class CRenderContext;
class CTexture;
class CPatchChild;

struct CFootprintCell {
  C3DVector local;  // integer cell coordinates, z 0
  C3DVector world;  // the cell centre in the world, valid after an update
  int32_t kind = 0;
  uint32_t colour = 0;
};

enum FootprintKind : int32_t { kFootprintSolid = 0, kFootprintUnwalkable = 1, kFootprintLine = 2 };

inline constexpr uint32_t kFootprintBlockedColour = 0x7FFF0000u;
inline constexpr uint32_t kFootprintDecorationColour = 0x7FFF4000u;

class CFootprint {
 public:
  CFootprint();

  void AddCell(int32_t x, int32_t y, int32_t kind, bool replace);
  // The other footprint's rotation, and its position cut to whole numbers.
  void CopyFrom(const CFootprint& other);
  // World positions and bounds afresh when the placement changed.
  void Update();
  void ResetCellColours();
  void SetCellColours(uint32_t colour);
  // True when any cell lies on a blocked or missing cell of the path grid.
  bool TestAgainstWorldFootprint(const CPathGrid* grid, bool testSecondLayer);
  // True when any cell lies on a cell of the other footprint.
  bool TestAgainstObject(CFootprint& other);
  // Footprints of the path objects around this one in the level's index.
  void CollectNearbyFootprints(std::vector<CFootprint*>& out);
  // The cells in their colours on the ground, through the texture (none: plain).
  void Render(CRenderContext& context, const CPatchChild* terrain, CTexture* texture = nullptr);

  static uint32_t CellKey(int32_t x, int32_t y);
  static uint32_t KindColour(int32_t kind);

  const std::unordered_map<uint32_t, CFootprintCell>& GetCells() const { return m_Cells; }
  const CFootprintCell* FindCell(int32_t x, int32_t y) const;
  const CBox& GetBounds() const { return m_Bounds; }

  // Placement: rotation rows and position.
  COrientation m_Placement;
  std::unordered_map<uint32_t, CFootprintCell> m_Cells;
  COrientation m_LastPlacement;
  CBox m_Bounds;

 private:
  void ForceUpdate();
};
