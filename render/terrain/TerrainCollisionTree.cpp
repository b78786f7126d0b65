/*
 * Keeps a fixed set of bounding-box trees over terrain sections and answers intersection queries
 * against them. Build finds a section's tree through the 16-bit slot number that the patch set
 * stores for it; if that entry now belongs to another section, it takes over the least recently
 * used entry and has BuildSection refill it. The slots of displaced sections are not cleared, so
 * the owner and section kept in an entry decide whether a slot still counts. Intersect walks a
 * built tree from node 0 and keeps the nearest hit.
 */
#include "render/terrain/TerrainCollisionTree.h"

#include <array>
#include <cfloat>

#include "core/diag/DebugLog.h"
#include "core/math/Intersection.h"
#include "render/terrain/TerrainPatchSet.h"

namespace {

struct TreeCache {
  std::array<CTerrainCollisionTree, CTerrainCollisionTree::kCacheSize> entries;
  std::list<int> recency;  // front: least recently used
  TreeCache() {
    // Each entry holds the iterator to its own number in the list. Build only moves list nodes
    // about, which leaves list iterators valid, so this position is set once and never renewed.
    for (int i = 0; i < CTerrainCollisionTree::kCacheSize; ++i)
      entries[size_t(i)].m_LruPosition = recency.insert(recency.end(), i);
  }
};

TreeCache& Cache() {
  static TreeCache cache;
  return cache;
}

// Node indices of the running query; shared, so queries do not nest.
std::vector<uint16_t>& QueryStack() {
  static std::vector<uint16_t> stack;
  return stack;
}

bool Overlaps(const CBox& a, const CBox& b) {
  // Boxes that merely touch count as overlapping. The negated test also makes a NaN bound fail, so
  // such a box is passed over.
  for (int i = 0; i < 3; ++i)
    if (!(a.min[i] <= b.max[i] && a.max[i] >= b.min[i])) return false;
  return true;
}

}  // namespace

CTerrainCollisionTree* CTerrainCollisionTree::GetCacheEntry(int index) {
  if (index < 0 || index >= kCacheSize) return nullptr;
  return &Cache().entries[size_t(index)];
}

// The returned pointer goes to a cache entry that is reused: it stays valid, but after enough
// other sections are built its contents describe a different section.
CTerrainCollisionTree* CTerrainCollisionTree::Build(CTerrainPatchSet* patch, int section) {
  if (!patch || section < 0 || size_t(section) >= patch->m_Sections.size() ||
      size_t(section) >= patch->m_CollisionTreeSlots.size()) {
    DebugPrintf("CTerrainCollisionTree: no section %d on this patch\n", section);
    return nullptr;
  }
  TreeCache& cache = Cache();
  uint16_t& slot = patch->m_CollisionTreeSlots[size_t(section)];
  CTerrainCollisionTree* tree = nullptr;
  // A slot number can be stale. If section 3 was given entry 5 and entry 5 was later refilled for
  // section 9, the stored section no longer matches and section 3 is built again.
  if (slot < kCacheSize) {
    CTerrainCollisionTree& named = cache.entries[slot];
    if (named.m_Owner == patch && named.m_Section == section) tree = &named;
  }
  if (!tree) {
    const int index = cache.recency.front();
    tree = &cache.entries[size_t(index)];
    tree->BuildSection(patch, section);
    // The slot is recorded even when BuildSection gave up on an oversized section. The entry then
    // holds an empty tree under the right owner and section, so the next call finds it instead of
    // trying again.
    slot = uint16_t(index);
  }
  cache.recency.splice(cache.recency.end(), cache.recency, tree->m_LruPosition);
  return tree;
}

