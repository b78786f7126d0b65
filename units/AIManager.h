#pragma once
// The AI manager: scripts, predicates and paths of units. Until units are
// built it keeps count of what the world asks of it, and keeps the path
// graphs that levels and the "Path" parameter type load by name.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/world/AIManagerInterface.h"

class C3DPath;
class CRenderContext;

class CAIManager : public CAIManagerInterface {
 public:
  CAIManager();
  ~CAIManager() override;
  CAIManager(const CAIManager&) = delete;
  CAIManager& operator=(const CAIManager&) = delete;
  void Tick(float seconds) override;
  void ClearScripts() override { ++m_ClearCount; }
  void ClearPaths() override;

  // Null for "NULL" (any case) and an empty text. The name is the text up to
  // its first "."; a path of that name in the list (any case) is answered,
  // else a new one is read from the name with ".path" appended (empty when
  // the file cannot be opened) and appended to the list.
  C3DPath* LoadPath(const char* text);
  // Writes the graph to its name with ".path" appended, creating the folder
  // when missing; false (and the create error reported) when it cannot.
  bool SavePath(C3DPath* path);
  // The path's index in the list, -1 when absent or null.
  int32_t FindPath(const C3DPath* path) const;
  int32_t GetNumPaths() const { return static_cast<int32_t>(m_Paths.size()); }
  // Null when the index is out of range.
  C3DPath* GetPath(int32_t index) const;
  // Draws the spawn points being edited (counted until they are drawn).
  void RenderDebug(CRenderContext*) override { ++m_DebugDraws; }

  uint32_t m_TickCount = 0;
  uint32_t m_ClearCount = 0;
  uint32_t m_DebugDraws = 0;

 private:
  std::vector<std::unique_ptr<C3DPath>> m_Paths;
};
