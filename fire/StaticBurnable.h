#pragma once
// The interface through which trees, bushes and buildings take part in the
// fire: the fire asks where their fuel is and tells them how much of the fuel
// around them has burnt.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CFireMatrix;

class CStaticBurnable {
 public:
  virtual ~CStaticBurnable() = default;

  // The burnt fraction of the fuel around the object (0 untouched, 1 burnt).
  virtual void SetBurnLevel(float level) { m_BurnLevel = level; }
  // Readies, while the level loads, what showing its burn levels needs.
  virtual void PrepareBurnLevels() {}
  // Index into the Fuels list, -1 for none.
  virtual int32_t GetFuelType() { return 0; }
  // Horizontal reach of the object's fuel, metres.
  virtual float GetCoverageRadius(CFireMatrix* fire) {
    (void)fire;
    return 0.0f;
  }
  // The object's distance outside the box along each axis (0 within).
  virtual C3DVector& GetDistanceFromBox(C3DVector& out, CFireMatrix* fire, const CBox& box) {
    (void)fire, (void)box;
    out.Set(0.0f, 0.0f, 0.0f);
    return out;
  }
  // The vertical extent of the object's fuel above its base and the weight
  // (0..1) it contributes at the point; false when it has none.
  virtual bool GetFuelProfile(CFireMatrix* fire, const C3DVector& point, float& base, float& top,
                              float& weight) {
    (void)fire, (void)point, (void)base, (void)top, (void)weight;
    return false;
  }

  float GetBurnLevel() const { return m_BurnLevel; }

 protected:
  float m_BurnLevel = 0.0f;
};
