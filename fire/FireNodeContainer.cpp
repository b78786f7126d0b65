/*
 * Holds one square block of fire nodes in a slab borrowed from the owner's pool. The slab starts
 * with dims * dims ground nodes, followed by as many canopy places, and the cold records run
 * parallel to both, so a node's offset in the slab is enough to find its record or the place above
 * it. SetBounds has to come first: the owner supplies the constants and the pool, and without one
 * the node functions return null, zero or nothing. Box queries may allocate the block on demand,
 * while the intensity and centroid sums read whatever is there.
 */
#include "fire/FireNodeContainer.h"

#include <functional>

#include "fire/FireMatrix.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"

CFireNodeContainer::CFireNodeContainer() {
  m_Flags = kBoundedFlags;
}

CFireNodeContainer::~CFireNodeContainer() {
  // The particles stay with their system; they only leave this list.
  while (m_TaggedParticles != nullptr) m_TaggedParticles->Unlink();
  // Must run while m_Owner is still set: FreeNodes returns early without an owner, and the slab
  // would never go back to the pool.
  FreeNodes();
  m_Owner = nullptr;
}

// Node positions are worked out from the bounds once, in AllocateNodes, so bounds set later do not
// move nodes that already exist.
void CFireNodeContainer::SetBounds(const CBox& box, CFireMatrix* owner) {
  NotifyHierarchy(box);
  m_Owner = owner;
}

FireNode* CFireNodeContainer::GetNode(uint32_t column, uint32_t row) {
  if (m_Slab.m_Nodes == nullptr || m_Owner == nullptr) return nullptr;
  const NodeConstants& node = m_Owner->GetConstants()->Node;
  uint32_t dims = uint32_t(node.ContainerDims);
  if (column >= dims || row >= dims) return nullptr;
  return &m_Slab.m_Nodes[NodeSlot(column, row, dims)];
}

uint32_t CFireNodeContainer::NodeCount() const {
  if (m_Owner == nullptr) return 0;
  const uint32_t dims = uint32_t(m_Owner->GetConstants()->Node.ContainerDims);
  return dims * dims;
}

// Leaves slot untouched when it returns false. std::less orders pointers into unrelated arrays,
// which the built-in operator does not guarantee, and the subtraction is done only once the node
// is known to lie in the slab.
bool CFireNodeContainer::GroundSlot(const FireNode* node, size_t& slot) const {
  if (m_Slab.m_Nodes == nullptr || node == nullptr) return false;
  const std::less<const FireNode*> before;
  if (before(node, m_Slab.m_Nodes) || !before(node, m_Slab.m_Nodes + NodeCount())) return false;
  slot = size_t(node - m_Slab.m_Nodes);
  return true;
}

FireNodeCold* CFireNodeContainer::GetCold(const FireNode* node) {
  size_t slot = 0;
  if (GroundSlot(node, slot)) return &m_Slab.m_Cold[slot];
  // A canopy node: the one in its place above a ground node of the block.
  if (m_Slab.m_Nodes == nullptr || node == nullptr) return nullptr;
  const size_t count = NodeCount();
  const std::less<const FireNode*> before;
  const FireNode* places = m_Slab.m_Nodes + count;
  if (before(node, places) || !before(node, places + count)) return nullptr;
  slot = size_t(node - places);
  // A place counts only while its ground node points at it, which is why FireNode::Init sets
  // m_Canopy before asking for the canopy record. With dims 4, slab index 21 is canopy slot 5 and
  // uses record 21.
  return m_Slab.m_Nodes[slot].m_Canopy == node ? &m_Slab.m_Cold[count + slot] : nullptr;
}

FireNode* CFireNodeContainer::GetCanopyPlace(const FireNode* ground) {
  size_t slot = 0;
  return GroundSlot(ground, slot) ? &m_Slab.m_Nodes[NodeCount() + slot] : nullptr;
}

bool CFireNodeContainer::GetNodeRange(const CBox& box, bool create, int32_t& c0, int32_t& c1, int32_t& r0,
                                      int32_t& r1, int32_t& dims) {
  if (m_Owner == nullptr) return false;
  if (m_Slab.m_Nodes == nullptr) {
    if (!create) return false;
    AllocateNodes();
    if (m_Slab.m_Nodes == nullptr) return false;
  }
  const NodeConstants& k = m_Owner->GetConstants()->Node;
  dims = k.ContainerDims;
  const CBox& bounds = GetBounds();
  auto clampIndex = [d = dims](int32_t v) { return v < 0 ? 0 : (v > d - 1 ? d - 1 : v); };
  // Clamping means a box wholly outside the block still yields its nearest edge nodes, never an
  // empty range. With OneOverMinRes 0.5 and dims 4, a box from 4 to 10 past the minimum gives
  // columns 2 and 5, the latter clamped to 3.
  c0 = clampIndex(FireTruncToInt((box.min.x - bounds.min.x) * k.OneOverMinRes));
  c1 = clampIndex(FireTruncToInt((box.max.x - bounds.min.x) * k.OneOverMinRes));
  r0 = clampIndex(FireTruncToInt((box.min.y - bounds.min.y) * k.OneOverMinRes));
  r1 = clampIndex(FireTruncToInt((box.max.y - bounds.min.y) * k.OneOverMinRes));
  return true;
}

