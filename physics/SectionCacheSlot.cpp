/*
 * Keeps the polygons and box trees of terrain sections in a fixed set of slots, ordered by recent
 * use. Assign takes a slot from its old holder and rebuilds it for a new section, while Touch and
 * Retire move slots within a doubly linked list held as indices. EnterSectionCache and
 * LeaveSectionCache count living sections and must be paired, because the last leave frees the
 * slots and ends every reference to them.
 */
#include "physics/SectionCacheSlot.h"

#include "physics/TerrainCollisionSection.h"

namespace {
std::unique_ptr<SectionCache> s_Cache;
uint32_t s_LivingSections = 0;
}  // namespace

SectionCacheSlot::SectionCacheSlot()
    : m_Polygons(std::make_unique<CTerrainPolygon[]>(kSectionFaces)),
      m_Boxes(std::make_unique<CBoundedBase[]>(kSectionTreeBoxes)) {}

const CBoundedBase& SectionCacheSlot::NodeBox(uint32_t level, uint32_t index) const {
  if (int32_t(level) >= m_Depth) return m_Polygons[index];
  // Inner boxes lie level by level from the root, level L starting at 2^L - 1: level 2, index 1 is
  // box 4.
  return m_Boxes[(1u << level) - 1 + index];
}

void SectionCacheSlot::Assign(CTerrainCollisionSection* section) {
  // Tells the old holder that its slot is gone. The new section's m_Slot is not set here.
  if (m_pHolder != nullptr) m_pHolder->m_Slot = -1;
  m_pHolder = nullptr;
  m_Depth = -1;
  m_LastUse = 0;
  if (section == nullptr) return;
  m_pHolder = section;

  const uint32_t count = section->GetFaceCount();
  // The smallest depth whose leaves hold all faces: 100 faces give 7 (128 leaves), one face gives
  // 0. The count must not exceed kSectionFaces.
  int32_t depth = 0;
  while ((1u << depth) < count) ++depth;
  m_Depth = depth;
  m_FirstLeaf = (1 << depth) - 1;

  for (uint32_t i = 0; i < count; ++i)
    m_Polygons[i].Init(section->GetNode(), int32_t(section->GetFirstFace() + i), section->GetOwner());
  // The leaves past the last face only pad the tree's lowest level.
  for (uint32_t i = count; i < kSectionFaces && count > 0; ++i)
    m_Polygons[i].m_Bounds = m_Polygons[count - 1].m_Bounds;

  // Upwards from just above the leaves, as each union reads the finished level below.
  for (int32_t level = depth - 1; level >= 0; --level) {
    const uint32_t nodes = 1u << level;
    for (uint32_t j = 0; j < nodes; ++j) {
      CBox& box = m_Boxes[nodes - 1 + j].m_Bounds;
      box.SetToUnion(NodeBox(uint32_t(level) + 1, 2 * j).m_Bounds,
                     NodeBox(uint32_t(level) + 1, 2 * j + 1).m_Bounds);
    }
  }
}

SectionCache::SectionCache() {
  for (int32_t i = 0; i < int32_t(kSectionCacheSlots); ++i) {
    slots[i].m_Newer = i - 1;
    slots[i].m_Older = i + 1 < int32_t(kSectionCacheSlots) ? i + 1 : -1;
  }
}

void SectionCache::Unlink(int32_t slot) {
  // The slot's own links are cleared last, after its neighbours or the list ends have taken them
  // over.
  SectionCacheSlot& s = slots[slot];
  if (s.m_Newer >= 0)
    slots[s.m_Newer].m_Older = s.m_Older;
  else
    newest = s.m_Older;
  if (s.m_Older >= 0)
    slots[s.m_Older].m_Newer = s.m_Newer;
  else
    oldest = s.m_Newer;
  s.m_Newer = s.m_Older = -1;
}

void SectionCache::Touch(int32_t slot) {
  if (slot == newest) return;
  Unlink(slot);
  slots[slot].m_Older = newest;
  if (newest >= 0) slots[newest].m_Newer = slot;
  newest = slot;
  if (oldest < 0) oldest = slot;
}

// Puts the slot at the end from which the next one is reused.
void SectionCache::Retire(int32_t slot) {
  if (slot == oldest) return;
  Unlink(slot);
  slots[slot].m_Newer = oldest;
  if (oldest >= 0) slots[oldest].m_Older = slot;
  oldest = slot;
  if (newest < 0) newest = slot;
}

SectionCache& EnterSectionCache() {
  if (s_LivingSections++ == 0 || !s_Cache) s_Cache = std::make_unique<SectionCache>();
  return *s_Cache;
}

void LeaveSectionCache() {
  // The first test keeps an unmatched call from wrapping the count below zero.
  if (s_LivingSections > 0 && --s_LivingSections == 0) s_Cache.reset();
}

SectionCache* GetSectionCache() {
  return s_Cache.get();
}
