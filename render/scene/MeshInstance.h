#pragma once
// A placed instance of a source mesh, as far as the spatial index and cut
// scenes reach into it before the mesh code stands: the instance names its
// source mesh, and the mesh knows its file name, its joint records, the
// child meshes hung on its joints, the meshes its attachment markers create
// and its key sequences. An instance places its joints in the world, plays a
// key sequence and creates its attached instances. Nothing is loaded or
// drawn here.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Orientation.h"
#include "render/scene/XFormOpStack.h"

// Joint types of mesh marker joints.
inline constexpr uint32_t kJointCameraMarker = 107;

// The property record of a camera marker joint.
struct CCameraMarkerRecord {
  uint32_t kind = 1;
  float fieldOfView = 0.0f;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
};

struct CMeshJointRecord {
  uint32_t type = 0;
  // The joint's transform in the mesh's space.
  COrientation transform;
  // The joint's data block (a marker's property record).
  std::vector<uint8_t> data;
};

class CShadedMesh {
 public:
  std::string m_FileName;
  const char* GetName() const { return m_FileName.c_str(); }

  // The indices of the joint records of that type, in record order.
  void GetJointsOfType(uint32_t type, std::vector<int32_t>& out) const;

  std::vector<CMeshJointRecord> m_Joints;
  // Child meshes that every instance carries (not owned).
  std::vector<CShadedMesh*> m_Children;
  // Meshes that the attachment markers create on demand (not owned).
  std::vector<CShadedMesh*> m_AttachmentMeshes;
  // Null when the mesh has no key sequences.
  std::unique_ptr<CKeySequenceTable> m_SequenceTable;
};

class CMeshInstance {
 public:
  CMeshInstance() = default;
  virtual ~CMeshInstance() = default;

  CShadedMesh* m_SourceMesh = nullptr;

  // The zero-terminated name of the source mesh ("" without one).
  const char* GetSourceMeshName() const { return m_SourceMesh ? m_SourceMesh->GetName() : ""; }

  // Takes the mesh and makes an attached instance for every child mesh.
  void Init(CShadedMesh* mesh, const COrientation* parent, int flags);
  // Makes an instance for every attachment marker of the mesh (and, when
  // recursive, of the attached instances' meshes) and answers them; the
  // instance keeps them until the next call.
  void CreateAttachments(std::vector<CMeshInstance*>& out, bool recursive);
  // The joint's world transform (its axes, then its position); identity for
  // an unknown joint.
  void GetJointTransform(int32_t joint, COrientation& out) const;
  void AdvanceControlOps(float seconds);
  void AddKeySequence(const CKeySequenceXForm* sequence, int a, int b);
  void SetSourceFlagRecursive(int flag, bool recursive);

  const CKeySequenceTable* GetSequenceTable() const {
    return m_SourceMesh != nullptr ? m_SourceMesh->m_SequenceTable.get() : nullptr;
  }
  CXFormOpStack& GetOpStack() { return m_OpStack; }
  const CXFormOpStack& GetOpStack() const { return m_OpStack; }
  int GetSourceFlag() const { return m_SourceFlag; }

  COrientation m_WorldTransform;
  std::vector<std::unique_ptr<CMeshInstance>> m_Attached;
  std::vector<std::unique_ptr<CMeshInstance>> m_Attachments;

 private:
  CXFormOpStack m_OpStack;
  int m_SourceFlag = 0;
};
