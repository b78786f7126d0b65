#pragma once
// A placed plant of the terrain (CTerrainDecoration) and its ground-draw part
// (CDecorationGDI). The world sets the factory that makes each decoration's
// part, so the game's decorations can take part in the fire.
//
// The part keeps the decoration's record; drawing into the ground (footprint,
// shadow, re-fit to an edited patch) is not done yet.

#include <cstdint>
#include <memory>

#include "core/files/ByteFields.h"
#include "core/math/Box.h"
#include "core/math/Color.h"
#include "render/terrain/GroundDrawInterface.h"

class CDecorationGDI;
class CMeshInstance;
class CRenderablePatchGrid;
class CTerrainDecorationInfo;
class CTerrainDecorationReader;

// One placed plant: its plant kind, the mesh instance it owns, its colour and
// size, its cached world box and its ground-draw part. A slot of a patch's
// decoration array is free while it has no mesh instance.
class CTerrainDecoration {
 public:
  CTerrainDecoration();
  ~CTerrainDecoration();
  CTerrainDecoration(CTerrainDecoration&&) noexcept;
  CTerrainDecoration& operator=(CTerrainDecoration&&) noexcept;

  // Takes the instance (the old one is released); null frees the slot.
  void SetMeshInstance(std::unique_ptr<CMeshInstance> instance);
  // Stores the colour and shows it on the instance: red, green and blue as a
  // colour multiplier and alpha as opacity.
  void SetColour(CColor colour);
  // The instance's world box, computed once (an empty box without one).
  const CBox& GetBounds();
  // The ground-draw part, made through the factory on first use.
  CDecorationGDI* GetGDI();
  // Releases the instance and clears the record; the part stays.
  void Reset();

  // What the path grid, the fire and the units read of a plant: whether it
  // was cleared (its instance hidden), its opacity, its scale and its trunk
  // radius (the plant's walk radius, 0 without a plant).
  bool IsRemoved() const;
  float GetOpacity() const;
  float GetScale() const { return m_Size; }
  float GetTrunkRadius() const;
  // Clearing hides the instance with its attachments; restoring shows them.
  void SetRemoved(bool removed);

  // The record: the saveable header, version 3, colour, the plant's colour
  // key and index, whether an instance follows and its 12-float transform, a
  // light-state byte (0) and the size. Reading resolves the plant through the
  // reader and recreates the instance on the plant's mesh; false for a cut or
  // inconsistent record.
  void Serialize(std::vector<uint8_t>& out);
  bool Deserialize(bytefields::Cursor& in, const CTerrainDecorationReader* reader);

  // The plant kind's colour on the foliage map (0xAARRGGBB).
  uint32_t m_FoliageColor = 0;
  // The decoration's own colour (0xAARRGGBB), the untinted look.
  uint32_t m_Color = 0xFFFFFFFFu;
  // The instance (owned when the decoration made or was given it).
  CMeshInstance* m_Instance = nullptr;
  C3DVector m_GroundPosition;
  CRenderablePatchGrid* m_Terrain = nullptr;
  const CTerrainDecorationInfo* m_Info = nullptr;
  uint8_t m_Flags = 0;
  float m_Size = 1.0f;

 private:
  std::unique_ptr<CMeshInstance> m_OwnedInstance;
  std::unique_ptr<CDecorationGDI> m_GDI;
  CBox m_Bounds;
  bool m_BoundsValid = false;
};

class CDecorationGDI : public CGroundDrawInterface {
 public:
  // The record must outlive the part.
  explicit CDecorationGDI(const CTerrainDecoration* decoration) : m_Decoration(decoration) {}

  const CTerrainDecoration* GetDecoration() const { return m_Decoration; }
  void SetDecoration(const CTerrainDecoration* decoration) { m_Decoration = decoration; }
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