void CFireNodeContainer::CollectNodes(const CBox& box, std::vector<FireNode*>& out, bool canopy, bool ground,
                                      bool create) {
  ForEachNode(box, canopy, ground, create, [&out](FireNode* node) { out.push_back(node); });
}

void CFireNodeContainer::AllocateNodes() {
  if (m_Slab.m_Nodes != nullptr || m_Owner == nullptr) return;
  // The slab is stored before any node is set up, because Init asks this container for the node's
  // record and canopy place.
  m_Slab = m_Owner->GetNodePool().Take();
  if (m_Slab.m_Nodes == nullptr) return;
  m_Owner->AddAllocatedContainer(m_Owner->GetContainerIndex(this));
  const NodeConstants& k = m_Owner->GetConstants()->Node;
  const uint32_t dims = uint32_t(k.ContainerDims);
  const CBox& bounds = GetBounds();
  for (uint32_t j = 0; j < dims; ++j) {
    for (uint32_t i = 0; i < dims; ++i) {
      // The half step puts the node at its square's centre: with a minimum of 100 and a resolution
      // of 2, column 3 lies at 107.
      m_Slab.m_Nodes[NodeSlot(i, j, dims)].Init(bounds.min.x + (float(i) + 0.5f) * k.NodeResolution,
                                                bounds.min.y + (float(j) + 0.5f) * k.NodeResolution, m_Owner,
                                                this);
    }
  }
}

void CFireNodeContainer::FreeNodes() {
  if (m_Slab.m_Nodes == nullptr || m_Owner == nullptr) return;
  // Every node of the slab, the canopy places among them, leaves the active
  // list (and so the step's cursor) before the slab goes back to the pool
  // for another block.
  const size_t count = NodeCount();
  for (size_t n = 0; n < 2 * count; ++n) m_Owner->DeactivateNode(&m_Slab.m_Nodes[n]);
  m_Owner->GetNodePool().Give(m_Slab);
  // Emptying the slab makes a second call do nothing, so the same memory is not given back twice.
  m_Slab = {};
}

// The mean covers burning ground nodes only: two at 0.2 and 0.6 give 0.4 however large the block
// is. Canopy fire is not counted.
float CFireNodeContainer::GetAverageIntensity() const {
  if (m_Slab.m_Nodes == nullptr || m_Owner == nullptr) return 0.0f;
  const uint32_t dims = uint32_t(m_Owner->GetConstants()->Node.ContainerDims);
  float sum = 0.0f;
  uint32_t count = 0;
  // Summed row after row, the order the sums were first defined in.
  for (uint32_t j = 0; j < dims; ++j) {
    for (uint32_t i = 0; i < dims; ++i) {
      const FireNode& node = m_Slab.m_Nodes[NodeSlot(i, j, dims)];
      if (node.m_Intensity > 0.0f) {
        sum += node.m_Intensity;
        ++count;
      }
    }
  }
  return count > 0 ? sum / float(count) : 0.0f;
}

// Weights each burning ground node's position by its intensity: 0.25 at x 10 and 0.75 at x 20 give
// 17.5. With nothing burning the result is a default vector, so it does not by itself tell whether
// there is a fire.
C3DVector CFireNodeContainer::GetFireCentroid() const {
  if (m_Slab.m_Nodes == nullptr || m_Owner == nullptr) return {};
  const uint32_t dims = uint32_t(m_Owner->GetConstants()->Node.ContainerDims);
  C3DVector sum;
  float weight = 0.0f;
  for (uint32_t j = 0; j < dims; ++j) {
    for (uint32_t i = 0; i < dims; ++i) {
      const FireNode& node = m_Slab.m_Nodes[NodeSlot(i, j, dims)];
      if (node.m_Intensity > 0.0f) {
        sum += node.m_Position * node.m_Intensity;
        weight += node.m_Intensity;
      }
    }
  }
  return weight > 0.0f ? sum * (1.0f / weight) : C3DVector();
}

void CFireNodeContainer::Render(CRenderContext* context) {
  if (context == nullptr) return;
  // The fire's particles of this block are drawn in this frame only: their
  // systems draw a tagged particle whose stamp is the current frame.
  m_VisibleFrame = context->GetFrameNumber();
  const auto stamp = int32_t(m_VisibleFrame);
  for (CParticleTagSlot* slot = m_TaggedParticles; slot != nullptr; slot = slot->next)
    slot->frameStamp = stamp;
}
