/*
 * Answers ground, ray and region queries by walking the patch tree without recursion. Ground and
 * region queries share one depth-first walk, in which a query object rejects children before they
 * are stacked; the ray cast keeps its own stack, ordered by the distance to each child's box. The
 * ground methods all rest on one vertical probe and differ in what they take from its hit. The
 * size estimates work from the leaf count and the inner edge and corner counts, and the latter two
 * are what a member serialises here.
 */
#include "render/terrain/PatchChild.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/math/RayInfo.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/PatchQuery.h"

float g_PatchGridSpacing[2] = {6.0f, 6.0f};
uint32_t g_PatchVisitStamp = 0;

bool SerializeString(std::string& text, CPatchStream& stream, bool writing) {
  uint32_t length = static_cast<uint32_t>(text.size());
  if (!PatchFileMove(stream, &length, 4, writing)) return false;
  if (writing) return PatchFileMove(stream, text.data(), length, true);
  // Only the expected text is ever read back; anything longer is wrong.
  if (length != text.size()) return false;
  std::string read(length, '\0');
  return PatchFileMove(stream, read.data(), length, false) && read == text;
}

namespace {

// The walk's stack: on the caller's stack up to a depth no built tree
// reaches, on the heap beyond.
template <class T>
class WalkStack {
 public:
  // m_Size counts the inline and the spilled entries together, so it alone tells which part holds
  // the top.
  void Push(const T& value) {
    if (m_Size < kInline) {
      m_Inline[m_Size++] = value;
    } else {
      m_Spill.push_back(value);
      ++m_Size;
    }
  }
  bool Empty() const { return m_Size == 0; }
  T Pop() {
    --m_Size;
    // m_Size is now the index of the popped entry: with 257 entries it is 256, the first one that
    // lives in the spill.
    if (m_Size >= kInline) {
      T value = m_Spill.back();
      m_Spill.pop_back();
      return value;
    }
    return m_Inline[m_Size];
  }

 private:
  static constexpr size_t kInline = 256;
  T m_Inline[kInline];
  size_t m_Size = 0;
  std::vector<T> m_Spill;
};

// Depth first from start; leaves go to visit in the order the walk finds
// them (child slot 3 first). visit answers true to stop.
template <class Visit>
void Walk(const CPatchChild* start, CBasePatchQuery& query, Visit&& visit) {
  WalkStack<const CPatchChild*> stack;
  // The query tests children only; the start member goes in untested, so a walk that starts at a
  // leaf visits it in any case.
  stack.Push(start);
  while (!stack.Empty()) {
    const CPatchChild* child = stack.Pop();
    if (child->IsLeaf()) {
      if (visit(static_cast<const CPatchSquare*>(child))) return;
      continue;
    }
    const auto* node = static_cast<const CPatchNode*>(child);
    for (int slot = 0; slot < 4; ++slot) {
      CPatchChild* c = node->m_Children[slot];
      if (c != nullptr && query.TestNode(c)) stack.Push(c);
    }
  }
}

}  // namespace

CPatchChild::CPatchChild(uint8_t isLeaf) : m_IsLeaf(isLeaf) {}

CPatchChild::~CPatchChild() = default;

// The root is copied to this member only, not to its children, so a tree is linked from the top
// down, with the parent's root already set. A null parent leaves m_Root as it was.
void CPatchChild::SetParent(CPatchChild* parent) {
  m_Parent = parent;
  if (parent != nullptr) m_Root = parent->m_Root;
}

int32_t CPatchChild::GetLeafCount() const {
  return IsLeaf() ? 1 : static_cast<const CPatchNode*>(this)->m_NumLeafs;
}

// Each patch brings 4 corners, each shared side takes 2 off, and each inner corner puts back one
// that was taken off too often. A 2 x 2 block has 4 edges and 1 corner: 16 - 8 + 1 = 9 vertices.
uint32_t CPatchChild::GetCornerVertexCount() const {
  return uint32_t(4 * GetLeafCount() - 2 * int32_t(m_InnerEdges) + int32_t(m_InnerCorners));
}

uint32_t CPatchChild::GetCornerTriangleCount() const {
  return IsLeaf() ? 2u : uint32_t(2 * GetLeafCount());
}

