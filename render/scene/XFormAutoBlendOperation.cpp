/*
 * Fades a node's transform from an older stack entry to a newer one, with a weight read off a
 * curve as time passes. Advance moves the time on and invalidates the driven nodes, so that their
 * next evaluation comes back through EvaluateTransform with the new weight. Once the time is up, a
 * weight of exactly 0 or 1 lets the nodes collapse the blend; with other weights it stays on their
 * stacks.
 */
#include "render/scene/XFormAutoBlendOperation.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "render/scene/XFormNode.h"

CXFormAutoBlendOperation::CXFormAutoBlendOperation(float blendTime, std::vector<float> curve)
    : CXFormControlOp(kXFormOpAutoBlend, 2),
      m_BlendTime(blendTime),
      m_Rate(blendTime != 0.0f ? 1.0f / blendTime : 0.0f),
      m_Curve(std::move(curve)) {}

void CXFormAutoBlendOperation::Reset(float blendTime) {
  m_BlendTime = blendTime;
  m_Rate = blendTime != 0.0f ? 1.0f / blendTime : 0.0f;
  m_Elapsed = 0.0f;
  m_Curve.assign({0.0f, 1.0f});
  m_WholeSubtree = 0;
}

const char* CXFormAutoBlendOperation::GetName() {
  std::snprintf(s_NameBuffer, sizeof(s_NameBuffer), "Auto Blend XForm %f",
                static_cast<double>(GetBlendWeight()));
  return s_NameBuffer;
}

float CXFormAutoBlendOperation::GetBlendWeight() const {
  // Without a curve the newer input stands alone.
  if (m_Curve.empty()) return 1.0f;
  const float last = static_cast<float>(m_Curve.size() - 1);
  // With the curve {0, 0.8, 1}, a blend time of 2 and 0.5 elapsed, x is 2 * 0.5 * 0.5 = 0.5,
  // halfway between the first two points, so the weight is 0.4.
  const float x = last * m_Elapsed * m_Rate;
  // Keeps i + 1 inside the curve below; the negated test also sends a NaN here.
  if (!(x < last)) return m_Curve.back();
  if (x <= 0.0f) return m_Curve.front();
  const size_t i = static_cast<size_t>(std::floor(x));
  const float f = x - static_cast<float>(i);
  return m_Curve[i] + (m_Curve[i + 1] - m_Curve[i]) * f;
}

int32_t CXFormAutoBlendOperation::EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) {
  const float weight = GetBlendWeight();
  if (weight == 0.0f) return node->EvaluateOperandAt(out, index, 1);
  if (weight == 1.0f) return node->EvaluateOperandAt(out, index, 0);
  COrientation older;
  COrientation newer;
  // A missing input leaves its operand at the default identity, so it blends as no movement.
  node->EvaluateOperandAt(older, index, 1);
  node->EvaluateOperandAt(newer, index, 0);
  out.Interpolate(older, newer, weight, false);
  return 0;
}

float CXFormAutoBlendOperation::InputFade(CXFormNode* node, int32_t index, int32_t k) {
  const int32_t input = node->FindOperandInput(index, k);
  if (input < 0) return 1.0f;
  return node->m_OpStack.m_Operands[static_cast<size_t>(input)].m_pOp->EvaluateFade(node, input);
}

float CXFormAutoBlendOperation::EvaluateFade(CXFormNode* node, int32_t index) {
  const float older = InputFade(node, index, 1);
  const float newer = InputFade(node, index, 0);
  return older + (newer - older) * GetBlendWeight();
}

void CXFormAutoBlendOperation::Advance(float seconds) {
  m_Elapsed += seconds;
  InvalidateTargets();
  if (m_Elapsed < m_BlendTime) return;
  const float weight = GetBlendWeight();
  int32_t kept = -1;
  if (weight == 0.0f) kept = 1;
  if (weight == 1.0f) kept = 0;
  if (kept < 0) return;
  // Each node keeps one input in the blend's place and leaves the node
  // vector; once it is empty the root deletes the blend.
  for (size_t i = m_Nodes.size(); i-- > 0;) {
    CXFormNode* node = m_Nodes[i];
    const int32_t entry = node->FindOperand(this);
    if (entry < 0) break;
    // The call erases element i of m_Nodes, so the walk runs backward to keep the lower positions
    // valid.
    node->CollapseOperand(entry, kept, static_cast<int32_t>(i));
  }
}
