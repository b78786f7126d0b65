#pragma once
// The float vector every subsystem computes with, plus the handful of scalar
// helpers that go with it. Plain value type: three floats, copied by value and
// stored raw inside other records and files, so nothing may be added to it.
//
// World conventions: right-handed, z up, row vectors (p * M), objects look
// along their local +x with +y to their left.

#include <cmath>

// Below this length a vector is treated as having no direction.
inline constexpr float kShortVector = 1e-6f;

class C3DVector {
 public:
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr C3DVector() = default;
  constexpr C3DVector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
  // A 2D point (the 2D geometry functions read x and y only).
  constexpr C3DVector(float ax, float ay) : x(ax), y(ay) {}

  void Set(float ax, float ay, float az) {
    x = ax;
    y = ay;
    z = az;
  }

  float& operator[](int i) { return (&x)[i]; }
  float operator[](int i) const { return (&x)[i]; }

  C3DVector operator+(const C3DVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  C3DVector operator-(const C3DVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  C3DVector operator-() const { return {-x, -y, -z}; }
  C3DVector operator*(float s) const { return {x * s, y * s, z * s}; }
  C3DVector& operator+=(const C3DVector& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  C3DVector& operator-=(const C3DVector& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  C3DVector& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  bool operator==(const C3DVector& o) const { return x == o.x && y == o.y && z == o.z; }

  // Scales by 1/s with the reciprocal formed once, as every caller expects.
  C3DVector DivideBy(float s) const {
    float r = 1.0f / s;
    return {x * r, y * r, z * r};
  }

  float Dot(const C3DVector& o) const { return x * o.x + y * o.y + z * o.z; }
  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const {
    double xx = x, yy = y, zz = z;
    return static_cast<float>(std::sqrt(xx * xx + yy * yy + zz * zz));
  }

  // Scales to unit length and answers true. A vector shorter than 1e-6 has no
  // direction: it becomes (1, 0, 0) and the answer is false. A NaN length is
  // not "short": the components become NaN and the answer is true.
  bool Normalize() {
    double xx = x, yy = y, zz = z;
    double len = std::sqrt(xx * xx + yy * yy + zz * zz);
    if (len < static_cast<double>(kShortVector)) {
      Set(1.0f, 0.0f, 0.0f);
      return false;
    }
    double r = 1.0 / len;
    x = static_cast<float>(xx * r);
    y = static_cast<float>(yy * r);
    z = static_cast<float>(zz * r);
    return true;
  }
};

inline C3DVector ScaleVector(float s, const C3DVector& v) {
  return v * s;
}

inline C3DVector CrossProduct(const C3DVector& a, const C3DVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The normalised copy of v (the (1, 0, 0) fallback for short vectors).
inline C3DVector Normalized(C3DVector v) {
  v.Normalize();
  return v;
}

// Ordered comparisons on purpose: a NaN value passes through unchanged.
inline float ClampFloat(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Bounds in either order, both inclusive; NaN is never between.
inline bool IsBetween(float x, float a, float b) {
  return (a <= x && x <= b) || (b <= x && x <= a);
}

// For four floats a, b, c, d in row order.
inline float Determinant2x2(const float m[4]) {
  return m[0] * m[3] - m[1] * m[2];
}