void CTerrainCollisionTree::BuildSection(CTerrainPatchSet* patch, int section) {
  m_Owner = patch;
  m_Section = section;
  m_Vertices.clear();
  m_Triangles.clear();
  m_Nodes.clear();

  const TerrainSectionCounts counts = patch->m_Sections[size_t(section)];
  // Triangle and node numbers are 16-bit; a larger section cannot be indexed.
  if (counts.triangleCount > 0xFFFFu || counts.vertexCount > 0x10000u) {
    DebugPrintf("CTerrainCollisionTree: section %d too large (%u vertices, %u triangles)\n", section,
                counts.vertexCount, counts.triangleCount);
    return;
  }
  std::vector<uint16_t> corners(size_t(counts.triangleCount) * 3, 0);
  std::vector<float> surface(size_t(counts.vertexCount) * 2, 0.0f);
  std::vector<C3DVector> positions(counts.vertexCount);
  patch->FillSection(section, corners.data(), surface.data(), positions.data());

  const COrientation& world = patch->GetWorldTransform();
  m_Vertices.resize(counts.vertexCount);
  for (uint32_t i = 0; i < counts.vertexCount; ++i) {
    const C3DVector p = world.TransformPoint(positions[i]);
    m_Vertices[i] = {surface[2 * i], surface[2 * i + 1], p.x, p.y, p.z};
  }

  m_Triangles.reserve(counts.triangleCount);
  uint32_t dropped = 0;
  for (uint32_t i = 0; i < counts.triangleCount; ++i) {
    Triangle tri;
    bool valid = true;
    for (int k = 0; k < 3; ++k) {
      tri.corners[k] = corners[3 * i + k];
      if (tri.corners[k] >= counts.vertexCount) valid = false;
    }
    // A corner beyond the section's vertices would read past them.
    if (!valid) {
      ++dropped;
      continue;
    }
    const C3DVector a = m_Vertices[tri.corners[0]].Position();
    const C3DVector b = m_Vertices[tri.corners[1]].Position();
    const C3DVector c = m_Vertices[tri.corners[2]].Position();
    tri.normal = CrossProduct(b - a, c - a);
    tri.normal.Normalize();
    tri.box.SetFromTriangle(a, b, c);
    m_Triangles.push_back(tri);
  }
  if (dropped)
    DebugPrintf("CTerrainCollisionTree: %u triangles of section %d name missing vertices\n", dropped,
                section);

  // All triangles start in the root, and the loop below splits it. A section without triangles
  // leaves a root with no entries, which a query passes through without a hit.
  Node root;
  for (size_t i = 0; i < m_Triangles.size(); ++i) {
    if (i == 0)
      root.box = m_Triangles[0].box;
    else
      root.box.Union(m_Triangles[i].box);
    root.entries.push_back({uint16_t(i), kTriangle});
  }
  m_Nodes.push_back(std::move(root));

  std::vector<uint16_t> stack{0};
  while (!stack.empty()) {
    const uint16_t ni = stack.back();
    stack.pop_back();
    const CBox box = m_Nodes[ni].box;
    const C3DVector centre = (box.min + box.max) * 0.5f;
    const C3DVector e = box.max - box.min;
    // The split runs across the longest side of the box. Ties prefer x, then y: extents of 4, 4
    // and 1 split along x.
    int axis = 2;
    if (e.x >= e.y && e.x >= e.z)
      axis = 0;
    else if (e.y >= e.x && e.y >= e.z)
      axis = 1;

    Node first, second;
    for (const Entry& entry : m_Nodes[ni].entries) {
      const CBox& tb = m_Triangles[entry.index].box;
      // A triangle goes wholly to the side its box centre lies on, so sibling boxes may overlap.
      // With a node spanning 0 to 10, a triangle box from 6 to 8 has its centre at 7, gives d = 2
      // and lands in first; a centre exactly on 5 goes to second.
      const float d = (tb.min[axis] + tb.max[axis]) * 0.5f - centre[axis];
      Node& side = (d <= 0.0f) ? second : first;
      if (side.entries.empty())
        side.box = tb;
      else
        side.box.Union(tb);
      side.entries.push_back(entry);
    }
    // A lopsided split leaves the node as a leaf with all its triangles. Since each child keeps at
    // least two, splitting always ends, and 65535 triangles make at most 32767 leaves and 65533
    // nodes, which fits the 16-bit numbers.
    if (first.entries.size() < 2 || second.entries.size() < 2) continue;
    // The child numbers are taken before the two nodes are appended, so the appends must follow in
    // this same order.
    const uint16_t fi = uint16_t(m_Nodes.size());
    const uint16_t si = uint16_t(fi + 1);
    m_Nodes[ni].entries = {{fi, kChildNode}, {si, kChildNode}};
    m_Nodes.push_back(std::move(first));
    m_Nodes.push_back(std::move(second));
    stack.push_back(fi);
    stack.push_back(si);
  }
}

bool CTerrainCollisionTree::Intersect(GenericIntersection& query) const {
  const CBox bounds = query.GetBounds();
  CIntersectionHit best;
  best.Reset();
  // On a miss this value is what the caller finds in the query's record.
  best.t = FLT_MAX;
  if (m_Nodes.empty()) {
    query.hit = best;
    return false;
  }

  std::vector<uint16_t>& stack = QueryStack();
  stack.clear();
  stack.push_back(0);
  while (!stack.empty()) {
    const Node& node = m_Nodes[stack.back()];
    stack.pop_back();
    if (!Overlaps(node.box, bounds)) continue;
    for (const Entry& entry : node.entries) {
      if (entry.kind == kChildNode) {
        stack.push_back(entry.index);
        continue;
      }
      const Triangle& tri = m_Triangles[entry.index];
      if (!Overlaps(tri.box, bounds)) continue;
      const Vertex& v0 = m_Vertices[tri.corners[0]];
      const Vertex& v1 = m_Vertices[tri.corners[1]];
      const Vertex& v2 = m_Vertices[tri.corners[2]];
      if (!query.TestTriangle(v0.Position(), v1.Position(), v2.Position(), tri.normal, false, 0)) continue;
      // The query's record holds the latest triangle hit, which may be farther than an earlier
      // one, so the nearest is kept apart in best and written back at the end. At equal distance
      // the first one found stays.
      if (!(query.hit.t < best.t)) continue;
      best = query.hit;
      const float w1 = query.hit.u, w2 = query.hit.v;
      // The hit's u and v weigh the second and third corners. With s values 0, 1 and 0 and weights
      // 0.25 and 0.5, the surface coordinate s comes out as 0.25.
      best.u = v0.s + w1 * (v1.s - v0.s) + w2 * (v2.s - v0.s);
      best.v = v0.t + w1 * (v1.t - v0.t) + w2 * (v2.t - v0.t);
    }
  }
  query.hit = best;
  return best.t < FLT_MAX;
}
