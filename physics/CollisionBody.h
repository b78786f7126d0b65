#pragma once
// The collision bodies game bodies get from their meshes: the root class
// and the rigid, simple and vehicle bodies (the creature's is in
// CreatureBody.h). A body mirrors its owner scene node and the game body's
// bounded object; with this program's empty world a sync puts the node at
// its identity local transform and gives the bounded object an empty box.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Intersection.h"
#include "core/math/Orientation.h"
#include "physics/PhysicsWorld.h"

class CBoundedObject;
class CXFormNode;

enum CollisionBodyType : int32_t {
  kCollisionBodyPlain = 0,
  kCollisionBodyVehicle = 4,
  kCollisionBodyCreature = 6,
};

class CCollisionBody {
 public:
  CCollisionBody() = default;
  CCollisionBody(const CCollisionBody&) = delete;
  CCollisionBody& operator=(const CCollisionBody&) = delete;
  virtual ~CCollisionBody();

  virtual void SyncToOwner();
  // A 3x4 transform (rotation rows, then position) from the simulation;
  // nothing in the base.
  virtual void SetTransform(const float* transform);

  // Stores the owner node and syncs to it.
  void SetOwner(CXFormNode* node);
  // Stores the mirrored bounded object and tells it an empty box.
  void SetBoundedObject(CBoundedObject* object);
  // The owner's world transform, brought up to date first; the identity
  // without an owner.
  COrientation GetOwnerWorldTransform() const;

  int32_t GetType() const { return m_Type; }
  CXFormNode* GetOwner() const { return m_Owner; }
  CBoundedObject* GetBoundedObject() const { return m_Object; }

 protected:
  CXFormNode* m_Owner = nullptr;
  CBoundedObject* m_Object = nullptr;
  int32_t m_Type = kCollisionBodyPlain;
};

class CRigidBody : public CCollisionBody {
 public:
  explicit CRigidBody(const StaticBodyDesc& desc) : m_Desc(desc) {}
  const StaticBodyDesc& GetDesc() const { return m_Desc; }

 private:
  StaticBodyDesc m_Desc;
};

class CSimpleBody : public CCollisionBody {
 public:
  CSimpleBody() = default;
};

// Every wheel's state: a point and the hit record of its last probe.
struct VehicleWheelState {
  C3DVector m_Point;
  CIntersectionHit m_Hit;
};

class CVehicleBody : public CRigidBody {
 public:
  // The constants value belongs to the resource table.
  CVehicleBody(const StaticBodyDesc& desc, const VehicleConstants* constants);

  void SyncToOwner() override;
  // Stores the wheel's node and puts it at its identity local transform.
  void SetWheelNode(uint32_t wheel, CXFormNode* node);

  uint32_t GetNumWheels() const { return static_cast<uint32_t>(m_WheelNodes.size()); }
  CXFormNode* GetWheelNode(uint32_t wheel) const { return wheel < m_WheelNodes.size() ? m_WheelNodes[wheel] : nullptr; }
  const VehicleWheelState& GetWheelState(uint32_t wheel) const { return m_WheelStates[wheel]; }
  const VehicleConstants* GetConstants() const { return m_Constants; }

 private:
  const VehicleConstants* m_Constants;
  std::vector<CXFormNode*> m_WheelNodes;
  std::vector<VehicleWheelState> m_WheelStates;
};
