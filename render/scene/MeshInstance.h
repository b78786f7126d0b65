#pragma once
// A placed instance of a source mesh, as far as the spatial index and the
// attached effects reach into it before the instance code stands: the
// instance names its source mesh and has a world placement, its attached
// instances and its stack of transform operations. Nothing is drawn here.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/XFormOpStack.h"

class CTexture;

// Joint type of a camera marker.
inline constexpr uint32_t kJointCameraMarker = 107;

// The property record of a camera marker joint.
struct CCameraMarkerRecord {
  uint32_t kind = 1;
  float fieldOfView = 0.0f;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
};

class CMeshInstance {
 public:
  CMeshInstance() = default;
  virtual ~CMeshInstance() = default;

  CShadedMesh* m_SourceMesh = nullptr;
  // The instance's world placement.
  COrientation m_WorldTransform;
  // Instances attached to this one (entries may be null).
  std::vector<CMeshInstance*> m_AttachedInstances;
  CXFormOpStack m_OpStack;
  // Set when the instance's projected shadow must be rebuilt.
  bool m_ShadowRefresh = false;

  // The zero-terminated name of the source mesh ("" without one).
  const char* GetSourceMeshName() const { return m_SourceMesh ? m_SourceMesh->GetName() : ""; }

  // The joint's current world transform (rows its axes, then its position);
  // the instance's own placement for a joint it does not have.
  void GetJointTransform(int32_t joint, COrientation& out) const {
    const MeshJointRecord* record = m_SourceMesh != nullptr ? m_SourceMesh->GetJointRecord(joint) : nullptr;
    out = record != nullptr ? m_WorldTransform.Compose(record->m_Transform) : m_WorldTransform;
  }
  void GetJointPosition(C3DVector& out, int32_t joint) const {
    COrientation transform;
    GetJointTransform(joint, transform);
    out = transform.position;
  }
  // The node that moves with the joint: the instance itself until skeletons
  // stand.
  CMeshInstance* GetSkeletonNode(int32_t joint) {
    (void)joint;
    return this;
  }
  // Textures load with the mesh code; none until then.
  CTexture* GetTexture(uint32_t index) {
    (void)index;
    return nullptr;
  }
  CXFormOpStack* GetOpStack() { return &m_OpStack; }

  // The index of the source mesh's joint of that name (letter case ignored),
  // or -1.
  int32_t FindJoint(const char* name) const;
  // The joint node's opacity (0..1); 0 for a joint the mesh does not have.
  float GetJointOpacity(int32_t joint) const;
  // Tints the instance ((1, 1, 1) untinted), and its attached instances when
  // recursive.
  void SetColor(float red, float green, float blue, bool recursive);
  const float* GetColor() const { return m_Color; }

  // Takes the mesh and attaches an instance of every child mesh.
  void Init(CShadedMesh* mesh, const COrientation* parent, int flags);
  // Makes an instance for every attachment mesh (and, when recursive, those
  // of the attached instances) and appends them to out; the caller owns
  // them (a body that takes one deletes it).
  void CreateAttachments(std::vector<CMeshInstance*>& out, bool recursive);
  // Plays every key sequence on the stack on by the seconds.
  void AdvanceControlOps(float seconds);
  void AddKeySequence(CKeySequenceXForm* sequence, int a, int b);
  void SetSourceFlagRecursive(int flag, bool recursive);
  int GetSourceFlag() const { return m_SourceFlag; }
  CKeySequenceTable* GetSequenceTable() {
    return m_SourceMesh != nullptr && m_SourceMesh->m_HasSequenceTable ? &m_SourceMesh->m_SequenceTable
                                                                       : nullptr;
  }

 private:
  std::vector<std::unique_ptr<CMeshInstance>> m_OwnedAttached;
  int m_SourceFlag = 0;
  float m_Color[3] = {1.0f, 1.0f, 1.0f};
};
