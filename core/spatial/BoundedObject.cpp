/*
 * Ties bounded objects to the level's hierarchy and to the attachments hung on them. The
 * registered flag together with a live g_SpacialHeirarchy decides whether a new box or a
 * destruction goes through the hierarchy or concerns the object alone. Attachments form a chain
 * that an entry can leave without a search.
 */
#include "core/spatial/BoundedObject.h"

#include "core/math/Intersection.h"
#include "core/spatial/OctreeNode.h"
#include "core/spatial/SpacialHeirarchy.h"

void CBoundedAttachment::LinkTo(CBoundedObject& object) {
  // An entry sits on one chain at a time. This also resets index to -1, so an index must be set
  // after linking.
  Unlink();
  next = object.m_Attachments;
  back = &object.m_Attachments;
  if (next) next->back = &next;
  object.m_Attachments = this;
}

void CBoundedAttachment::Unlink() {
  // back is the address of the pointer that leads here, the object's head or the previous entry's
  // next, so the head needs no special case.
  if (back) *back = next;
  if (next) next->back = back;
  next = nullptr;
  back = nullptr;
  index = -1;
}

CBoundedObject::~CBoundedObject() {
  // With no hierarchy left (the level is gone) there is nothing to leave.
  if ((m_Flags & kBoundedRegistered) && g_SpacialHeirarchy) g_SpacialHeirarchy->Remove(this);
  // The entries put by for its cells go with it (while a hierarchy lives:
  // the spare list is one of the running level's).
  if (m_Links && g_SpacialHeirarchy) COctreeNode::ReleaseEntries(kDynamicEntriesReserved);
  m_Links.reset();
  while (m_Attachments) m_Attachments->Unlink();
}

bool CBoundedObject::Intersect(GenericIntersection& query) {
  return query.TestBox(m_Bounds);
}

void CBoundedObject::ContainerCollect(BoundedObjectList&, uint32_t) {}
void CBoundedObject::ContainerQueryBox(const CBox&, BoundedObjectList&, uint32_t, uint32_t) {}
void CBoundedObject::ContainerQueryExpression(CSpacialQuery&, BoundedObjectList&, uint32_t) {}
bool CBoundedObject::ContainerRayPick(GenericIntersection&, CBoundedObject**, uint32_t, bool, uint32_t) {
  return false;
}

void CBoundedObject::NotifyHierarchy(const CBox& box) {
  if ((m_Flags & kBoundedRegistered) && g_SpacialHeirarchy) {
    g_SpacialHeirarchy->Update(this, box);
    return;
  }
  m_Bounds = box;
}

void CBoundedObject::SetDynamic(bool dynamic) {
  if (dynamic)
    m_Flags &= ~uint32_t(kBoundedStatic);
  else
    m_Flags |= kBoundedStatic;
}

void CBoundedObject::SetFlags(bool renderable, bool flag2000, bool flag400, bool flag1000, bool flag800) {
  // Other bits keep their value: flags 0x3 with all five arguments true become 0x3E03.
  auto put = [this](uint32_t bit, bool on) { m_Flags = on ? (m_Flags | bit) : (m_Flags & ~bit); };
  put(kBoundedRenderable, renderable);
  put(kBoundedDrawFlag2000, flag2000);
  put(kBoundedDrawFlag400, flag400);
  put(kBoundedDrawFlag1000, flag1000);
  put(kBoundedDrawFlag800, flag800);
  put(kBoundedDrawFlag10000000, !flag800);
}