// The largest number k of segments per edge that keeps within both limits. Faces number 2nk², and
// vertices n(k+1)² - e(k+1) + c, which is solved as a quadratic in k. For a 2 x 2 block (n 4, e 4,
// c 1) with 128 faces and 81 vertices, both limits give 4.
uint32_t CPatchChild::GetMaxTessellationLevel(uint32_t maxFaces, uint32_t maxVertices) const {
  const double n = GetLeafCount();
  if (n <= 0.0) return 0;
  const double e = m_InnerEdges, c = m_InnerCorners;
  // The small addend keeps a root that rounding left just under a whole number from losing a
  // level.
  const double k1 = std::floor(std::sqrt(double(maxFaces) / (2.0 * n)) + 0.0001);
  const double b = 2.0 * n - e;
  const double cc = n - e + c - double(maxVertices);
  const double disc = b * b - 4.0 * n * cc;
  if (disc < 0.0) return 0;
  const double k2 = std::floor((std::sqrt(disc) - b) / (2.0 * n) + 0.0001);
  const double k = std::min(k1, k2);
  return k > 0.0 ? uint32_t(k) : 0u;
}

// The nearest member upwards, this one included, that has a section decides; 65535 stands for
// none.
uint16_t CPatchChild::GetSectionIndex() const {
  for (const CPatchChild* c = this; c != nullptr; c = c->m_Parent)
    if (c->m_SectionIndex < 65535) return c->m_SectionIndex;
  return 65535;
}

// Header: version 0, the saveable byte (0x80: no reference word), the inner
// edge and corner counts.
bool CPatchChild::Serialize(CPatchStream& stream, bool writing) {
  if (!writing) {
    // The header as every cache holds it (no reference word) in one step.
    bytefields::Cursor& in = stream.In();
    if (in.Has(6) && in.Here()[0] == 0 && in.Here()[1] == 0x80) {
      m_InnerEdges = bytefields::U16(in.Here() + 2);
      m_InnerCorners = bytefields::U16(in.Here() + 4);
      return in.Skip(6);
    }
  }
  uint8_t version = 0;
  if (!PatchFileMove(stream, &version, 1, writing) || version != 0) return false;
  uint8_t saveable = 0x80;
  if (!PatchFileMove(stream, &saveable, 1, writing)) return false;
  if (saveable == 0) {
    // The reference word is read only to step over it; writing leaves saveable at 0x80 and does
    // not come here.
    uint32_t reference = 0;
    if (!PatchFileMove(stream, &reference, 4, writing)) return false;
  } else if (saveable != 0x80) {
    return false;
  }
  return PatchFileMove(stream, &m_InnerEdges, 2, writing) &&
         PatchFileMove(stream, &m_InnerCorners, 2, writing);
}

void CPatchChild::WalkQuery(CBasePatchQuery* query, std::vector<CPatchSquare*>& out) {
  out.clear();
  if (query == nullptr) return;
  Walk(this, *query, [&out](const CPatchSquare* leaf) {
    out.push_back(const_cast<CPatchSquare*>(leaf));
    return false;
  });
}

// The segment reaches 10 units past the box at both ends, so ground lying on the top or bottom
// face is still crossed. The first leaf hit in walk order ends the walk, with no comparison of
// heights between leaves.
const CPatchSquare* CPatchChild::ProbeGround(const float* xy, int32_t level, RayInfo& ray) const {
  CPatchXYQuery query(xy[0], xy[1]);
  ray.start.Set(xy[0], xy[1], m_Box.max.z + 10.0f);
  ray.end.Set(xy[0], xy[1], m_Box.min.z - 10.0f);
  ray.flags = 1;
  const CPatchSquare* found = nullptr;
  Walk(this, query, [&](const CPatchSquare* leaf) {
    if (!leaf->RayTest(ray, false, level)) return false;
    found = leaf;
    return true;
  });
  return found;
}

C3DVector& CPatchChild::GetGroundPoint(C3DVector& out, const float* xy, int32_t level) const {
  const float x = xy[0], y = xy[1];
  RayInfo ray;
  const bool hit = ProbeGround(xy, level, ray) != nullptr;
  out.Set(x, y, hit ? ray.hit.point.z : 0.0f);
  return out;
}

C3DVector& CPatchChild::GetGroundNormal(C3DVector& out, const float* xy, int32_t level) const {
  RayInfo ray;
  if (ProbeGround(xy, level, ray) != nullptr)
    out = ray.hit.normal;
  else
    out.Set(0.0f, 0.0f, 1.0f);
  return out;
}

