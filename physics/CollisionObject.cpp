/*
 * Turns six booleans into flag bits and lets a static primitive answer an ownership test through
 * its owner.
 */
#include "physics/CollisionObject.h"

void CCollisionObject::SetCollisionFlags(bool f4, bool f8, bool f10, bool f20, bool f40, bool f80) {
  const bool on[6] = {f4, f8, f10, f20, f40, f80};
  for (int i = 0; i < 6; ++i) {
    // For i = 3 this gives 0x20, the bit for f20.
    const uint32_t bit = 0x4u << i;
    m_Flags = on[i] ? (m_Flags | bit) : (m_Flags & ~bit);
  }
}

bool CStaticCollisionPrimative::TestOwner() const {
  auto* owner = dynamic_cast<const CCollisionObject*>(m_pOwner);
  return owner != nullptr && (owner->GetFlags() & kCollisionQueryable) != 0 && owner->TestOwner();
}
