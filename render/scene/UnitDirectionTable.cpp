/*
 * Builds the direction table once and finds the entry nearest to a vector. Build cuts each of the
 * 20 icosahedron faces into 256 triangles by interpolating along the sphere and stores their
 * normals, 20 x 256 = 5120 in all. The order in which they are stored gives the index that mesh
 * files hold, so the order of faces, rows and triangles must not change.
 */
#include "render/scene/UnitDirectionTable.h"

#include <array>
#include <cmath>

namespace {

// Built in double precision and kept at float precision: mesh files hold
// indices into the table, so every entry must match the construction to six
// decimals, which single precision misses by a few units of the sixth.
struct Dir {
  double x, y, z;
};

Dir Scale(const Dir& a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
Dir Add(const Dir& a, const Dir& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Dir Sub(const Dir& a, const Dir& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double Dot(const Dir& a, const Dir& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Dir Cross(const Dir& a, const Dir& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Dir Normalize(const Dir& a) {
  return Scale(a, 1.0 / std::sqrt(Dot(a, a)));
}

// Spherical interpolation between unit vectors.
Dir Slerp(const Dir& a, const Dir& b, double t) {
  const double cosine = std::fmax(-1.0, std::fmin(1.0, Dot(a, b)));
  const double angle = std::acos(cosine);
  // Nearly equal vectors would divide zero by zero below.
  if (angle < 1e-12) return a;
  const double s = std::sin(angle);
  return Add(Scale(a, std::sin((1.0 - t) * angle) / s), Scale(b, std::sin(t * angle) / s));
}

// A unit vector on one of the two vertex rings: with y at plus or minus 1/sqrt(5), the squares 4/5
// and 1/5 add up to 1.
Dir Ring(double degrees, double y) {
  const double r = 2.0 / std::sqrt(5.0);
  const double t = degrees * M_PI / 180.0;
  return {r * std::cos(t), y, r * std::sin(t)};
}

std::array<C3DVector, kUnitDirectionCount> Build() {
  constexpr int kRows = 16;
  const double low = -1.0 / std::sqrt(5.0);
  const Dir south{0, -1, 0};
  const Dir north{0, 1, 0};
  std::array<C3DVector, kUnitDirectionCount> table{};
  size_t index = 0;
  // Kinds 0 and 3 are the caps around the south and north poles, 1 and 2 the belt between them;
  // each has five faces, 72 degrees apart.
  for (int kind = 0; kind < 4; ++kind) {
    for (int c = 0; c < 5; ++c) {
      const double d = 72.0 * c;
      Dir v[3];
      switch (kind) {
        case 0:
          v[0] = south, v[1] = Ring(d, low), v[2] = Ring(d + 72, low);
          break;
        case 1:
          v[0] = Ring(d, low), v[1] = Ring(d - 36, -low), v[2] = Ring(d + 36, -low);
          break;
        case 2:
          v[0] = Ring(d + 36, -low), v[1] = Ring(d + 72, low), v[2] = Ring(d, low);
          break;
        default:
          v[0] = north, v[1] = Ring(d + 108, -low), v[2] = Ring(d + 36, -low);
          break;
      }
      Dir grid[kRows + 1][kRows + 1];
      for (int i = 0; i <= kRows; ++i) {
        const Dir a = Slerp(v[0], v[1], static_cast<double>(i) / kRows);
        const Dir b = Slerp(v[0], v[2], static_cast<double>(i) / kRows);
        // Row i holds i + 1 points. Row 0 is the corner itself, since j / i would divide by zero
        // there.
        for (int j = 0; j <= i; ++j) grid[i][j] = i == 0 ? v[0] : Slerp(a, b, static_cast<double>(j) / i);
      }
      auto emit = [&](const Dir& a, const Dir& b, const Dir& c2) {
        // The order of the corners makes the cross product point away from the centre; swapping
        // two would turn the normal inward.
        const Dir n = Normalize(Cross(Sub(b, a), Sub(c2, a)));
        table[index++] = C3DVector(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
      };
      for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j <= i; ++j) {
          emit(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
          // Row i gives i + 1 triangles of the first sort and i of this one, 2i + 1 together, so
          // 16 rows make 256.
          if (j < i) emit(grid[i][j], grid[i + 1][j + 1], grid[i][j + 1]);
        }
      }
    }
  }
  return table;
}

}  // namespace

const C3DVector* GetUnitDirectionTable() {
  static const std::array<C3DVector, kUnitDirectionCount> table = Build();
  return table.data();
}

uint16_t EncodeNormal(const C3DVector& v) {
  const C3DVector* table = GetUnitDirectionTable();
  size_t best = 0;
  float bestDistance = 0.0f;
  for (size_t k = 0; k < kUnitDirectionCount; ++k) {
    const C3DVector d = table[k] - v;
    const float distance = d.Dot(d);
    // Taking entry 0 without a comparison gives a not-a-number vector the index 0.
    if (k == 0 || distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
  }
  return static_cast<uint16_t>(best);
}
