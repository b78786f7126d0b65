#pragma once
// The AI manager: scripts, predicates and paths of units. Until units are
// built it only keeps count of what the world asks of it.

#include <cstdint>

class CRenderContext;

class CAIManager {
 public:
  CAIManager() = default;
  ~CAIManager() = default;
  void Tick(float seconds);
  void ClearScripts() { ++m_ClearCount; }
  void ClearPaths() {}
  // Draws the spawn points being edited (counted until they are drawn).
  void RenderDebug(CRenderContext*) { ++m_DebugDraws; }

  uint32_t m_TickCount = 0;
  uint32_t m_ClearCount = 0;
  uint32_t m_DebugDraws = 0;
};
