/*
 * Plays a cut scene from one mesh: its idle sequence moves the mesh, and a marker joint in it
 * steers a stage camera. Tick drives a one-way path of states: when the trigger value is 1 the
 * mesh is loaded, the current camera index is saved and replaced, and the animation runs until it
 * finishes or is skipped; End then puts the camera back. A static flag shared by all instances
 * lets one cut scene run at a time, and whatever ends a run must clear it.
 */
#include "framework/cutscene/CutScene.h"

#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/math/Camera.h"
#include "framework/attach/AttachObject.h"
#include "framework/body/Body.h"
#include "framework/cutscene/CutSceneStage.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/MeshInstance.h"

namespace {

bool s_Running = false;
// Cleared by End and by the destructor, so it does not outlive the object it points to.
CCutScene* s_LastTicked = nullptr;

// The world box half-size: every view of the level sees the cut scene.
constexpr float kWorldHalfSize = 10000.0f;
// The start's own tick, so that props, effects and camera take their first
// positions.
constexpr float kFirstTick = 0.01f;
constexpr float kDefaultNearPlane = 0.5f;
constexpr float kSmallestNearPlane = 0.01f;

// The first camera marker of the instance or its attached instances, depth
// first: a joint of type 107 whose property record begins with kind 1.
bool FindCameraMarker(CMeshInstance* instance, CMeshInstance*& node, int32_t& joint,
                      CCameraMarkerRecord& record) {
  if (instance == nullptr) return false;
  if (const CShadedMesh* mesh = instance->m_pSourceMesh) {
    std::vector<int32_t> joints;
    mesh->GetJointsOfType(kJointCameraMarker, joints);
    for (int32_t index : joints) {
      const MeshJointRecord* marker = mesh->GetJointRecord(index);
      // A shorter record cannot fill the struct. The copy below also avoids reading the struct in
      // place from bytes that may not be aligned for it.
      if (marker == nullptr || marker->m_Data.size() < sizeof(CCameraMarkerRecord)) continue;
      const std::vector<uint8_t>& data = marker->m_Data;
      CCameraMarkerRecord candidate;
      std::memcpy(&candidate, data.data(), sizeof(candidate));
      if (candidate.kind != 1) continue;
      node = instance;
      joint = index;
      record = candidate;
      return true;
    }
  }
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached) {
    if (entry.m_pInstance != nullptr && FindCameraMarker(entry.m_pInstance, node, joint, record)) return true;
  }
  return false;
}

}  // namespace

CCutScene::CCutScene(const char* meshFileName, int32_t triggerId, bool storedFlag, bool skippable)
    : m_TriggerId(triggerId),
      m_MeshFileName(meshFileName != nullptr ? meshFileName : ""),
      m_Skippable(skippable),
      m_StoredFlag(storedFlag) {
  SetState(kStateNew);
  CGameObject::AddFlags(ObjectFlags::Networked);
  CBoundedObject::m_Flags |= kBoundedRenderable;
  CBox bounds;
  bounds.SetFromCenterRadius(C3DVector(), kWorldHalfSize);
  NotifyHierarchy(bounds);
}

CCutScene::~CCutScene() {
  // Destroying a running scene must give the camera back and clear the shared flag, or no other
  // cut scene could start.
  if (IsRunning()) {
    Stage().SetCameraIndex(m_SavedCameraIndex);
    s_Running = false;
  }
  if (s_LastTicked == this) s_LastTicked = nullptr;
  // The effects point into the mesh instance: they go before it.
  DeleteAttachObjects();
  m_Props.clear();
  m_MeshInstance.reset();
}

bool CCutScene::IsAnyRunning() {
  return s_Running;
}

CCutScene* CCutScene::GetLastTicked() {
  return s_LastTicked;
}

CCutSceneStage& CCutScene::Stage() {
  return m_Stage != nullptr ? *m_Stage : GetWorldCutSceneStage();
}

void CCutScene::UpdateCameraCut() {
  // A running or finished cut scene keeps what it played.
  if (m_State != kStateNew && m_State != kStateLoaded) return;
  CShadedMesh* mesh = Stage().LoadMesh(m_MeshFileName.c_str());
  // The state stays new, so Tick tries the load again while the trigger value is 1.
  if (mesh == nullptr) return;
  // A second load replaces the instance: nothing may keep pointing into the
  // old one.
  ClearProps();
  DeleteAttachObjects();
  m_CameraNode = nullptr;
  m_CameraJoint = -1;
  m_MeshInstance = std::make_unique<CMeshInstance>();
  m_MeshInstance->Init(mesh, nullptr, 0);
  LoadAttachEffects(m_MeshInstance.get());

  CMeshInstance* node = nullptr;
  int32_t joint = -1;
  CCameraMarkerRecord marker;
  if (FindCameraMarker(m_MeshInstance.get(), node, joint, marker)) {
    m_CameraJoint = joint;
    m_CameraNode = node;
    CutSceneCameraSetup setup;
    setup.fieldOfView = marker.fieldOfView;
    // A marker value of 0 gives 0.5, while 0.02 is kept.
    setup.nearPlane = marker.nearPlane <= kSmallestNearPlane ? kDefaultNearPlane : marker.nearPlane;
    setup.farPlane = marker.farPlane;
    m_Camera = Stage().AddCamera(setup, m_CameraIndex);
    // Start refuses a negative index, so a failed camera keeps the scene from playing.
    if (m_Camera == nullptr) m_CameraIndex = -1;
    node->SetSourceFlagRecursive(1, true);
  } else {
    DebugPrintf("Cut scene '%s' has no camera marker\n", m_MeshFileName.c_str());
  }
  SetState(kStateLoaded);
}

