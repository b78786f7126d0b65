#pragma once
// A cut scene: an animated mesh played as a short film. Its key sequence
// "idle" runs, the meshes attached to it move with it, and the level's
// current camera rides on the mesh's camera marker until the sequence ends
// or the player skips it; then the previous camera comes back. While one
// runs, IsAnyRunning tells the HUD, the command layer and the other layers
// to hold their input and displays.
//
// A cut scene is a world object and a bounded object whose bounds cover the
// whole world, so the level's render always visits it. It starts when its
// trigger reaches 1.0 (trigger -1: at once; trigger 0: only when a stage
// script starts it). A finished cut scene never starts again.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/spatial/BoundedObject.h"
#include "framework/attach/AttachObjectCarrier.h"
#include "framework/cutscene/StateMachine.h"
#include "framework/world/GameObject.h"

class CCamera;
class CBody;
class CCutSceneStage;
class CMeshInstance;
class CRenderContext;

class CCutScene : public CStateMachine, public CBoundedObject, public CGameObject, public CAttachObjectCarrier {
 public:
  enum : int32_t { kStateNew = 1, kStateLoaded = 2, kStateRunning = 3, kStateFinished = 4 };

  CCutScene(const char* meshFileName, int32_t triggerId, bool storedFlag, bool skippable);
  ~CCutScene() override;

  // Loads the mesh, finds its camera marker and adds the cut-scene camera to
  // the level. State 2 afterwards, whatever was found.
  void UpdateCameraCut();
  // True when the cut scene started: no other one runs, and the mesh, its
  // camera node and the camera exist.
  bool Start();
  bool IsRunning() const { return m_State == kStateRunning; }

  void Tick(float seconds) override;
  void Render(CRenderContext* context) override;
  // 1.0 for id 0; other ids follow the animation triggers of the playing
  // sequence, so the mesh's effects switch with its frames.
  float GetLocalTriggerValue(int32_t id) override;

  void CreateProps();
  void ClearProps();

  // The level the cut scene plays in; the world's current level unless set.
  void SetStage(CCutSceneStage* stage) { m_Stage = stage; }

  // True while a cut scene runs.
  static bool IsAnyRunning();
  // The cut scene that ticked last while running; null when it has ended or
  // is gone.
  static CCutScene* GetLastTicked();

  int32_t GetTriggerId() const { return m_TriggerId; }
  const std::string& GetMeshFileName() const { return m_MeshFileName; }
  bool IsSkippable() const { return m_Skippable; }
  CMeshInstance* GetMeshInstance() const { return m_MeshInstance.get(); }
  // The cut-scene camera's view record (the level owns the camera).
  CCamera* GetCamera() const { return m_Camera; }
  int32_t GetCameraJoint() const { return m_CameraJoint; }
  CMeshInstance* GetCameraNode() const { return m_CameraNode; }
  int32_t GetCameraIndex() const { return m_CameraIndex; }
  int32_t GetSavedCameraIndex() const { return m_SavedCameraIndex; }
  const std::vector<std::unique_ptr<CBody>>& GetProps() const { return m_Props; }

 private:
  CCutSceneStage& Stage();
  bool IsSkipHeld() const;
  // Puts the previous camera back and clears the process-wide state.
  void End();
  void UpdateCameraView();

  int32_t m_TriggerId;
  std::string m_MeshFileName;
  bool m_Skippable;
  // Kept as given; nothing of the scene reads it.
  [[maybe_unused]] bool m_StoredFlag;
  // The view of the camera that the level's camera list owns.
  CCamera* m_Camera = nullptr;
  std::unique_ptr<CMeshInstance> m_MeshInstance;
  int32_t m_CameraJoint = -1;
  CMeshInstance* m_CameraNode = nullptr;
  int32_t m_CameraIndex = -1;
  int32_t m_SavedCameraIndex = -1;
  std::vector<std::unique_ptr<CBody>> m_Props;
  CCutSceneStage* m_Stage = nullptr;
};
