#pragma once
// The effects of one effect marker that sits on the level mesh itself: a
// world object of their own, ticked with the level's objects and drawn
// through the octree.

#include "core/spatial/BoundedObject.h"
#include "framework/attach/AttachObjectCarrier.h"
#include "framework/world/GameObject.h"

class CStaticTerrainAttachment : public CGameObject, public CAttachObjectCarrier, public CBoundedObject {
 public:
  CStaticTerrainAttachment() = default;
  ~CStaticTerrainAttachment() override = default;

  void Tick(float seconds) override;
  const char* GetName() override { return "<Static Terrain Attachment>"; }
  void Render(CRenderContext* context) override;

  // The union of the effects' boxes (a zero-size box at the octree's minimum
  // corner when none has one), handed to the hierarchy as a static object.
  void UpdateBounds();
};
