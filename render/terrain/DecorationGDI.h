#pragma once
// A foliage decoration's ground-draw part: the decoration it draws (its plant
// kind's foliage colour, its own colour, its mesh instance, its ground
// position) and the terrain it stands on. The world sets the factory that
// makes each decoration's part, so the game's decorations can take part in
// the fire.
//
// Stand-in until the terrain's decorations draw: the part keeps the
// decoration's record and draws nothing into the ground.

#include <cstdint>
#include <memory>

#include "render/terrain/GroundDrawInterface.h"

class CMeshInstance;
class CRenderablePatchGrid;

// What the terrain knows of one decoration.
struct CTerrainDecoration {
  // The plant kind's colour on the foliage map (0xAARRGGBB).
  uint32_t m_FoliageColor = 0;
  // The decoration's own colour (0xAARRGGBB), the untinted look.
  uint32_t m_Color = 0xFFFFFFFFu;
  CMeshInstance* m_Instance = nullptr;
  C3DVector m_GroundPosition;
  CRenderablePatchGrid* m_Terrain = nullptr;
};

class CDecorationGDI : public CGroundDrawInterface {
 public:
  // The record must outlive the part.
  explicit CDecorationGDI(const CTerrainDecoration* decoration) : m_Decoration(decoration) {}

  const CTerrainDecoration* GetDecoration() const { return m_Decoration; }
  CMeshInstance* GetMeshInstance() const {
    return m_Decoration != nullptr ? m_Decoration->m_Instance : nullptr;
  }
  C3DVector GetGroundPosition() const override {
    return m_Decoration != nullptr ? m_Decoration->m_GroundPosition : C3DVector();
  }

 private:
  const CTerrainDecoration* m_Decoration;
};

// Makes a decoration's ground-draw part; null falls back to a plain part.
using DecorationGDIFactory = std::unique_ptr<CDecorationGDI> (*)(const CTerrainDecoration* decoration);
void SetDecorationGDIFactory(DecorationGDIFactory factory);
// The part for a decoration through the factory that is set.
std::unique_ptr<CDecorationGDI> CreateDecorationGDI(const CTerrainDecoration* decoration);
