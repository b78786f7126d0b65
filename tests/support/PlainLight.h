#pragma once
// A light with no shape of its own, for the tests of code that only reads
// what a light carries (kind, flags, colour, weight, frame): it reaches
// everything with its current weight and gives no colour of its own.

#include "render/device/Light.h"

namespace vntest {

class PlainLight : public CLight {
 public:
  float ComputeWeight(const C3DVector&, CSpacialHeirarchy*, const COrientation*, bool, uint32_t) override {
    return m_Weight;
  }
  C3DVector& GetContribution(C3DVector& out, const C3DVector*, const C3DVector*,
                             const COrientation*) override {
    out.Set(0.0f, 0.0f, 0.0f);
    return out;
  }
};

}  // namespace vntest
