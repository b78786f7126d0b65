#include "physics/CollisionBody.h"

#include <cstring>

#include "core/params/ParamDef.h"
#include "core/spatial/BoundedObject.h"
#include "physics/CollisionNodeHooks.h"

CCollisionBody::~CCollisionBody() = default;

void CCollisionBody::SyncToOwner() {
  // The empty world leaves the owner where its parent puts it and has no
  // extent to give the game body.
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  if (m_Owner != nullptr && nodes.setLocalTransform != nullptr) nodes.setLocalTransform(m_Owner, COrientation());
  if (m_Object != nullptr) m_Object->NotifyHierarchy(CBox());
}

void CCollisionBody::SetTransform(const float*) {}

void CCollisionBody::SetOwner(CXFormNode* node) {
  m_Owner = node;
  SyncToOwner();
}

void CCollisionBody::SetBoundedObject(CBoundedObject* object) {
  m_Object = object;
  if (m_Object != nullptr) m_Object->NotifyHierarchy(CBox());
}

COrientation CCollisionBody::GetOwnerWorldTransform() const {
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  if (m_Owner == nullptr || nodes.worldTransform == nullptr) return COrientation();
  return nodes.worldTransform(m_Owner);
}

CVehicleBody::CVehicleBody(const StaticBodyDesc& desc, const VehicleConstants* constants)
    : CRigidBody(desc), m_Constants(constants) {
  m_Type = kCollisionBodyVehicle;
  const uint32_t wheels = m_Constants != nullptr ? LoadBlock<uint32_t>(&m_Constants->Wheels.Count) : 0;
  m_WheelNodes.assign(wheels, nullptr);
  VehicleWheelState empty;
  empty.m_Hit.extra = 0xFFFFFFFFu;  // no face index yet
  m_WheelStates.assign(wheels, empty);
}

void CVehicleBody::SyncToOwner() {
  CCollisionBody::SyncToOwner();
  // Each wheel would follow its probe here; the empty world probes nothing.
}

void CVehicleBody::SetWheelNode(uint32_t wheel, CXFormNode* node) {
  if (wheel >= m_WheelNodes.size()) return;
  m_WheelNodes[wheel] = node;
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  if (node != nullptr && nodes.setLocalTransform != nullptr) nodes.setLocalTransform(node, COrientation());
}
