#pragma once
// A bounded object that takes part in collision queries: the level's spatial
// hierarchy asks it through Intersect and draws it through Render, and it
// keeps the query and render bits of its flag word.

#include <cstdint>

#include "core/spatial/BoundedObject.h"

struct MaterialTypeRecord;

// Flag bits of collision objects in the bounded-object flag word.
inline constexpr uint32_t kCollisionQueryable = 0x4;
inline constexpr uint32_t kCollisionFlag8 = 0x8;
inline constexpr uint32_t kCollisionFlag10 = 0x10;
inline constexpr uint32_t kCollisionFlag20 = 0x20;
inline constexpr uint32_t kCollisionFlag40 = 0x40;
inline constexpr uint32_t kCollisionFlag80 = 0x80;
inline constexpr uint32_t kCollisionPlainTriangle = 0x100;
inline constexpr uint32_t kCollisionGround = 0x20000;
inline constexpr uint32_t kCollisionOwnedElsewhere = 0x80000;
inline constexpr uint32_t kCollisionAdded = 0x80002;
inline constexpr uint32_t kCollisionOwned = 0x2000000;
inline constexpr uint32_t kCollisionWater = 0x8000000;
inline constexpr uint32_t kCollisionPatchReady = 0x20000000;
inline constexpr uint32_t kCollisionOwnerSet = 0x40000000;
inline constexpr uint32_t kCollisionPolygonReady = 0x80000000;

class CCollisionObject : public CBoundedObject {
 public:
  CCollisionObject() { m_Flags |= kCollisionQueryable | uint32_t(kBoundedRenderable); }

  // Sets or clears 0x4, 0x8, 0x10, 0x20, 0x40 and 0x80 in that order.
  void SetCollisionFlags(bool f4, bool f8, bool f10, bool f20, bool f40, bool f80);
  virtual const void* GetCollisionRecord() const { return nullptr; }
  virtual bool TestOwner() const { return false; }
};

// One element of an array of static faces or patches: its material record
// and the object that stands for its node in the world.
class CStaticCollisionPrimative : public CCollisionObject {
 public:
  const void* GetCollisionRecord() const override { return &m_CollisionRecord; }
  // The owner answers when it is a queryable collision object.
  bool TestOwner() const override;

  const MaterialTypeRecord* GetMaterialRecord() const { return m_pMaterial; }
  CBoundedObject* GetOwner() const { return m_pOwner; }

 protected:
  uint32_t m_CollisionRecord = 1;
  const MaterialTypeRecord* m_pMaterial = nullptr;
  CBoundedObject* m_pOwner = nullptr;
};
