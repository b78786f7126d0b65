#include "units/SplineManager.h"

int32_t CSplineManager::AddLine(const std::vector<C3DVector>& points, float width) {
  Line line;
  line.points = points;
  line.width = width;
  m_Lines[m_NextId] = line;
  return m_NextId++;
}

const CSplineManager::Line* CSplineManager::FindLine(int32_t id) const {
  auto found = m_Lines.find(id);
  return found != m_Lines.end() ? &found->second : nullptr;
}

size_t CSplineManager::GetNumSections(int32_t id) const {
  const Line* line = FindLine(id);
  return line != nullptr && line->points.size() > 1 ? line->points.size() - 1 : 0;
}

float CSplineManager::GetLineLength(int32_t id) const {
  const Line* line = FindLine(id);
  if (line == nullptr) return 0.0f;
  float length = 0.0f;
  for (size_t i = 1; i < line->points.size(); ++i) length += (line->points[i] - line->points[i - 1]).Length();
  return length;
}

float CSplineManager::GetLineWidth(int32_t id) const {
  const Line* line = FindLine(id);
  return line != nullptr ? line->width : 0.0f;
}

int32_t CSplineManager::CreateTrailAlongLine(int32_t id, int32_t texture, float halfWidth) {
  const Line* line = FindLine(id);
  if (line == nullptr) return -1;
  const int32_t trail = AddLine(line->points, halfWidth * 2.0f);
  m_Lines[trail].texture = texture;
  return trail;
}

void CSplineManager::SetLineProgress(int32_t id, int32_t first, int32_t fade, int32_t unused,
                                     float fraction) {
  (void)first, (void)fade, (void)unused;
  auto found = m_Lines.find(id);
  if (found != m_Lines.end()) found->second.progress = fraction;
}

void CSplineManager::RemoveLine(int32_t id) {
  m_Lines.erase(id);
}
