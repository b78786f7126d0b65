#pragma once
// What a cut scene asks of the level it plays in: the value of its trigger,
// its mesh from the resource table, the level's camera list (add a camera,
// which the list then owns; the current camera's index; switch to an index)
// and drawing a mesh instance.
//
// GetWorldCutSceneStage answers for the world's current level: triggers
// through the level's trigger manager (without one, as a level without
// triggers would: 1.0 for id -1, else 0.0). The level's camera list and mesh
// drawing are not merged into this branch yet, so the world's stage has no
// cameras (AddCamera answers -1 and a cut scene cannot start) and draws
// nothing.

#include <cstdint>
#include <memory>

class CCamera;
class CMeshInstance;
class CRenderContext;
class CShadedMesh;

class CCutSceneStage {
 public:
  virtual ~CCutSceneStage() = default;

  // The level trigger manager's value of the id (CTriggerManager::GetTriggerValue).
  virtual float GetTriggerValue(int32_t id) = 0;
  // The mesh from the resource table, null when it cannot be loaded. The
  // table keeps it.
  virtual CShadedMesh* LoadMesh(const char* fileName) = 0;
  // Index of the added camera in the level's list, -1 when it was not taken
  // (the camera is then deleted).
  virtual int32_t AddCamera(std::unique_ptr<CCamera> camera) = 0;
  virtual int32_t GetCameraIndex() = 0;
  virtual void SetCameraIndex(int32_t index) = 0;
  virtual void DrawMesh(CRenderContext* context, CMeshInstance* instance) = 0;
};

// The world's current level; a stage without a level when there is none.
CCutSceneStage& GetWorldCutSceneStage();
