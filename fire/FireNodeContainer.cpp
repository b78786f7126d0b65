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
  FreeNodes();
  m_Owner = nullptr;
}

void CFireNodeContainer::SetBounds(const CBox& box, CFireMatrix* owner) {
  NotifyHierarchy(box);
  m_Owner = owner;
}

FireNode* CFireNodeContainer::GetNode(uint32_t column, uint32_t row) {
  if (!m_Nodes || m_Owner == nullptr) return nullptr;
  const NodeConstants& node = m_Owner->GetConstants()->Node;
  uint32_t dims = uint32_t(node.ContainerDims);
  if (column >= dims || row >= dims) return nullptr;
  return &m_Nodes[NodeSlot(column, row, dims)];
}

FireNodeCold* CFireNodeContainer::GetCold(const FireNode* node) {
  if (!m_Nodes || !m_Cold || m_Owner == nullptr || node == nullptr) return nullptr;
  const NodeConstants& k = m_Owner->GetConstants()->Node;
  const size_t count = size_t(k.ContainerDims) * size_t(k.ContainerDims);
  const std::less<const FireNode*> before;
  if (!before(node, m_Nodes.get()) && before(node, m_Nodes.get() + count)) {
    return &m_Cold[size_t(node - m_Nodes.get())];
  }
  // A canopy node stands at its ground node's place.
  const CBox& bounds = GetBounds();
  const int32_t column = FireTruncToInt((node->m_Position.x - bounds.min.x) * k.OneOverMinRes);
  const int32_t row = FireTruncToInt((node->m_Position.y - bounds.min.y) * k.OneOverMinRes);
  if (column < 0 || column >= k.ContainerDims || row < 0 || row >= k.ContainerDims) return nullptr;
  const size_t slot = NodeSlot(uint32_t(column), uint32_t(row), uint32_t(k.ContainerDims));
  return m_Nodes[slot].m_Canopy.get() == node ? &m_Cold[count + slot] : nullptr;
}

bool CFireNodeContainer::GetNodeRange(const CBox& box, bool create, int32_t& c0, int32_t& c1, int32_t& r0,
                                      int32_t& r1, int32_t& dims) {
  if (m_Owner == nullptr) return false;
  if (!m_Nodes) {
    if (!create) return false;
    AllocateNodes();
  }
  const NodeConstants& k = m_Owner->GetConstants()->Node;
  dims = k.ContainerDims;
  const CBox& bounds = GetBounds();
  auto clampIndex = [d = dims](int32_t v) { return v < 0 ? 0 : (v > d - 1 ? d - 1 : v); };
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
  if (m_Nodes || m_Owner == nullptr) return;
  m_Owner->AddAllocatedContainer(m_Owner->GetContainerIndex(this));
  const NodeConstants& k = m_Owner->GetConstants()->Node;
  const uint32_t dims = uint32_t(k.ContainerDims);
  m_Nodes = std::make_unique<FireNode[]>(size_t(dims) * dims);
  m_Cold = std::make_unique<FireNodeCold[]>(2 * size_t(dims) * dims);
  const CBox& bounds = GetBounds();
  for (uint32_t j = 0; j < dims; ++j) {
    for (uint32_t i = 0; i < dims; ++i) {
      m_Nodes[NodeSlot(i, j, dims)].Init(bounds.min.x + (float(i) + 0.5f) * k.NodeResolution,
                                         bounds.min.y + (float(j) + 0.5f) * k.NodeResolution, m_Owner, this);
    }
  }
}

void CFireNodeContainer::FreeNodes() {
  if (!m_Nodes) return;
  if (m_Owner != nullptr) {
    const uint32_t dims = uint32_t(m_Owner->GetConstants()->Node.ContainerDims);
    for (size_t n = 0; n < size_t(dims) * dims; ++n) {
      m_Owner->DeactivateNode(&m_Nodes[n]);
      if (m_Nodes[n].m_Canopy) m_Owner->DeactivateNode(m_Nodes[n].m_Canopy.get());
    }
  }
  m_Nodes.reset();
  m_Cold.reset();
}

float CFireNodeContainer::GetAverageIntensity() const {
  if (!m_Nodes || m_Owner == nullptr) return 0.0f;
  const uint32_t dims = uint32_t(m_Owner->GetConstants()->Node.ContainerDims);
  float sum = 0.0f;
  uint32_t count = 0;
  // Summed row after row, the order the sums were first defined in.
  for (uint32_t j = 0; j < dims; ++j) {
    for (uint32_t i = 0; i < dims; ++i) {
      const FireNode& node = m_Nodes[NodeSlot(i, j, dims)];
      if (node.m_Intensity > 0.0f) {
        sum += node.m_Intensity;
        ++count;
      }
    }
  }
  return count > 0 ? sum / float(count) : 0.0f;
}

C3DVector CFireNodeContainer::GetFireCentroid() const {
  if (!m_Nodes || m_Owner == nullptr) return {};
  const uint32_t dims = uint32_t(m_Owner->GetConstants()->Node.ContainerDims);
  C3DVector sum;
  float weight = 0.0f;
  for (uint32_t j = 0; j < dims; ++j) {
    for (uint32_t i = 0; i < dims; ++i) {
      const FireNode& node = m_Nodes[NodeSlot(i, j, dims)];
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
  for (CParticleTagSlot* slot = m_TaggedParticles; slot != nullptr; slot = slot->next) slot->frameStamp = stamp;
}
