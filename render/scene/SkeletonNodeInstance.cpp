/*
 * Poses the bones of a skinned instance and reads its vertices and normals on the CPU, either
 * unposed or blended. The blended reader asks each weighted bone for its transform; a bone whose
 * kNodeSkinValid flag is unset computes it then, which pulls its parents up to date first. The
 * result is reused while the flag stays set. Vertices without weights fall back to the unposed
 * data, and the readers need a non-null instance.
 */
#include "render/scene/SkeletonNodeInstance.h"

#include <algorithm>
#include <cmath>

#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

// Null when the instance, its source mesh or the skin is absent, so callers need one test.
const CSkinData* SkinOf(const CMeshInstance* instance) {
  const CShadedMesh* mesh = instance != nullptr ? instance->m_pSourceMesh : nullptr;
  return mesh != nullptr ? mesh->m_Skin.get() : nullptr;
}

// Falls back to +Z when the mesh has no codes, the index is out of range or the code has no table
// entry.
C3DVector TableNormal(const uint16_t* codes, size_t count, uint32_t index) {
  if (codes == nullptr || index >= count) return C3DVector(0.0f, 0.0f, 1.0f);
  const uint16_t code = codes[index];
  return code < kUnitDirectionCount ? GetUnitDirectionTable()[code] : C3DVector(0.0f, 0.0f, 1.0f);
}

C3DVector RigidPosition(const CShadedMesh* mesh, uint32_t vertex) {
  const C3DVector* positions = mesh != nullptr ? mesh->GetPositions() : nullptr;
  if (positions == nullptr || vertex >= mesh->m_VertexCount) return C3DVector();
  return positions[vertex];
}

C3DVector RigidVertexNormal(const CShadedMesh* mesh, uint32_t vertex) {
  if (mesh == nullptr) return C3DVector(0.0f, 0.0f, 1.0f);
  return TableNormal(mesh->GetVertexNormalCodes(), mesh->m_VertexCount, vertex);
}

}  // namespace

CSkeletonNodeInstance::CSkeletonNodeInstance() {
  // Bones never need a world-scale estimate of their own.
  m_OwnFlags |= kNodeNoWorldScale;
}

// The returned pointer refers to the skin's own bone record and is good only as long as that
// record stays in place.
const char* CSkeletonNodeInstance::GetName() const {
  const CSkinData* skin = SkinOf(m_pOwner);
  if (skin == nullptr || m_BoneIndex < 0 || size_t(m_BoneIndex) >= skin->m_Bones.size()) return nullptr;
  return skin->m_Bones[size_t(m_BoneIndex)].m_Name;
}

// Call this before the skin transforms are first asked for: it leaves kNodeSkinValid as it is, and
// the owner is held as a plain pointer.
void CSkeletonNodeInstance::Init(CMeshInstance* owner, int32_t bone) {
  m_pOwner = owner;
  m_BoneIndex = bone;
}

COrientation CSkeletonNodeInstance::GetInverseBindPose() const {
  const CSkinData* skin = SkinOf(m_pOwner);
  if (skin == nullptr || m_BoneIndex < 0 || size_t(m_BoneIndex) >= skin->m_InverseBindPoses.size())
    return COrientation();
  return skin->m_InverseBindPoses[size_t(m_BoneIndex)];
}

void CSkeletonNodeInstance::UpdateSkinTransform() {
  UpdateWorldTransform();
  // In Compose the right-hand transform acts first, so the offset applies before the bone's local
  // transform.
  const COrientation own = m_LocalXForm.Compose(GetOffsetTransform());
  const CSkinData* skin = SkinOf(m_pOwner);
  const int32_t parent = skin != nullptr && m_BoneIndex > 0 && size_t(m_BoneIndex) < skin->m_Bones.size()
                             ? skin->m_Bones[size_t(m_BoneIndex)].m_Parent
                             : -1;
  // GetSkinWorld recurses up the chain as far as the first valid bone. It ends because the skin
  // reader accepts only parents with a lower number than the child.
  CSkeletonNodeInstance* parentNode = parent >= 0 ? m_pOwner->GetSkeletonBone(parent) : nullptr;
  if (parentNode != nullptr) {
    m_SkinWorld = parentNode->GetSkinWorld().Compose(own);
  } else {
    m_SkinWorld = own;
  }
  // The inverse bind pose takes a mesh vertex into the bone's space, and the skin world carries it
  // to the posed place. A bone standing in its bind pose thus leaves vertices where they were.
  m_SkinMatrix = m_SkinWorld.Compose(GetInverseBindPose());
  m_Flags |= kNodeSkinValid;
}

