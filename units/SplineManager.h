#pragma once
// The level's fire lines and trails as the game rules use them before the
// spline manager stands: numbered polylines with a width, trails drawn along
// them with the part shown as dug, and their removal. Nothing is drawn or
// cut into the ground.

#include <cstdint>
#include <map>
#include <vector>

#include "core/math/3DVector.h"

class CSplineManager {
 public:
  struct Line {
    std::vector<C3DVector> points;
    float width = 0.0f;
    int32_t texture = -1;
    // The shown part of a trail: first and last segment, fade, fraction.
    float progress = 0.0f;
  };

  // A new planned line; its id.
  int32_t AddLine(const std::vector<C3DVector>& points, float width);
  // The number of sections (segments) of a line; 0 for none.
  size_t GetNumSections(int32_t id) const;
  float GetLineLength(int32_t id) const;
  float GetLineWidth(int32_t id) const;
  int32_t CreateTrailAlongLine(int32_t id, int32_t texture, float halfWidth);
  void SetLineProgress(int32_t id, int32_t first, int32_t fade, int32_t unused, float fraction);
  void RemoveLine(int32_t id);
  const Line* FindLine(int32_t id) const;

 private:
  std::map<int32_t, Line> m_Lines;
  int32_t m_NextId = 1;
};
