#pragma once
// Blends from an older animation (its input 1, further down the stack) to a
// newer one (input 0) over a blend time, then leaves the newer one alone on
// each node.

#include <vector>

#include "render/scene/XFormControlOp.h"

class CXFormAutoBlendOperation : public CXFormControlOp {
 public:
  CXFormAutoBlendOperation(float blendTime, std::vector<float> curve);

  // As a new blend of the time over the curve 0 to 1 (one that drives no
  // node).
  void Reset(float blendTime);

  const char* GetName() override;
  int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) override;
  float EvaluateFade(CXFormNode* node, int32_t index) override;
  void Advance(float seconds) override;

  // The weight of the newer input: the curve read over the blend time.
  float GetBlendWeight() const;

  float m_BlendTime;
  float m_Rate;
  float m_Elapsed = 0.0f;
  std::vector<float> m_Curve;

 private:
  static float InputFade(CXFormNode* node, int32_t index, int32_t k);
};
