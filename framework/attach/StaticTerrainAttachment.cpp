/*
 * Ticks and draws a set of attach objects as one static world object and gives the hierarchy a
 * single box around them. UpdateBounds reads the boxes of the objects present, so it has to run
 * after they are attached.
 */
#include "framework/attach/StaticTerrainAttachment.h"

#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "framework/attach/AttachObject.h"
#include "framework/world/GameWorld.h"

void CStaticTerrainAttachment::Tick(float seconds) {
  TickAttachObjects(seconds);
}

void CStaticTerrainAttachment::Render(CRenderContext* context) {
  for (CAttachObject* object : m_AttachObjects) object->Render(context);
}

void CStaticTerrainAttachment::UpdateBounds() {
  C3DVector corner;
  CGameWorld* world = GetGameWorld();
  CSpacialHeirarchy* octree = world != nullptr ? world->GetOctree() : nullptr;
  COctreeNode* root = octree != nullptr ? octree->GetRoot() : nullptr;
  if (root != nullptr) corner = root->GetBox().min;
  CBox box;
  box.SetFromCenterRadius(corner, 0.0f);
  bool found = false;
  for (CAttachObject* object : m_AttachObjects) {
    const CBox b = object->GetBounds();
    // Boxes without extent are left out, so they cannot stretch the union.
    if (!((b.max - b.min).LengthSquared() > 0.0f)) continue;
    if (!found) {
      box = b;
      found = true;
    } else {
      box.Union(b);
    }
  }
  // Set before the hierarchy is told, so the flag is in place by then.
  if (found) CBoundedObject::m_Flags |= kBoundedRenderable;
  NotifyHierarchy(box);
  CBoundedObject::m_Flags |= kBoundedStatic;
}
