#pragma once
// What a cut scene asks of the level it plays in: the value of its trigger,
// its mesh from the resource table, the level's camera list (add the
// cut-scene camera, which the list then owns; the current camera's index;
// switch to an index) and drawing a mesh instance.
//
// GetWorldCutSceneStage answers for the world's current level: triggers
// through the level's trigger manager (without one, as a level without
// triggers would: 1.0 for id -1, else 0.0), the camera as an observer camera
// in the level's camera list, drawing through the render context. Without a
// level no camera is taken, so no cut scene can start.

#include <cstdint>

class CCamera;

// The camera of a cut scene, from its mesh's camera marker: the field of view
// (fixed: also its minimum and maximum) and the depth range.
struct CutSceneCameraSetup {
  float fieldOfView = 0.0f;
  float nearPlane = 0.5f;
  float farPlane = 10000.0f;
};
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
  // Adds a camera that its own update never moves, facing along +x from the
  // origin, to the level's list. Answers its view record, which the cut scene
  // moves every tick, and writes its index; null and -1 when the level takes
  // none.
  virtual CCamera* AddCamera(const CutSceneCameraSetup& setup, int32_t& index) = 0;
  virtual int32_t GetCameraIndex() = 0;
  virtual void SetCameraIndex(int32_t index) = 0;
  virtual void DrawMesh(CRenderContext* context, CMeshInstance* instance) = 0;
};

// The world's current level; a stage without a level when there is none.
CCutSceneStage& GetWorldCutSceneStage();