// One probe serves both answers, where separate calls for point and normal would walk the tree
// twice.
bool CPatchChild::GetGroundPointAndNormal(const float* xy, C3DVector& point, C3DVector& normal,
                                          int32_t level) const {
  const float x = xy[0], y = xy[1];
  RayInfo ray;
  if (ProbeGround(xy, level, ray) == nullptr) {
    point.Set(x, y, 0.0f);
    normal.Set(0.0f, 0.0f, 1.0f);
    return false;
  }
  point.Set(x, y, ray.hit.point.z);
  normal = ray.hit.normal;
  return true;
}

// Without exact, the first leaf the walk reaches is the answer: no ray is cast and level plays no
// part.
CPatchSquare* CPatchChild::FindPatchAt(const float* xy, bool exact, int32_t level) const {
  if (exact) {
    RayInfo ray;
    return const_cast<CPatchSquare*>(ProbeGround(xy, level, ray));
  }
  CPatchXYQuery query(xy[0], xy[1]);
  const CPatchSquare* found = nullptr;
  Walk(this, query, [&found](const CPatchSquare* leaf) {
    found = leaf;
    return true;
  });
  return const_cast<CPatchSquare*>(found);
}

bool CPatchChild::RayCast(RayInfo& ray, CPatchSquare** patch, bool nearest, int32_t level) const {
  ray.hit.t = FLT_MAX;
  // The box and leaf tests write their hits into this copy, so that ray receives accepted hits
  // only.
  RayInfo copy = ray;
  const C3DVector start = ray.start, end = ray.end;
  struct Entry {
    float distance;
    const CPatchChild* child;
  };
  WalkStack<Entry> stack;
  stack.Push({0.0f, this});
  bool taken = false;
  while (!stack.Empty()) {
    const Entry entry = stack.Pop();
    // A box that starts beyond the best hit cannot hold a nearer one. Until the first hit the
    // limit is FLT_MAX.
    if (ray.hit.t < entry.distance) continue;
    if (entry.child->IsLeaf()) {
      const auto* leaf = static_cast<const CPatchSquare*>(entry.child);
      if (!leaf->RayTest(copy, nearest, level)) continue;
      // On equal distance the leaf found first stays.
      if (taken && !(copy.hit.t < ray.hit.t)) continue;
      ray.kind = copy.kind;
      ray.flags = copy.flags;
      ray.hit = copy.hit;
      ray.start = start;
      ray.end = end;
      if (patch != nullptr) *patch = const_cast<CPatchSquare*>(leaf);
      taken = true;
      if (!nearest) return true;
      continue;
    }
    const auto* node = static_cast<const CPatchNode*>(entry.child);
    Entry kept[4];
    int count = 0;
    for (int slot = 0; slot < 4; ++slot) {
      const CPatchChild* c = node->m_Children[slot];
      if (c == nullptr) continue;
      // The copy may still hold the hit of an earlier box or leaf, so it is reset before each
      // test.
      copy.hit.Reset();
      if (!copy.TestBox(c->m_Box)) continue;
      kept[count++] = {copy.hit.t, c};
    }
    // Farthest first onto the stack, a later slot before an earlier one of
    // equal distance: the nearest (and among equals the lowest slot) is
    // taken next.
    for (int i = 1; i < count; ++i)
      for (int j = i; j > 0 && !(kept[j - 1].distance > kept[j].distance); --j)
        std::swap(kept[j - 1], kept[j]);
    // Distances 5, 2, 2, 7 in slots 0 to 3 are pushed as 7, 5, 2, 2 and so are popped in the slot
    // order 1, 2, 0, 3.
    for (int i = 0; i < count; ++i) stack.Push(kept[i]);
  }
  return taken;
}

void CPatchChild::GetPatchesInBox(const CBox& box, std::vector<CPatchSquare*>& out, bool twoD) {
  CPatchBoxQuery query(box);
  query.SetFlag(twoD ? 1 : 0);
  WalkQuery(&query, out);
}

void CPatchChild::GetPatchesInComplexBounds(const std::vector<CBox>* bounds, std::vector<CPatchSquare*>& out,
                                            bool twoD) {
  CPatchComplexBoundsQuery query(bounds);
  query.SetFlag(twoD ? 1 : 0);
  WalkQuery(&query, out);
}
