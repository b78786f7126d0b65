#include "render/scene/UnitDirectionTable.h"

#include <array>
#include <cmath>

namespace {

struct Dir {
  float x, y, z;
};

Dir Scale(const Dir& a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
Dir Add(const Dir& a, const Dir& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Dir Sub(const Dir& a, const Dir& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(const Dir& a, const Dir& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Dir Cross(const Dir& a, const Dir& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Dir Normalize(const Dir& a) {
  return Scale(a, 1.0f / std::sqrt(Dot(a, a)));
}

// Spherical interpolation between unit vectors.
Dir Slerp(const Dir& a, const Dir& b, float t) {
  const float cosine = std::fmax(-1.0f, std::fmin(1.0f, Dot(a, b)));
  const float angle = std::acos(cosine);
  if (angle < 1e-7f) return a;
  const float s = std::sin(angle);
  return Add(Scale(a, std::sin((1.0f - t) * angle) / s), Scale(b, std::sin(t * angle) / s));
}

Dir Ring(float degrees, float y) {
  const float r = 2.0f / std::sqrt(5.0f);
  const float t = degrees * static_cast<float>(M_PI) / 180.0f;
  return {r * std::cos(t), y, r * std::sin(t)};
}

float SixDecimals(float v) {
  return static_cast<float>(std::round(static_cast<double>(v) * 1e6) / 1e6);
}

std::array<C3DVector, kUnitDirectionCount> Build() {
  constexpr int kRows = 16;
  const float low = -1.0f / std::sqrt(5.0f);
  const Dir south{0, -1, 0};
  const Dir north{0, 1, 0};
  std::array<C3DVector, kUnitDirectionCount> table{};
  size_t index = 0;
  for (int kind = 0; kind < 4; ++kind) {
    for (int c = 0; c < 5; ++c) {
      const float d = 72.0f * static_cast<float>(c);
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
        const Dir a = Slerp(v[0], v[1], static_cast<float>(i) / kRows);
        const Dir b = Slerp(v[0], v[2], static_cast<float>(i) / kRows);
        for (int j = 0; j <= i; ++j) grid[i][j] = i == 0 ? v[0] : Slerp(a, b, static_cast<float>(j) / i);
      }
      auto emit = [&](const Dir& a, const Dir& b, const Dir& c2) {
        const Dir n = Normalize(Cross(Sub(b, a), Sub(c2, a)));
        table[index++] = C3DVector(SixDecimals(n.x), SixDecimals(n.y), SixDecimals(n.z));
      };
      for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j <= i; ++j) {
          emit(grid[i][j], grid[i + 1][j], grid[i + 1][j + 1]);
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
    if (k == 0 || distance < bestDistance) {
      best = k;
      bestDistance = distance;
    }
  }
  return static_cast<uint16_t>(best);
}
