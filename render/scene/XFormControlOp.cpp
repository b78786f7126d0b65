#include "render/scene/XFormControlOp.h"

#include "render/scene/XFormNode.h"

CXFormControlOp::~CXFormControlOp() {
  while (!m_Nodes.empty()) {
    CXFormNode* node = m_Nodes.back();
    m_Nodes.pop_back();
    node->DropOperation(this);
  }
}

int32_t CXFormControlOp::EvaluateTransform(COrientation& out, CXFormNode* /*node*/, int32_t /*index*/) {
  out.SetIdentity();
  return 0;
}

float CXFormControlOp::EvaluateFade(CXFormNode* /*node*/, int32_t /*index*/) {
  return 1.0f;
}

int32_t CMarkerOperation::EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) {
  const int32_t result = node->EvaluateOperandAt(out, index, 0);
  if (result < 0) out.SetIdentity();
  return result;
}

float CMarkerOperation::EvaluateFade(CXFormNode* node, int32_t index) {
  const int32_t input = node->FindOperandInput(index, 0);
  if (input < 0) return 1.0f;
  return node->m_OpStack.m_Operands[static_cast<size_t>(input)].m_pOp->EvaluateFade(node, input);
}