void CRigidVertexFetchInterface::GetPosition(uint32_t vertex, C3DVector& out) {
  out = RigidPosition(m_pInstance->m_pSourceMesh, vertex);
}

void CRigidVertexFetchInterface::GetLightNormal(uint32_t group, C3DVector& out) {
  const CShadedMesh* mesh = m_pInstance->m_pSourceMesh;
  // Light normals are indexed by light group, not by vertex, so the group count is the bound.
  out = mesh != nullptr ? TableNormal(mesh->GetLightNormalCodes(), mesh->m_LightGroups.size(), group)
                        : C3DVector(0.0f, 0.0f, 1.0f);
}

void CRigidVertexFetchInterface::GetVertexNormal(uint32_t vertex, C3DVector& out) {
  out = RigidVertexNormal(m_pInstance->m_pSourceMesh, vertex);
}

void CBlendedVertexFetchInterface::GetPosition(uint32_t vertex, C3DVector& out) {
  const CShadedMesh* mesh = m_pInstance->m_pSourceMesh;
  const CSkinData* skin = mesh != nullptr ? mesh->m_Skin.get() : nullptr;
  const C3DVector rigid = RigidPosition(mesh, vertex);
  // The range test must come before GetWeightCount, which indexes the weight table unchecked.
  if (skin == nullptr || vertex >= skin->m_VertexCount || skin->GetWeightCount(vertex) == 0) {
    out = rigid;
    return;
  }
  C3DVector sum;
  // Each bone moves the same unposed point and the results are blended: x = 4 at weight 0.75 and x
  // = 8 at 0.25 give 5. The weights are not rescaled, so they have to add up to 1.
  for (uint32_t k = 0; k < skin->GetWeightCount(vertex); ++k) {
    const SkinWeight& weight = skin->GetWeight(vertex, k);
    CSkeletonNodeInstance* node = m_pInstance->GetSkeletonBone(weight.m_Bone);
    if (node == nullptr) continue;
    sum = sum + node->GetSkinMatrix().TransformPoint(rigid) * weight.m_Weight;
  }
  out = sum;
}

void CBlendedVertexFetchInterface::GetVertexNormal(uint32_t vertex, C3DVector& out) {
  const CShadedMesh* mesh = m_pInstance->m_pSourceMesh;
  const CSkinData* skin = mesh != nullptr ? mesh->m_Skin.get() : nullptr;
  if (skin == nullptr || vertex >= skin->m_VertexCount || skin->GetWeightCount(vertex) == 0) {
    out = RigidVertexNormal(mesh, vertex);
    return;
  }
  // The weights' own normals are skinned; their values do not weigh them.
  C3DVector sum;
  uint32_t contributed = 0;
  for (uint32_t k = 0; k < skin->GetWeightCount(vertex); ++k) {
    const SkinWeight& weight = skin->GetWeight(vertex, k);
    CSkeletonNodeInstance* node = m_pInstance->GetSkeletonBone(weight.m_Bone);
    if (node == nullptr) continue;
    const C3DVector normal(weight.m_Normal[0], weight.m_Normal[1], weight.m_Normal[2]);
    // The stored normals are already in the bone's space, so the skin world is used here and not
    // the skin matrix, which would apply the inverse bind pose as well.
    sum = sum + node->GetSkinWorld().RotateVector(normal);
    ++contributed;
  }
  // A single bone's normal is passed on as rotated; only a sum of several needs its length brought
  // back.
  if (contributed > 1) {
    const float a[3] = {std::fabs(sum.x), std::fabs(sum.y), std::fabs(sum.z)};
    const float largest = std::max({a[0], a[1], a[2]});
    // A cheap length estimate without a square root: (3, 4, 0) gives 4 + 0.25 * 3 = 4.75 instead
    // of 5, so the result is only roughly unit length. A sum that nearly cancels out is left
    // undivided.
    const float length = largest + 0.25f * (a[0] + a[1] + a[2] - largest);
    if (length >= 0.000001f) sum = sum * (1.0f / length);
  }
  out = sum;
}

void CBlendedVertexFetchInterface::GetLightNormal(uint32_t group, C3DVector& out) {
  const CShadedMesh* mesh = m_pInstance->m_pSourceMesh;
  if (mesh == nullptr || group >= mesh->m_LightGroups.size()) {
    out.Set(0.0f, 0.0f, 1.0f);
    return;
  }
  // The group's representative vertex is skinned, because the stored light-normal codes describe
  // the unposed mesh.
  GetVertexNormal(mesh->m_LightGroups[group].m_Vertex, out);
}