void CCutScene::ClearProps() {
  m_Props.clear();
}

void CCutScene::CreateProps() {
  if (m_MeshInstance == nullptr) return;
  std::vector<CMeshInstance*> attachments;
  m_MeshInstance->CreateAttachments(attachments, true);
  // Each body takes its instance and deletes it with itself.
  for (CMeshInstance* instance : attachments) {
    auto prop = std::make_unique<CBody>();
    prop->AttachSceneNode(instance, 0, false);
    m_Props.push_back(std::move(prop));
  }
}

// Every refusal comes before the camera and the shared flag are touched, so a failed start leaves
// the level's view alone. Props made before a missing idle sequence is noticed stay until a later
// load or start clears them.
bool CCutScene::Start() {
  // A finished cut scene never plays again.
  if (s_Running || m_State == kStateRunning || m_State == kStateFinished) return false;
  if (m_MeshInstance == nullptr || m_CameraNode == nullptr || m_CameraIndex < 0) return false;
  ClearProps();
  CreateProps();
  const CAnimSequenceTable* table = m_MeshInstance->GetSequenceTable();
  const AnimSequenceRecord* idle = FindAnimSequence(table, "idle", false);
  if (idle == nullptr) return false;
  m_MeshInstance->AddKeySequence(table, idle, 0.0f, 0.0f, true, 1.0f);
  // The old index must be read before the switch, or End would return to the cut scene's own
  // camera.
  m_SavedCameraIndex = Stage().GetCameraIndex();
  Stage().SetCameraIndex(m_CameraIndex);
  SetState(kStateRunning);
  s_Running = true;
  // Needs the running state set above; otherwise Tick would check the trigger instead of posing
  // the scene.
  Tick(kFirstTick);
  return true;
}

bool CCutScene::IsSkipHeld() const {
  return plat::input::IsKeyHeld(plat::input::VK_END) || plat::input::IsKeyHeld(plat::input::VK_SPACE) ||
         plat::input::IsKeyHeld(plat::input::VK_ESCAPE) || plat::input::IsKeyHeld(plat::input::VK_LBUTTON);
}

// Finished is a final state, since both Start and UpdateCameraCut refuse it. The mesh and props
// stay in memory, though Render no longer draws them.
void CCutScene::End() {
  Stage().SetCameraIndex(m_SavedCameraIndex);
  SetState(kStateFinished);
  s_Running = false;
  if (s_LastTicked == this) s_LastTicked = nullptr;
}

void CCutScene::UpdateCameraView() {
  if (m_Camera == nullptr || m_CameraNode == nullptr) return;
  COrientation joint;
  // An unrotated joint gives a forward row of (0, -1, 0), a second row of (1, 0, 0) and a third of
  // (0, 0, 1), so the view's rows still form a right-handed set.
  m_CameraNode->GetJointTransform(m_CameraJoint, joint);
  // The marker's second axis points away from the view.
  m_Camera->m_Orientation.rows[0] = -joint.rows[1];
  m_Camera->m_Orientation.rows[1] = joint.rows[0];
  m_Camera->m_Orientation.rows[2] = joint.rows[2];
  m_Camera->m_Orientation.position = joint.position;
}

void CCutScene::Tick(float seconds) {
  m_StateTime += seconds;
  m_SubStateTime += seconds;
  switch (m_State) {
    case kStateNew:
      if (Stage().GetTriggerValue(m_TriggerId) == 1.0f) {
        UpdateCameraCut();
        Start();
      }
      break;
    case kStateLoaded:
      if (Stage().GetTriggerValue(m_TriggerId) == 1.0f) Start();
      break;
    case kStateRunning: {
      // The end is tested before the animation advances, so the tick that reaches the last pose
      // can still be rendered.
      const bool finished = m_MeshInstance == nullptr || m_MeshInstance->m_OpStack.IsSequenceFinished();
      const bool skipped = m_Skippable && IsSkipHeld();
      if (finished || skipped) {
        End();
        break;
      }
      s_LastTicked = this;
      // The animation goes first and the camera reads its joint last, so the view matches this
      // tick's pose.
      m_MeshInstance->AdvanceControlOps(seconds);
      for (auto& prop : m_Props) prop->Tick(seconds);
      TickAttachObjects(seconds);
      UpdateCameraView();
      break;
    }
    default:
      break;
  }
}

void CCutScene::Render(CRenderContext* context) {
  if (m_State != kStateRunning || m_MeshInstance == nullptr) return;
  Stage().DrawMesh(context, m_MeshInstance.get());
  for (auto& prop : m_Props) prop->RenderShadow(context);
  for (CAttachObject* object : GetAttachObjects()) object->Render(context);
}

float CCutScene::GetLocalTriggerValue(int32_t id) {
  // Id 0 is always on, even without a mesh; other ids read 0 until one is loaded.
  if (id == 0) return 1.0f;
  if (m_MeshInstance == nullptr) return 0.0f;
  return m_MeshInstance->m_OpStack.GetEventWeight(static_cast<uint32_t>(id));
}
