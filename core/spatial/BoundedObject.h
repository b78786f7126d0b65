#pragma once
// The least of a bounded object that the fire's node containers need until the
// spatial hierarchy stands: a box, class bits and a flag word. Registration
// with the hierarchy and its queries arrive with the hierarchy itself; until
// then nothing is registered and the destructor has nothing to remove.

#include <cstdint>

#include "core/math/Box.h"

class CRenderContext;

class CBoundedObject {
 public:
  CBoundedObject(uint32_t classBits, uint32_t flags) : m_ClassBits(classBits), m_Flags(flags) {}
  virtual ~CBoundedObject() = default;
  CBoundedObject(const CBoundedObject&) = delete;
  CBoundedObject& operator=(const CBoundedObject&) = delete;

  // Stores a new box (and would move a registered object in the hierarchy).
  void UpdateBounds(const CBox& box) { m_Bounds = box; }
  const CBox& GetBounds() const { return m_Bounds; }

  uint32_t GetClassBits() const { return m_ClassBits; }
  uint32_t GetFlags() const { return m_Flags; }

  // Called by the hierarchy's visibility pass with the frame's context.
  virtual void OnVisible(CRenderContext* context) { (void)context; }

 private:
  CBox m_Bounds;
  uint32_t m_ClassBits;
  uint32_t m_Flags;
};
