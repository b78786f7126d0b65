#pragma once
// What the world asks of the AI manager, whose scripts, predicates and paths
// belong to the units above the framework. The world makes its manager
// through CreateAIManager, which the game's world overrides; a world without
// one ticks no AI.

#include <cstdint>

class CAIKindRegistry;
class COrientation;
class CRenderContext;

class CAIManagerInterface {
 public:
  virtual ~CAIManagerInterface() = default;
  virtual void Tick(float seconds) = 0;
  virtual void ClearScripts() = 0;
  virtual void ClearPaths() = 0;
  // Clears the spawn points, then (for a name) reads the level's file of them.
  virtual void LoadScriptFile(const char* fileName) = 0;
  // Draws the spawn points being edited.
  virtual void RenderDebug(CRenderContext* context) = 0;
  // The placement of the first spawn point of the group that nothing
  // occupies; false when there is none.
  virtual bool FindFreeSpawnPoint(uint32_t group, COrientation& out) const {
    (void)group;
    (void)out;
    return false;
  }
  // The predicate and script kinds the parameter types offer; none here.
  virtual CAIKindRegistry* GetKindRegistry() { return nullptr; }
};
