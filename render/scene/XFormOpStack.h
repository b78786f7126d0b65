#pragma once
// The stand-in mesh instance's animation until the instance is a transform
// node itself: a real node (reached through GetAnimationNode) on which the
// game plays sequences, plus the played-sequence list the stand-in's own code
// still fills and that nothing reads.

#include <cstdint>
#include <vector>

#include "render/scene/KeySequenceXForm.h"
#include "render/scene/XFormNode.h"

struct XFormOp {
  int32_t m_Kind = kXFormOpKeySequence;
  CKeySequenceXForm* m_Sequence = nullptr;
  float m_Elapsed = 0.0f;
  float m_Weight = 1.0f;
};

class CXFormOpStack : public CXFormNode {
 public:
  std::vector<XFormOp> m_Ops;

  void Push(const XFormOp& op) { m_Ops.push_back(op); }
};
