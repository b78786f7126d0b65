#pragma once
// How a radial brush's weight falls off with the distance from the stroke.

class CFalloffFunction {
 public:
  virtual ~CFalloffFunction();
  // The weight at offset (dx, dy) from the stroke for radius r.
  virtual float Evaluate(const float offset[2], float radius) const = 0;
};

// Full weight inside the radius, nothing at it or beyond.
class CPencilFalloffFunction : public CFalloffFunction {
 public:
  float Evaluate(const float offset[2], float radius) const override;
};

// Full weight inside the inner fraction of the radius, falling linearly in
// the squared distance to 0 at the radius.
class CSoftFalloffFunction : public CFalloffFunction {
 public:
  explicit CSoftFalloffFunction(float inner = 0.0f) : m_Inner(inner) {}
  float Evaluate(const float offset[2], float radius) const override;
  float m_Inner;
};
