#pragma once
// A placed plant of the terrain (CTerrainDecoration) and its ground-draw part
// (CDecorationGDI). The world sets the factory that makes each decoration's
// part, so the game's decorations can take part in the fire.
//
// The part draws the plant into the ground texture: its footprint (when its
// mesh has a ground marker) and its ground shadow for each shadow light, and
// stands the plant again on the ground after an edit.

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
  // Releases the instance (out of the imposter set first) and clears the
  // record; the part stays.
  void Reset();
  // The cached world box is made again on the next GetBounds.
  void DropBounds() { m_BoundsValid = false; }
  // Enters the instance in the terrain's imposter set unless it has a
  // record there already; leaves it; refreshes its record.
  void JoinImposters();
  void LeaveImposters();
  void RefreshImposter();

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
  // The instance's "JOINT_GROUND" attachment (hidden in the scene, drawn as
  // the footprint), or null.
  CMeshInstance* m_GroundMarker = nullptr;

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

  // Takes the ground point and normal under the plant from the terrain it
  // is attached to.
  void OnAttached() override;
  // After an edit: the plant stands again on the ground under it (aligned to
  // the slope as its plant asks, each axis keeping its length); box becomes
  // its new world box and flag its plant's shadow flag. False without an
  // instance or when no ground lies under it.
  bool UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) override;
  // The footprint: the ground marker drawn into the ground (only for plants
  // with one, see m_Draws).
  void Draw(CRenderContext* context) override;
  // The plant's ground shadow for the light (record) when its plant casts one.
  void DrawShadow(CRenderContext* context, void* record) override;
  // Plants of one mesh draw together: the mesh source's sort key.
  uint32_t GetDrawOrder() override;

  C3DVector m_GroundNormal{0.0f, 0.0f, 1.0f};

 private:
  // The record is owned by a patch's array, never const in itself.
  CTerrainDecoration* Decoration() const { return const_cast<CTerrainDecoration*>(m_Decoration); }
  const CTerrainDecoration* m_Decoration;
};

// While on (the default), every plant that gets a mesh instance joins the
// terrain's imposter set; the terrain editor switches it off while it paints
// and enters the plants afterwards (AddDecorationsToImposters).
void SetDecorationsJoinImposters(bool on);
bool GetDecorationsJoinImposters();

// Makes a decoration's ground-draw part; null falls back to a plain part.
using DecorationGDIFactory = std::unique_ptr<CDecorationGDI> (*)(const CTerrainDecoration* decoration);
void SetDecorationGDIFactory(DecorationGDIFactory factory);
DecorationGDIFactory GetDecorationGDIFactory();
// The part for a decoration through the factory that is set.
std::unique_ptr<CDecorationGDI> CreateDecorationGDI(const CTerrainDecoration* decoration);
