#pragma once
// The process-wide cache behind the terrain's collision sections: 256 slots,
// each holding the polygons of one section's faces and the box tree over
// them, and a use list that hands the least recently used slot to the next
// section that needs one. The cache lives from the first section's
// construction to the last section's destruction. Main thread only.

#include <cstdint>
#include <memory>

#include "core/spatial/BoundedObject.h"
#include "physics/TerrainPolygon.h"

class CTerrainCollisionSection;

inline constexpr uint32_t kSectionFaces = 128;
inline constexpr uint32_t kSectionCacheSlots = 256;
// Inner boxes of a complete tree over 128 leaves.
inline constexpr uint32_t kSectionTreeBoxes = kSectionFaces - 1;

class SectionCacheSlot {
 public:
  SectionCacheSlot();

  // Detaches the previous holder; with a section, sets up its faces'
  // polygons and builds the box tree over them.
  void Assign(CTerrainCollisionSection* section);

  // The box of tree node `index` at `level` (the leaves are the polygons).
  const CBoundedBase& NodeBox(uint32_t level, uint32_t index) const;

  CTerrainCollisionSection* m_pHolder = nullptr;
  std::unique_ptr<CTerrainPolygon[]> m_Polygons;
  std::unique_ptr<CBoundedBase[]> m_Boxes;
  int32_t m_Depth = -1;
  int32_t m_FirstLeaf = 0;
  uint32_t m_LastUse = 0;
  // Neighbours in the use list (-1 at its ends), most recent first.
  int32_t m_Newer = -1;
  int32_t m_Older = -1;
};

// The slots and their use list.
struct SectionCache {
  SectionCacheSlot slots[kSectionCacheSlots];
  int32_t newest = 0;
  int32_t oldest = int32_t(kSectionCacheSlots) - 1;

  SectionCache();
  // Moves the slot to the front of the use list.
  void Touch(int32_t slot);
  // Moves the slot to the back of the use list.
  void Retire(int32_t slot);

 private:
  void Unlink(int32_t slot);
};

// Counts a section in; the first makes the cache.
SectionCache& EnterSectionCache();
// Counts a section out; the last destroys the cache.
void LeaveSectionCache();
// Null while no section lives.
SectionCache* GetSectionCache();
