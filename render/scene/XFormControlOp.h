#pragma once
// An animation operation that drives transform nodes. Operations are owned by
// the root of the tree they drive and stand as operand entries on the stacks
// of the nodes they drive; an operation with inputs combines the entries
// below it on each node's stack into its own value.

#include <cstdint>
#include <vector>

#include "core/math/Orientation.h"

class CXFormNode;

// Types of operations.
inline constexpr int32_t kXFormOpMarker = 0;
inline constexpr int32_t kXFormOpManual = 1;
inline constexpr int32_t kXFormOpKeySequence = 3;
inline constexpr int32_t kXFormOpAutoBlend = 5;

class CXFormControlOp {
 public:
  CXFormControlOp(int32_t type, int32_t inputCount) : m_Type(type), m_InputCount(inputCount) {}
  CXFormControlOp(const CXFormControlOp&) = delete;
  CXFormControlOp& operator=(const CXFormControlOp&) = delete;
  // Takes its entries (and the entries that feed them) off every node it
  // still drives, so that no node keeps an entry for an operation that no
  // longer exists.
  virtual ~CXFormControlOp();

  // For debugging; the variants that format share one buffer, valid until
  // the next call.
  virtual const char* GetName();
  // Writes the value of the entry at index on the node's stack; answers 0,
  // or -1 when there is nothing to evaluate.
  virtual int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index);
  virtual float EvaluateFade(CXFormNode* node, int32_t index);
  virtual void Advance(float /*seconds*/) {}

  // Marks the driven nodes for a new evaluation. An operation over a whole
  // subtree invalidates its first node only, whose invalidation reaches the
  // rest.
  void InvalidateTargets();

  int32_t m_Type;
  int32_t m_InputCount;
  // Set when the operation covers a whole subtree from its root.
  uint8_t m_WholeSubtree = 0;
  // One element for every node on whose stack the operation stands.
  std::vector<CXFormNode*> m_Nodes;

 protected:
  // The buffer behind the formatted names.
  static char s_NameBuffer[256];
};

// Divides a node's stack into groups: it passes the value of the section
// below it upward to the operations of its own group.
class CMarkerOperation : public CXFormControlOp {
 public:
  explicit CMarkerOperation(int32_t groupId) : CXFormControlOp(kXFormOpMarker, 1), m_GroupId(groupId) {}

  const char* GetName() override;
  int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) override;
  float EvaluateFade(CXFormNode* node, int32_t index) override;

  int32_t m_GroupId;
};
