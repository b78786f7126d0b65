#pragma once
// A placed instance of a source mesh, as far as the spatial index and the
// attached effects reach into it before the mesh code stands: the instance
// names its source mesh, and the mesh knows its file name, its joint records
// with their marker data, its bounds, radius and texture count, and its
// animation sound triggers. The instance has a world placement, its attached
// instances and its stack of transform operations. Nothing is loaded or
// drawn here; tests fill the records.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/RenderableSource.h"
#include "render/scene/SoundTrigger.h"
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

// The key sequences a mesh carries.
struct CKeySequenceTable {
  std::vector<CKeySequenceXForm> m_Sequences;
};

// The named sequence of a table (name compared exactly), or null.
CKeySequenceXForm* FindAnimSequence(CKeySequenceTable* table, const char* name);

// An entry of a joint's animation-sequence table: the sequence's name and
// its record type.
struct MeshSequenceRecord {
  std::string m_Name;
  uint32_t m_Type = 0;
};

// One joint record of a source mesh: its type, id, name, transform in the
// mesh, its data block (a marker's bytes, exactly as the file holds them),
// its text and its sequence table. The mesh holds the only table of them:
// the level's marker passes and the trigger and effect readers all read these
// records. Until animation plays, a joint node shows its rest opacity and the
// scale of its source.
struct MeshJointRecord {
  uint32_t m_Type = 0;
  int32_t m_Id = -1;
  std::string m_Name;
  COrientation m_Transform;
  std::vector<uint8_t> m_Data;
  std::string m_Text;
  std::vector<MeshSequenceRecord> m_Sequences;
  float m_Opacity = 1.0f;
  float m_Scale = 1.0f;
};

// A mesh file's geometry, drawn as a renderable source.
class CShadedMesh : public CRenderableSource {
 public:
  std::string m_FileName;
  int32_t m_MipLevelsToDrop = 0;
  // Objects drawn by meshes of one key are drawn together, keys ascending.
  uint32_t m_RenderSortKey = 0;
  const char* GetName() const { return m_FileName.c_str(); }

  std::vector<MeshJointRecord> m_JointRecords;
  std::vector<SoundTrigger> m_SoundTriggers;
  CBox m_Bounds;
  float m_Radius = 0.0f;
  uint32_t m_NumTextures = 0;

  float GetRadius() const { return m_Radius; }
  uint32_t GetNumJoints() const { return static_cast<uint32_t>(m_JointRecords.size()); }
  // The indices of the joint records of that type, in record order.
  void GetJointsOfType(uint32_t type, std::vector<int32_t>& out) const {
    for (size_t i = 0; i < m_JointRecords.size(); ++i) {
      if (m_JointRecords[i].m_Type == type) out.push_back(static_cast<int32_t>(i));
    }
  }
  // The joint record with the id, or null.
  const MeshJointRecord* FindJointById(int32_t id) const {
    for (const MeshJointRecord& record : m_JointRecords) {
      if (record.m_Id == id) return &record;
    }
    return nullptr;
  }
  // The first joint record whose name contains the text (letter case
  // ignored), or null.
  const MeshJointRecord* FindNamedJoint(const char* part) const;
  int32_t FindJointIndex(uint32_t type) const {
    for (size_t i = 0; i < m_JointRecords.size(); ++i) {
      if (m_JointRecords[i].m_Type == type) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // Child meshes that every instance carries, and the meshes that the
  // attachment markers create on demand (neither owned).
  std::vector<CShadedMesh*> m_Children;
  std::vector<CShadedMesh*> m_AttachmentMeshes;
  // The key sequences; m_HasSequenceTable is false for a mesh without any.
  bool m_HasSequenceTable = false;
  CKeySequenceTable m_SequenceTable;

  const MeshJointRecord* GetJointRecord(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_JointRecords.size()) return nullptr;
    return &m_JointRecords[static_cast<size_t>(index)];
  }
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
