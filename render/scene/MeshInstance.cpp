/*
 * Turns a source mesh into a tree of drawable instances and answers for that tree afterwards. Init
 * sets up one node, makes and initialises its attached instances in turn, and leaves the work done
 * once a tree (texture flips, lightmaps, light state) to the instance without an owner. Attached
 * instances lean on their owner: they may borrow its skeleton and share its texture tables, so the
 * owner's part must be set up before theirs. Joint queries, level of detail, texture overrides and
 * the recursive setters then read the lists Init filled.
 */
#include "render/scene/MeshInstance.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <filesystem>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "render/device/KeyTrack.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/Texture.h"
#include "render/scene/MeshLayer.h"
#include "render/scene/MeshSection.h"
#include "render/scene/ReflectionJoints.h"

namespace {

// The curvature threshold of an instance's patch level of detail: pi / 128.
constexpr float kPatchCurvatureThreshold = 0.0245437f;

// Copies the bytes because a payload offset need not be aligned for a 32-bit read. Nothing is
// checked here: the caller must know that offset + 4 lies inside the payload.
uint32_t ReadWord(const uint8_t* data, size_t offset) {
  uint32_t value;
  std::memcpy(&value, data + offset, 4);
  return value;
}

// The NUL-terminated text at offset, or null when it does not end inside the
// payload.
const char* TextInside(const uint8_t* data, uint32_t size, uint32_t offset) {
  // This test comes first so that size - offset below cannot wrap. The result points into the
  // payload and lives no longer than it does.
  if (offset >= size) return nullptr;
  const void* end = std::memchr(data + offset, 0, size - offset);
  return end != nullptr ? reinterpret_cast<const char*>(data + offset) : nullptr;
}

bool FileExists(const std::string& path) {
  // With an error code the query does not throw; a path that cannot be examined counts as missing,
  // and so does a directory.
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

CMeshInstance::CMeshInstance() {
  // Until InitLods builds the list, the current level is the instance itself, so the pointer is
  // not null before Init.
  m_Lod.m_pCurrent = this;
}

CMeshInstance::~CMeshInstance() {
  // The registry's entry counts this instance until it lets go.
  ReleaseInstanceLightmaps(this);
  ForgetReflectionJoints(*this);
  // Layers belong to their makers; they only forget this instance.
  for (CMeshLayer* layer : m_Layers) layer->ForgetOwner();
  m_Layers.clear();
  // The sections leave the level's hierarchy before anything they point at.
  m_Sections.clear();
  m_PatchSections.clear();
  // Only the root's own entry is in the list; attached instances leave it
  // with their own destructors.
  EnableFrameLightCaches(false);
  // Local lights hang under instances of this tree: they leave first.
  m_OwnedLocalLights.clear();
  // Attached instances hang under this node or its bones: they go first, then
  // the bones, then the node itself.
  m_OwnedAttached.clear();
  // These entries and the level list hold plain pointers to the instances just destroyed, so they
  // are emptied at once.
  m_Attached.clear();
  m_Lod.m_List.clear();
  if (m_OwnedSkeleton) {
    // A parent bone stands before its children in the array, so going backwards detaches every
    // child before its parent.
    for (uint32_t i = m_SkeletonCount; i-- > 0;) m_OwnedSkeleton[i].Detach();
    m_OwnedSkeleton.reset();
  }
  // A borrowed skeleton belongs to the owner; here only the pointer to it is dropped.
  m_pSkeleton = nullptr;
  m_SkeletonCount = 0;
  m_pLightState = nullptr;
}

const char* CMeshInstance::GetName() const {
  return m_pSourceMesh != nullptr ? m_pSourceMesh->GetName() : nullptr;
}

// Brings the node's world transform up to date and keeps a copy in m_WorldTransform. The reference
// is to the live member, so a caller that needs the value past the next update must copy it.
const COrientation& CMeshInstance::GetWorldTransform() {
  UpdateWorldTransform();
  m_WorldTransform = m_WorldXForm;
  return m_WorldXForm;
}

// Answers false, with the instance untouched, when there is no resource table, no path or no
// loaded mesh. The loaded resource is taken to be a CShadedMesh, so path must name one.
bool CMeshInstance::InitFromMeshName(const char* path, const COrientation* transform, CMeshInstance* owner) {
  if (GetResourceTable() == nullptr || path == nullptr) return false;
  auto* mesh = static_cast<CShadedMesh*>(GetResourceTable()->Load(path));
  if (mesh == nullptr) return false;
  Init(mesh, transform, owner);
  return true;
}

// Needs Init first, since the record is made from the source mesh. A second call keeps the record
// that is there.
void CMeshInstance::EnablePartialRender() {
  if (m_pSourceMesh != nullptr && !m_pPartialRender)
    m_pPartialRender = std::make_unique<CPartialRenderRecord>(*m_pSourceMesh);
}

// Without a mesh only the owner, root and local transform are set and the rest is skipped. With an
// owner, the owner must already have its root, skeleton and texture root, as
// CreateAttachedInstances ensures by running after those steps.
void CMeshInstance::Init(CShadedMesh* mesh, const COrientation* transform, CMeshInstance* owner) {
  m_pOwner = owner;
  m_pRoot = owner != nullptr ? owner->m_pRoot : this;
  m_pSourceMesh = mesh;
  m_pSource = mesh;
  SetLocalTransform(transform != nullptr ? *transform : COrientation());
  AnalyseLocalTransform();
  if (mesh == nullptr) return;
  // A source with a patch surface gets its level of detail, every patch at
  // level 3 to start.
  if (mesh->m_PatchData && !mesh->m_PatchData->m_Patches.empty()) {
    m_pPatchLod = std::make_unique<CPatchLod>();
    m_pPatchLod->Init(mesh->m_PatchData.get(), kPatchCurvatureThreshold, false);
  }

  // Skeleton and the node's own key track.
  static const std::vector<std::unique_ptr<CKeyTrack>> s_NoTracks;
  const auto& tracks = mesh->m_KeyTracks ? mesh->m_KeyTracks->m_Tracks : s_NoTracks;
  // Without a skin the first track moves the node itself. With one, InitSkeleton hands tracks to
  // the bones, and the node takes the first track that has fade keys and is not named after a
  // bone.
  if (!mesh->m_Skin) {
    if (!tracks.empty()) SetKeyTrack(tracks.front().get());
  } else {
    InitSkeleton();
    for (const auto& track : tracks) {
      if (!track->m_FadeKeys.empty() && !IsBoneName(track->m_Name)) {
        SetKeyTrack(track.get());
        break;
      }
    }
  }
  // Decided by the bone count, not by the skin: a skinned mesh that ended up with no bones is
  // fetched as a rigid one.
  if (m_SkeletonCount == 0) {
    m_pVertexFetch = std::make_unique<CRigidVertexFetchInterface>(this);
  } else {
    m_pVertexFetch = std::make_unique<CBlendedVertexFetchInterface>(this);
  }

  // The order matters: attached instances read this node's texture root in their own InitAnimInfo,
  // and InitLods picks its steps from the attached list. The world transform is invalidated by the
  // root alone, once the whole tree hangs together.
  InitAnimInfo();
  RegisterReflectionJoints(*this);
  CreateAttachedInstances();
  InitLods();
  if (owner == nullptr) InvalidateWorldTransform();
  CreateLocalLights();

  if (owner == nullptr) {
    // Texture flips: a record of 64 unread bytes, frame count, slot, flags
    // and one texture number per frame, all inside the payload.
    for (uint32_t j = 0; j < mesh->GetNumJoints(); ++j) {
      const CXFormBlob& joint = mesh->m_Joints[j];
      if (joint.m_Type != kJointMaterialAnim) continue;
      const uint8_t* data = joint.GetPayload();
      const uint32_t size = joint.GetPayloadSize();
      // The fixed part is 64 + 3 * 4 = 76 bytes. The frame count is compared with what is left
      // divided by 4, so it cannot overflow: 88 bytes allow (88 - 76) / 4 = 3 frames.
      const uint32_t frames = size >= 76 ? ReadWord(data, 64) : 0;
      if (size < 76 || frames > (size - 76) / 4) {
        DebugPrintf("CMeshInstance: Bad material animation joint %u in %s\n", j, mesh->GetName());
        continue;
      }
      MaterialAnim anim;
      anim.m_FrameCount = frames;
      anim.m_Slot = ReadWord(data, 68);
      anim.m_Flags = ReadWord(data, 72);
      for (uint32_t f = 0; f < frames; ++f) anim.m_Textures.push_back(ReadWord(data, 76 + size_t(f) * 4));
      m_MaterialAnims.push_back(std::move(anim));
    }
  }
  // True for the root of the tree and for an attached instance with a sequence table of its own;
  // the others share the slots of an instance above them.
  if (m_pTextureAnimRoot == this) InitTextureAnimSlots();

  // Every instance of the tree that has a table starts its "idle", the
  // instance before its attached ones, in their order.
  StartIdleSequences();

  // Lightmaps decide how the buffers are filled (lightmap coordinates or
  // corner colours), so they come before the buffers are made.
  if (owner == nullptr) {
    if (CMeshLightmapProvider* provider = GetMeshLightmapProvider()) {
      // The name is copied before the pending folder is cleared, as the pointer may not outlive
      // that call. Clearing it makes the folder serve one root instance only. The provider gets
      // null when nothing was pending, which keeps that case apart from an empty name.
      const char* pending = GetPendingLightmapFolder();
      const std::string folder = pending != nullptr ? pending : "";
      SetPendingLightmapFolder(nullptr);
      provider->LoadLightmapData(this, pending != nullptr ? folder.c_str() : nullptr);
    }
  }
  PreloadBuffers();
  PreloadTextures();
  if (owner == nullptr) {
    // Only a source drawn without buffers needs corner colours of its own.
    CRasterizerInterface* renderer = GetRasterizer();
    EnableVertexColours(renderer == nullptr || renderer->IsSourceUnbuffered(mesh));
    InitLightState(true, 0.05f, 1.0f, true);
  }
  m_pLightOwner = this;
}

void CMeshInstance::StartIdleSequences() {
  if (m_pAnimTable != nullptr) {
    if (const AnimSequenceRecord* idle = FindAnimSequence(m_pAnimTable, "idle", false))
      AddKeySequence(m_pAnimTable, idle, 0.0f, 0.0f, true, 1.0f);
  }
  for (const AttachedEntry& entry : m_Attached)
    if (entry.m_pInstance != nullptr) entry.m_pInstance->StartIdleSequences();
}

// Either borrows the owner's skeleton or builds one node a bone. If it returns early the bone
// count stays 0, and Init then chooses the rigid fetch.
void CMeshInstance::InitSkeleton() {
  const CShadedMesh* mesh = m_pSourceMesh;
  if (!mesh->m_Skin) return;
  if (m_pOwner != nullptr && mesh->m_Parent != nullptr) {
    if (!mesh->m_Parent->m_Skin) {
      DebugPrintf("CMeshInstance: Warning - Skeleton Data Not Found in Root! - %s\n", mesh->GetName());
      return;
    }
    // The whole array is shared, so this instance's bone numbers index the owner's bones, and the
    // skin of its own mesh adds none.
    m_pSkeleton = m_pOwner->m_pSkeleton;
    m_SkeletonCount = m_pOwner->m_SkeletonCount;
    m_pSkeletonNodes = m_pSkeleton;
    return;
  }
  const CSkinData& skin = *mesh->m_Skin;
  m_SkeletonCount = static_cast<uint32_t>(skin.m_Bones.size());
  if (m_SkeletonCount == 0) return;
  // Nodes are linked to one another by address, so they live in an array that is sized once and
  // never moves.
  m_OwnedSkeleton = std::make_unique<CSkeletonNodeInstance[]>(m_SkeletonCount);
  m_pSkeleton = m_OwnedSkeleton.get();
  m_pSkeletonNodes = m_pSkeleton;
  static const std::vector<std::unique_ptr<CKeyTrack>> s_NoTracks;
  const auto& tracks = mesh->m_KeyTracks ? mesh->m_KeyTracks->m_Tracks : s_NoTracks;
  for (uint32_t i = 0; i < m_SkeletonCount; ++i) {
    const SkinBone& bone = skin.m_Bones[i];
    CSkeletonNodeInstance& node = m_pSkeleton[i];
    node.Init(this, int32_t(i));
    // The skin reader guarantees that a parent bone comes earlier.
    CXFormNode* parent = bone.m_Parent >= 0 && uint32_t(bone.m_Parent) < i
                             ? static_cast<CXFormNode*>(&m_pSkeleton[bone.m_Parent])
                             : static_cast<CXFormNode*>(this);
    // Parents -1, 0, 0 put bone 0 under the instance and bones 1 and 2 under bone 0. The offset is
    // the bone's stored transform.
    parent->AddChild(&node, &bone.m_Transform);
    for (const auto& track : tracks) {
      // Id and name must both match, and the first such track wins. The length limit covers a name
      // that fills its field without a terminator.
      if (track->m_Id == bone.m_Id && std::strncmp(track->m_Name, bone.m_Name, sizeof(bone.m_Name)) == 0) {
        node.SetKeyTrack(track.get());
        break;
      }
    }
  }
}

// Decides whose texture tables the instance uses. One with a sequence table is its own texture
// root; one without takes its owner's, so under a root A, a child without a table and that child's
// own child both use A, while a child with a table starts anew. The table pointer leads into the
// source mesh, which must outlive the instance.
void CMeshInstance::InitAnimInfo() {
  if (m_pOwner == nullptr) m_bAnimationRoot = 1;
  m_pTextureAnimRoot = this;
  const bool hasTable = m_pSourceMesh->m_HasSequenceTable;
  if (hasTable) {
    m_pAnimTable = &m_pSourceMesh->m_SequenceTable;
  } else {
    m_pAnimTable = nullptr;
    if (m_pOwner != nullptr) m_pTextureAnimRoot = m_pOwner->m_pTextureAnimRoot;
  }
}

void CMeshInstance::CreateAttachedInstances() {
  CShadedMesh* mesh = m_pSourceMesh;
  // One entry per child: the lists are sized once.
  m_Attached.reserve(mesh->m_Children.size());
  m_OwnedAttached.reserve(mesh->m_Children.size());
  for (size_t c = 0; c < mesh->m_Children.size(); ++c) {
    CShadedMesh* child = mesh->m_Children[c];
    const int32_t joint = c < mesh->m_ChildJoints.size() ? int32_t(mesh->m_ChildJoints[c]) : -1;
    if (child == nullptr || (child->m_Flags & meshflags::kInternal) != 0) {
      // A skipped child still gets an entry, with a null instance, so that entry c stays child c
      // of the mesh. Code that walks m_Attached must therefore test for null.
      m_Attached.push_back({nullptr, joint});
      continue;
    }
    auto instance = std::make_unique<CMeshInstance>();
    // Handed on before Init, which makes the child's own attached instances, so that the flag
    // reaches the whole subtree.
    if (m_bIndependent) instance->m_bIndependent = 1;
    CMeshInstance* raw = instance.get();
    m_Attached.push_back({raw, joint});
    m_OwnedAttached.push_back(std::move(instance));
    raw->Init(child, nullptr, this);
    // A child with a bad joint keeps its place in both lists and is fully initialised, but it is
    // not hung under any node here.
    if (joint < 0 || size_t(joint) >= mesh->m_JointRecords.size()) {
      DebugPrintf("CMeshInstance: attachment joint %d outside the joints of %s\n", joint, mesh->GetName());
      continue;
    }
    CSkeletonNodeInstance* bone = nullptr;
    if (m_SkeletonCount != 0 && mesh->m_Skin) {
      // The query holds the joint's name and the id of the bone the joint is bound to, or 0 when
      // that bone is not in the skin.
      SkinBone query;
      const std::string& name = mesh->m_JointRecords[size_t(joint)].m_Name;
      std::strncpy(query.m_Name, name.c_str(), sizeof(query.m_Name) - 1);
      const int32_t jointBone = mesh->GetJointBone(uint32_t(joint));
      query.m_Id = jointBone >= 0 && size_t(jointBone) < mesh->m_Skin->m_Bones.size()
                       ? mesh->m_Skin->m_Bones[size_t(jointBone)].m_Id
                       : 0;
      bone = GetSkeletonBone(mesh->m_Skin->FindBone(query));
    }
    // Under a bone the child is added without an offset; without one it hangs under this instance
    // at the joint's stored transform.
    if (bone != nullptr) {
      bone->AddChild(raw);
    } else {
      const COrientation local = mesh->m_JointRecords[size_t(joint)].m_Transform;
      AddChild(raw, &local);
    }
  }
}

// --- levels of detail ---

void CMeshInstance::InitLods() {
  // The list runs from the largest switch distance to the smallest, with the instance itself first
  // at FLT_MAX. Steps at 20 and 50 give FLT_MAX, 50, 20, whatever order they are attached in.
  // SelectLod relies on this order.
  m_Lod.m_List.clear();
  m_Lod.m_List.reserve(1 + m_Attached.size());
  m_Lod.m_List.push_back({this, FLT_MAX});
  m_Lod.m_Count = 1;
  for (const AttachedEntry& entry : m_Attached) {
    CMeshInstance* step = entry.m_pInstance;
    if (step == nullptr || !step->IsLodStep()) continue;
    const MeshJointRecord* joint = m_pSourceMesh->GetJointRecord(entry.m_Joint);
    if (joint == nullptr) {
      DebugPrintf("Bad LOD Attachment! %s\n", m_pSourceMesh->GetName());
      continue;
    }
    // No payload at all is passed over silently; only a payload too short for a float is reported.
    if (joint->m_Data.empty()) continue;
    // The switch distance is the payload's first float; a shorter payload
    // has none.
    if (joint->m_Data.size() < 4) {
      DebugPrintf("Bad LOD Attachment! %s\n", m_pSourceMesh->GetName());
      continue;
    }
    float distance;
    std::memcpy(&distance, joint->m_Data.data(), 4);
    // A step at 0 would lose in SelectLod for every positive distance, as an entry must be at
    // least as large as the distance asked for. Stored as 1, it can win up to distance 1.
    if (distance == 0.0f) distance = 1.0f;
    auto at = m_Lod.m_List.begin();
    while (at != m_Lod.m_List.end() && at->m_Distance > distance) ++at;
    m_Lod.m_List.insert(at, {step, distance});
    ++m_Lod.m_Count;
  }
  // The last entry has the smallest distance, so a new instance starts at its nearest level.
  m_Lod.m_pCurrent = m_Lod.m_List.back().m_pInstance;
}

// Chooses the entry with the smallest switch distance that still reaches the given distance. With
// FLT_MAX, 50, 20 and a start of 0, distance 10 gives the step at 20, distance 30 the one at 50,
// and distance 100 the instance itself. Of steps with equal distances the first in the list wins.
CMeshInstance* CMeshInstance::SelectLod(float distance) {
  int32_t i = std::min(m_Lod.m_Start, m_Lod.m_Count - 1);
  // A start at a step of distance 1 or less moves back one entry, so that step is taken only if
  // the search below reaches it.
  if (i > 0 && m_Lod.m_List[size_t(i)].m_Distance <= 1.0f) --i;
  size_t candidate = size_t(i);
  m_Lod.m_SelectedIndex = i;
  for (size_t j = candidate + 1; j < m_Lod.m_List.size(); ++j) {
    if (m_Lod.m_List[j].m_Distance < m_Lod.m_List[candidate].m_Distance &&
        m_Lod.m_List[j].m_Distance >= distance) {
      candidate = j;
      m_Lod.m_SelectedIndex = int32_t(j);
    }
  }
  CMeshInstance* chosen = m_Lod.m_List[candidate].m_pInstance;
  // The chosen level follows this instance's frame only when its mesh has that frame; otherwise it
  // keeps its own.
  if (chosen->m_pSourceMesh != nullptr && chosen->m_pSourceMesh->GetFrameCount() > m_AnimFrame)
    chosen->m_AnimFrame = m_AnimFrame;
  m_Lod.m_pSelected = chosen;
  return chosen;
}

void CMeshInstance::SelectLodRecursive(bool recursive) {
  // Distance 1 selects the nearest level: 20 out of FLT_MAX, 50, 20. The steps themselves are left
  // out of the recursion, since they are levels of this instance and not parts beside it.
  m_Lod.m_pCurrent = SelectLod(1.0f);
  if (!recursive) return;
  for (const AttachedEntry& entry : m_Attached)
    if (entry.m_pInstance != nullptr && !entry.m_pInstance->IsLodStep())
      entry.m_pInstance->SelectLodRecursive(true);
}

// Climbs from a step to the instance whose level it is, so a step and its owner give the same
// answer.
CMeshInstance* CMeshInstance::GetCurrentLod() {
  CMeshInstance* instance = this;
  while (instance->IsLodStep() && instance->m_pOwner != nullptr) instance = instance->m_pOwner;
  return instance->m_Lod.m_pCurrent;
}

// --- animation ---

CKeySequenceXForm* CMeshInstance::SetAnimation(const char* name, bool restart, float speed, float startTime,
                                               float blendTime) {
  if (m_pAnimTable == nullptr || name == nullptr) return nullptr;
  const AnimSequenceRecord* record = FindAnimSequence(m_pAnimTable, name, false);
  if (record == nullptr) return nullptr;
  // Without restart, a sequence that is already current goes on untouched. A different one takes
  // over at the current sequence's time and the caller's startTime is ignored: changing from walk
  // at 0.4 starts run at 0.4. With nothing current it starts at 0.
  if (!restart) {
    CKeySequenceXForm* current = m_OpStack.GetCurrentKeySequence();
    if (current != nullptr && m_OpStack.GetCurrentSequence() == record) return current;
    startTime = current != nullptr ? m_OpStack.GetSequenceTime() : 0.0f;
  }
  return AddKeySequence(m_pAnimTable, record, startTime, blendTime, true, speed);
}

void CMeshInstance::AdvanceControlOps(float seconds) {
  AdvanceOperations(seconds);
  // Operations live on the root of the tree they drive; an attached instance
  // that hangs under this one owns none, one placed elsewhere owns its own.
  for (const AttachedEntry& entry : m_Attached)
    if (entry.m_pInstance != nullptr && entry.m_pInstance->GetRoot() != GetRoot())
      entry.m_pInstance->AdvanceControlOps(seconds);
}

const char* CMeshInstance::GetCurrentAnimation() const {
  const AnimSequenceRecord* record = m_OpStack.GetCurrentSequence();
  return record != nullptr ? record->m_Name : "";
}

float CMeshInstance::GetCurrentAnimationTime() const {
  return m_OpStack.GetSequenceTime();
}

// Looks at the node's own key track only; tracks held by the bones do not count.
bool CMeshInstance::IsAnimated() const {
  return m_pAnimTable != nullptr && m_pKeyTrack != nullptr && m_pKeyTrack->HasKeys();
}

void CMeshInstance::SetAnimFrame(int32_t frame) {
  const uint32_t frames = m_pSourceMesh != nullptr ? m_pSourceMesh->GetFrameCount() : 1;
  if (frame < 0) frame = 0;
  // Clamped to the mesh's frames: with 5 frames, 9 becomes 4 and -3 becomes 0. The test for 0
  // frames keeps frames - 1 from wrapping.
  m_AnimFrame = std::min(uint32_t(frame), frames > 0 ? frames - 1 : 0);
}

// --- search and joints ---

CMeshInstance* CMeshInstance::FindInstance(const char* name, bool partial, bool searchAttached) {
  if (name == nullptr) return nullptr;
  // Depth first, the instance before its attached ones, so the first match in tree order is
  // returned.
  const char* own = GetSourceMeshName();
  if (partial ? ContainsNoCase(own, name) : EqualNoCase(own, name)) return this;
  if (!searchAttached) return nullptr;
  for (const AttachedEntry& entry : m_Attached) {
    if (entry.m_pInstance == nullptr) continue;
    if (CMeshInstance* found = entry.m_pInstance->FindInstance(name, partial, true)) return found;
  }
  return nullptr;
}

// Looks at the directly attached instances only and compares the joint name exactly, whereas
// FindJoint ignores case.
CMeshInstance* CMeshInstance::FindAttachedOnJoint(const char* jointName) {
  if (jointName == nullptr || m_pSourceMesh == nullptr) return nullptr;
  for (const AttachedEntry& entry : m_Attached) {
    const MeshJointRecord* joint = m_pSourceMesh->GetJointRecord(entry.m_Joint);
    if (entry.m_pInstance != nullptr && joint != nullptr && joint->m_Name == jointName)
      return entry.m_pInstance;
  }
  return nullptr;
}

int32_t CMeshInstance::FindJoint(const char* name) const {
  if (m_pSourceMesh == nullptr || name == nullptr) return -1;
  for (size_t i = 0; i < m_pSourceMesh->m_JointRecords.size(); ++i) {
    if (EqualNoCase(m_pSourceMesh->m_JointRecords[i].m_Name.c_str(), name)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Never null: a rigid mesh, a negative joint or a joint without a bone gives the instance itself,
// which lets callers use the result untested.
CXFormNode* CMeshInstance::GetSkeletonNode(int32_t joint) {
  if (m_SkeletonCount == 0 || m_pSourceMesh == nullptr || joint < 0) return this;
  CSkeletonNodeInstance* bone = GetSkeletonBone(m_pSourceMesh->GetJointBone(uint32_t(joint)));
  return bone != nullptr ? static_cast<CXFormNode*>(bone) : this;
}

void CMeshInstance::GetJointBindPose(int32_t joint, COrientation& out) const {
  out = COrientation();
  const MeshJointRecord* record = m_pSourceMesh != nullptr ? m_pSourceMesh->GetJointRecord(joint) : nullptr;
  if (record == nullptr) return;
  const auto& frames = m_pSourceMesh->m_JointFrames;
  // Frame 0, or a frame this joint has no pose for, uses the joint's stored transform: with 2
  // poses and the mesh at frame 3, the pose is the stored one.
  if (m_AnimFrame != 0 && size_t(joint) < frames.size() && m_AnimFrame < frames[size_t(joint)].size()) {
    out = frames[size_t(joint)][m_AnimFrame];
  } else {
    out = record->m_Transform;
  }
}

void CMeshInstance::GetJointTransform(int32_t joint, COrientation& out) {
  COrientation pose;
  GetJointBindPose(joint, pose);
  CXFormNode* node = GetSkeletonNode(joint);
  // The pose is relative to the bone's node, or to the instance when there is no bone. A joint
  // without a record has an identity pose, so the result is that node's world transform.
  out = node == this ? GetWorldTransform().Compose(pose) : node->GetWorldTransform().Compose(pose);
}

void CMeshInstance::GetJointPosition(C3DVector& out, int32_t joint) {
  COrientation transform;
  GetJointTransform(joint, transform);
  out = transform.position;
}

float CMeshInstance::GetJointOpacity(int32_t joint) const {
  const MeshJointRecord* record = m_pSourceMesh != nullptr ? m_pSourceMesh->GetJointRecord(joint) : nullptr;
  return record != nullptr ? record->m_Opacity : 0.0f;
}

// --- textures ---

CTexture* CMeshInstance::GetTexture(uint32_t slot) const {
  const CMeshInstance* root = m_pTextureAnimRoot != nullptr ? m_pTextureAnimRoot : this;
  // Once the override table exists it answers for all its slots, so a null stored there means no
  // texture and does not fall back to the mesh.
  if (slot < root->m_TextureOverrides.size()) return root->m_TextureOverrides[slot];
  if (m_pSourceMesh == nullptr) return nullptr;
  const CShadedMesh* owner = m_pSourceMesh->m_Root != nullptr ? m_pSourceMesh->m_Root : m_pSourceMesh;
  return slot < owner->GetTextureCount() ? owner->GetTexture(slot) : nullptr;
}

const COrientation* CMeshInstance::GetTextureTransform(uint32_t slot) const {
  const CMeshInstance* root = m_pTextureAnimRoot != nullptr ? m_pTextureAnimRoot : this;
  return slot < root->m_TextureTransforms.size() ? &root->m_TextureTransforms[slot] : nullptr;
}

void CMeshInstance::SetTextureTransform(uint32_t slot, const COrientation& transform) {
  CMeshInstance* root = m_pTextureAnimRoot != nullptr ? m_pTextureAnimRoot : this;
  const uint32_t count = m_pSourceMesh != nullptr ? m_pSourceMesh->m_Root->GetTextureCount() : 0;
  if (slot >= count) return;
  // The first use makes an entry for every slot of the mesh, so the slots not set keep the
  // identity.
  if (root->m_TextureTransforms.empty()) root->m_TextureTransforms.assign(count, COrientation());
  root->m_TextureTransforms[slot] = transform;
}

void CMeshInstance::SetTextureOverride(uint32_t slot, CTexture* texture) {
  CMeshInstance* root = m_pTextureAnimRoot != nullptr ? m_pTextureAnimRoot : this;
  if (m_pSourceMesh == nullptr) return;
  const CShadedMesh* owner = m_pSourceMesh->m_Root;
  const uint32_t count = owner->GetTextureCount();
  if (root->m_TextureOverrides.empty()) {
    // GetTexture stops asking the mesh as soon as the table has entries, so the first override
    // copies all the mesh's textures. Replacing slot 2 of 4 leaves slots 0, 1 and 3 as they were.
    for (uint32_t i = 0; i < count; ++i) root->m_TextureOverrides.push_back(owner->GetTexture(i));
  }
  if (slot >= count) return;
  CTexture* old = root->m_TextureOverrides[slot];
  const auto alpha = [](const CTexture* t) { return t != nullptr && (t->GetFlags() & 0x200) != 0; };
  // The slot's lighting is reset only when flag 0x200 differs between the old and new texture;
  // null counts as not having it.
  if (alpha(old) != alpha(texture)) ResetTextureLighting(slot, false);
  root->m_TextureOverrides[slot] = texture;
}

// --- attachments ---

void CMeshInstance::CreateAttachments(std::vector<CMeshInstance*>& out, bool recursive) {
  if (m_pSourceMesh != nullptr) {
    for (uint32_t j = 0; j < m_pSourceMesh->GetNumJoints(); ++j) {
      if (m_pSourceMesh->m_Joints[j].m_Type != kJointAttachment) continue;
      // Ownership passes to the caller with the plain pointer. The new instance hangs under the
      // joint's node but is not entered in m_Attached, so neither the recursion below nor the
      // recursive setters reach it.
      if (std::unique_ptr<CMeshInstance> instance = ReadIni(int32_t(j))) out.push_back(instance.release());
    }
  }
  if (!recursive) return;
  for (const AttachedEntry& entry : m_Attached)
    if (entry.m_pInstance != nullptr) entry.m_pInstance->CreateAttachments(out, true);
}

std::unique_ptr<CMeshInstance> CMeshInstance::ReadIni(int32_t jointIndex) {
  if (m_pSourceMesh == nullptr || jointIndex < 0 || uint32_t(jointIndex) >= m_pSourceMesh->GetNumJoints())
    return nullptr;
  const CXFormBlob& joint = m_pSourceMesh->m_Joints[size_t(jointIndex)];
  if (joint.m_Type != kJointAttachment) return nullptr;
  const uint8_t* data = joint.GetPayload();
  const uint32_t size = joint.GetPayloadSize();
  // The first word must be 16, the length of the header; the words at 8 and 12 are the offsets of
  // the path and of the settings text. An empty payload is passed over without a message.
  if (size < 16 || ReadWord(data, 0) != 16) {
    if (size != 0)
      DebugPrintf("CMeshInstance: Bad attachment joint %d in %s\n", jointIndex, GetSourceMeshName());
    return nullptr;
  }
  const char* path = TextInside(data, size, ReadWord(data, 8));
  const char* text = TextInside(data, size, ReadWord(data, 12));
  if (path == nullptr || text == nullptr) {
    DebugPrintf("CMeshInstance: Bad attachment joint %d in %s\n", jointIndex, GetSourceMeshName());
    return nullptr;
  }
  if (GetResourceTable() == nullptr) return nullptr;
  const std::string own = m_pSourceMesh->GetName();
  const size_t slash = own.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : own.substr(0, slash + 1);
  const std::string written = path;
  const size_t nameAt = written.find_last_of("\\/");
  // For a mesh in levels/a/ and the path props/lamp, the places tried are props/lamp,
  // levels/a/props/lamp and levels/a/lamp. The first file that exists decides: if it fails to
  // load, the later places are not tried.
  const std::string candidates[3] = {
      written, folder + written,
      folder + (nameAt == std::string::npos ? written : written.substr(nameAt + 1))};
  CShadedMesh* mesh = nullptr;
  for (const std::string& candidate : candidates) {
    if (!FileExists(candidate)) continue;
    mesh = static_cast<CShadedMesh*>(GetResourceTable()->Load(candidate.c_str()));
    break;
  }
  if (mesh == nullptr) return nullptr;
  auto instance = std::make_unique<CMeshInstance>();
  COrientation pose;
  GetJointBindPose(jointIndex, pose);
  // With no owner the instance is a root of its own, with its own lightmaps and light state,
  // although its node moves with the joint.
  instance->Init(mesh, &pose, nullptr);
  GetSkeletonNode(jointIndex)->AddChild(instance.get());

  if (const char* value = GetKeyValueString(text, "anim")) {
    const std::string anim = value;  // the parser's buffer is reused below
    const float offset = GetKeyValueFloat(text, "animoffset", 1.0f);
    const float speed = GetKeyValueFloat(text, "animspeed", 1.0f);
    // Restart is set because Init may already have an "idle" running; without it SetAnimation
    // would replace the offset by that sequence's time.
    instance->SetAnimation(anim.c_str(), true, speed, offset, 0.0f);
  }
  const uint32_t colour = GetKeyValueColor(text, "Color", 0xFFFFFFFF);
  // The top byte is the opacity and the other three are the colour: 0x80FF4000 gives the colour 1,
  // 0.25, 0 and an opacity of about 0.5.
  instance->SetColor(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                     float(colour & 0xFF) / 255.0f, true);
  instance->SetOpacityRecursive(float(colour >> 24) / 255.0f, true);
  // The imposter set takes no instance yet.
  CTexture* shadow = static_cast<CTexture*>(GetResourceTable()->Load("data/textures/shadow.tga"));
  instance->m_pShadowTexture = shadow;
  instance->m_bCastsShadow = shadow != nullptr ? 1 : 0;
  return instance;
}

bool CMeshInstance::IsVisibleRecursive() const {
  // A hidden or fully transparent instance does not hide its attached ones: one visible instance
  // anywhere below is enough.
  if (m_bHidden == 0 && m_Colour[3] > 0.0f) return true;
  for (const AttachedEntry& entry : m_Attached)
    if (entry.m_pInstance != nullptr && entry.m_pInstance->IsVisibleRecursive()) return true;
  return false;
}

// --- recursive setters ---

namespace {
// Passes over the null entries kept for skipped children. It goes one level down; the setters
// recurse by calling themselves in the action.
template <typename Action>
void ForAttached(const std::vector<CMeshInstance::AttachedEntry>& attached, Action action) {
  for (const CMeshInstance::AttachedEntry& entry : attached)
    if (entry.m_pInstance != nullptr) action(*entry.m_pInstance);
}
}  // namespace

void CMeshInstance::SetVisible(bool visible, bool recursive) {
  m_bHidden = visible ? 0 : 1;
  if (recursive) ForAttached(m_Attached, [&](CMeshInstance& i) { i.SetVisible(visible, true); });
}

void CMeshInstance::SetMinProjectedSizeRecursive(float size, bool recursive) {
  m_Lod.m_MinProjectedSize = size;
  if (recursive)
    ForAttached(m_Attached, [&](CMeshInstance& i) { i.SetMinProjectedSizeRecursive(size, true); });
}

void CMeshInstance::SetReceivesLightsRecursive(bool receives, bool recursive) {
  m_bReceivesLights = receives ? 1 : 0;
  if (recursive)
    ForAttached(m_Attached, [&](CMeshInstance& i) { i.SetReceivesLightsRecursive(receives, true); });
}

void CMeshInstance::SetIndependentRecursive() {
  m_bIndependent = 1;
  ForAttached(m_Attached, [](CMeshInstance& i) { i.SetIndependentRecursive(); });
}

void CMeshInstance::SetForcedLodRecursive(int32_t lod, bool recursive) {
  // Each instance clamps to its own levels, and the value is passed down unclamped: 3 becomes 1 on
  // an instance with 2 levels and stays 3 on an attached one with 4. Any negative value is stored
  // as -1.
  m_Lod.m_Forced = lod < 0 ? -1 : std::min(lod, m_Lod.m_Count - 1);
  if (recursive) ForAttached(m_Attached, [&](CMeshInstance& i) { i.SetForcedLodRecursive(lod, true); });
}

void CMeshInstance::SetSourceFlagRecursive(int flag, bool recursive) {
  m_SourceFlag = flag;
  if (recursive) ForAttached(m_Attached, [&](CMeshInstance& i) { i.SetSourceFlagRecursive(flag, true); });
}

// The layer is not owned. It is listed once however often it is added, so the destructor tells it
// once that its owner is gone.
void CMeshInstance::AddLayer(CMeshLayer* layer) {
  if (layer != nullptr && std::find(m_Layers.begin(), m_Layers.end(), layer) == m_Layers.end())
    m_Layers.push_back(layer);
}

// A layer must be taken out before it is destroyed, because the destructor calls every layer still
// listed. One that is not listed is ignored.
void CMeshInstance::RemoveLayer(CMeshLayer* layer) {
  const auto at = std::find(m_Layers.begin(), m_Layers.end(), layer);
  if (at != m_Layers.end()) m_Layers.erase(at);
}
