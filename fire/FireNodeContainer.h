#pragma once
// A square block of fire nodes. Its nodes are created only when the fire
// first reaches it, so a level spends memory only where fire has been.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/spatial/BoundedObject.h"
#include "fire/FireNode.h"

class CFireMatrix;

class CFireNodeContainer : public CBoundedObject {
 public:
  static constexpr uint32_t kBoundedFlags = 0x200 | 0x80000;

  CFireNodeContainer();
  ~CFireNodeContainer() override;

  void SetBounds(const CBox& box, CFireMatrix* owner);
  CFireMatrix* GetOwner() const { return m_Owner; }
  bool IsAllocated() const { return m_Nodes != nullptr; }
  // The ground node at (column, row) of the block; null when not allocated.
  FireNode* GetNode(uint32_t column, uint32_t row);
  FireNode* GetNodes() { return m_Nodes.get(); }

  // Appends the nodes whose squares fall into the box's node range: per
  // column, per row, the ground node (when asked) then its canopy node (when
  // asked). Nothing without an owner; nodes are created when asked.
  void CollectNodes(const CBox& box, std::vector<FireNode*>& out, bool canopy, bool ground, bool create);
  void AllocateNodes();
  void FreeNodes();

  float GetAverageIntensity() const;
  C3DVector GetFireCentroid() const;

  void OnVisible(CRenderContext* context) override;

  uint32_t m_VisibleFrame = 0;

 private:
  CFireMatrix* m_Owner = nullptr;
  std::unique_ptr<FireNode[]> m_Nodes;
};
