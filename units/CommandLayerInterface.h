#pragma once
// What units, structures and the game rules ask of the level's command layer:
// the selection, the lists of idle units, of units in danger and of the
// objects drawn with overlays this frame. The player interface implements it
// as a layer of the world's stack; the level makes one when it opens
// (through the factory the program installs, UnitsHost) and answers it through
// CUnitLevel::GetCommandLayer. Ids only: an object that dies simply stops
// resolving.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "framework/world/GameActionLayer.h"
#include "units/UnitsHost.h"

class CRenderContext;
class CUnitLevel;

class CCommandLayerInterface : public CGameActionLayer {
 public:
  CCommandLayerInterface() = default;
  // Tells the level it served that it is gone.
  ~CCommandLayerInterface() override;
  CCommandLayerInterface(const CCommandLayerInterface&) = delete;
  CCommandLayerInterface& operator=(const CCommandLayerInterface&) = delete;

  virtual void SelectObject(uint32_t id) = 0;
  virtual void DeselectObject(uint32_t id) = 0;
  virtual void ClearSelection() = 0;
  virtual bool IsSelected(uint32_t id) const = 0;

  // False when the id is refused or already listed.
  virtual bool AddIdleUnit(uint32_t id) = 0;
  // False when the id was not listed.
  virtual bool RemoveIdleUnit(uint32_t id) = 0;
  virtual bool AddDangerUnit(uint32_t id) = 0;
  virtual bool RemoveDangerUnit(uint32_t id) = 0;

  // Objects whose markers and status graphics the layer draws: structures
  // join when they enter the world, units when they enter it on their own
  // (not inside a carrier), and both again each frame the scene draws them.
  // Ids of objects gone are skipped where drawn.
  virtual void AddOverlayObject(uint32_t id) = 0;

  // The level's scene hook: markers under the units of the overlay list,
  // selection boxes, the drag frame and the order previews, drawn inside
  // the 3D scene; rebuilds the list of objects whose status graphics show.
  using CGameActionLayer::Render;
  virtual void Render(CRenderContext& context) = 0;
  // The level's overlay hook: the status graphics (bars and icons) of this
  // frame, drawn after the scene within the depth range the level set.
  virtual void RenderOverlays(CRenderContext& context) = 0;
  // The overlay list holds the objects drawn this frame: the level empties
  // it before its scene, whose units and structures add themselves again.
  virtual void ClearOverlayObjects() = 0;

  // The level this layer serves; null once either has gone.
  CUnitLevel* GetOwnerLevel() const { return m_OwnerLevel; }

 private:
  friend class CUnitLevel;
  CUnitLevel* m_OwnerLevel = nullptr;
};

// How the level makes its command layer: the units' host's (the player
// interface's). Null without one, and a level then has no command layer.
CommandLayerFactory GetCommandLayerFactory();

// The structure of the current level whose ground rectangle holds the point
// in the plane (edges included). A structure other than the Command Center
// wins over it, so a camp placed on the centre's ground can be pointed at;
// -1 (none) without one.
uint32_t GetStructureAt(const C3DVector& point);
