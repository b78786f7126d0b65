#include "framework/body/CollisionNodes.h"

#include "physics/CollisionNodeHooks.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/XFormNode.h"

namespace {

// Whole names, in any letter case: a partial match would take "Wheel_1" for
// "Wheel_10" or for "JOINT_Wheel_1".
CXFormNode* FindWholeName(CXFormNode* root, const char* name) {
  return root != nullptr ? root->FindNode(name, false) : nullptr;
}

bool MeshBox(CXFormNode* node, CBox& out) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return false;
  out = instance->m_pSourceMesh->GetBounds();
  return true;
}

C3DVector LocalPosition(CXFormNode* node) {
  return node != nullptr ? node->GetLocalTransform().position : C3DVector(0.0f, 0.0f, 0.0f);
}

void SetLocal(CXFormNode* node, const COrientation& local) {
  if (node != nullptr) node->SetLocalTransform(local);
}

COrientation WorldTransform(CXFormNode* node) {
  return node != nullptr ? node->GetWorldTransform() : COrientation();
}

// An instance whose mesh brought bones animates them.
bool HasLiveSkeleton(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return instance != nullptr && instance->GetSkeletonCount() > 0;
}

const CShadedMesh* MeshOf(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return instance != nullptr ? instance->m_pSourceMesh : nullptr;
}

uint32_t MarkerCount(CXFormNode* node) {
  const CShadedMesh* mesh = MeshOf(node);
  return mesh != nullptr ? mesh->GetNumJoints() : 0;
}

bool Marker(CXFormNode* node, uint32_t index, CollisionMarker& out) {
  const CShadedMesh* mesh = MeshOf(node);
  if (mesh == nullptr || index >= mesh->GetNumJoints()) return false;
  const CXFormBlob& joint = mesh->m_Joints[index];
  out.type = joint.m_Type;
  out.orientation = joint.GetOrientation();
  out.payload = joint.GetPayload();
  out.payloadSize = joint.GetPayloadSize();
  out.properties = mesh->GetJointData(index);
  return true;
}

void FindMarkersByKey(CXFormNode* node, const char* key, std::vector<uint32_t>& out) {
  out.clear();
  if (const CShadedMesh* mesh = MeshOf(node)) mesh->FindJointsByName(key, out);
}

const char* MeshFileName(CXFormNode* node) {
  const CShadedMesh* mesh = MeshOf(node);
  return mesh != nullptr ? mesh->GetName() : "";
}

}  // namespace

void RegisterCollisionNodeHooks() {
  CollisionNodeHooks hooks;
  hooks.findNode = FindWholeName;
  hooks.meshBox = MeshBox;
  hooks.localPosition = LocalPosition;
  hooks.setLocalTransform = SetLocal;
  hooks.worldTransform = WorldTransform;
  hooks.hasLiveSkeleton = HasLiveSkeleton;
  hooks.markerCount = MarkerCount;
  hooks.marker = Marker;
  hooks.findMarkersByKey = FindMarkersByKey;
  hooks.meshFileName = MeshFileName;
  SetCollisionNodeHooks(hooks);
}
