/*
 * Gives animation operations their shared defaults and the marker its pass-through. An operation
 * records the nodes it drives in m_Nodes, and those nodes hold the matching stack entries; the
 * destructor undoes both sides, and InvalidateTargets uses the list to make the nodes evaluate
 * their stacks again.
 */
#include "render/scene/XFormControlOp.h"

#include <algorithm>
#include <cstdio>

#include "render/scene/XFormNode.h"

char CXFormControlOp::s_NameBuffer[256];

CXFormControlOp::~CXFormControlOp() {
  // Each turn shortens m_Nodes, through RemoveOperand or by the pop, so the loop ends even when a
  // node has no entry.
  while (!m_Nodes.empty()) {
    CXFormNode* node = m_Nodes.back();
    const int32_t index = node->FindOperand(this);
    if (index >= 0) {
      // Removing the entry also takes this node out of m_Nodes.
      const size_t before = m_Nodes.size();
      node->RemoveOperand(index);
      if (m_Nodes.size() < before) continue;
    }
    m_Nodes.pop_back();
  }
}

const char* CXFormControlOp::GetName() {
  return "Unknown Op";
}

int32_t CXFormControlOp::EvaluateTransform(COrientation& out, CXFormNode* /*node*/, int32_t /*index*/) {
  out.SetIdentity();
  return 0;
}

float CXFormControlOp::EvaluateFade(CXFormNode* /*node*/, int32_t /*index*/) {
  return 1.0f;
}

void CXFormControlOp::InvalidateTargets() {
  if (m_WholeSubtree != 0 && !m_Nodes.empty()) {
    // InvalidateWorldTransform clears bits in m_Flags only, so the own bit must go here or the old
    // offset would be used again.
    for (CXFormNode* node : m_Nodes) node->m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
    m_Nodes.front()->InvalidateWorldTransform();
    return;
  }
  for (CXFormNode* node : m_Nodes) {
    node->m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
    if ((node->m_Flags & (kNodeOffsetEvaluated | kNodeSkinValid)) != 0) node->InvalidateWorldTransform();
  }
}

const char* CMarkerOperation::GetName() {
  std::snprintf(s_NameBuffer, sizeof(s_NameBuffer), "<<< MARKER >>> id = %d", static_cast<int>(m_GroupId));
  return s_NameBuffer;
}

int32_t CMarkerOperation::EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) {
  const int32_t result = node->EvaluateOperandAt(out, index, 0);
  // The caller still gets a usable transform along with the -1.
  if (result < 0) out.SetIdentity();
  return result;
}

float CMarkerOperation::EvaluateFade(CXFormNode* node, int32_t index) {
  const int32_t input = node->FindOperandInput(index, 0);
  if (input < 0) return 1.0f;
  return node->m_OpStack.m_Operands[static_cast<size_t>(input)].m_pOp->EvaluateFade(node, input);
}
