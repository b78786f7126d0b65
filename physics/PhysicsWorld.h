#pragma once
// The physics world as the level and the bodies see it: one per process,
// made by the level set-up. This program's world moves nothing: its ray test
// reports no hit and every shape and body it is asked for is the null handle
// 0. What surrounds it is real: the descriptions handed to it and the
// collision bodies that game bodies get from their meshes' markers
// (CollisionBody.h). Callers test GetPhysicsWorld first and take a false ray
// test or a null handle as "no physics".

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "physics/PhysicsConstants.h"

class CCollisionBody;
class CIntersectionHit;
class CXFormNode;
class GenericIntersection;

// A shape or body of the world; 0 is none.
using PhysicsHandle = uintptr_t;

struct PhysicsWorldDesc {
  CBox m_Bounds;
  C3DVector m_Gravity;
};

// The description of one body or static body.
struct StaticBodyDesc {
  float m_Scale = 1.0f;
  float m_Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  C3DVector m_Position;
  // The owner node's world transform, set by the body's creator.
  COrientation m_Orientation;
  PhysicsHandle m_Shape = 0;
  // 0 the terrain's static body; 1 a node with a live skeleton; 2 any other
  // node and every vehicle; -1 until set.
  int32_t m_MotionKind = -1;
  RigidBodyConstants m_RigidBody = DefaultRigidBodyConstants();
};

class CPhysicsWorld {
 public:
  CPhysicsWorld() = default;
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  // The level's fixed step; nothing moves in this program.
  void Step(float dt);
  // Never a hit; the result is left as it is.
  bool RayTest(GenericIntersection* ray, CIntersectionHit* result, uint32_t mask, bool flag);

  PhysicsHandle CreateSphereShape(const uint8_t* markerData, COrientation orientation, float radius);
  PhysicsHandle CreateBoxShape(const CBox& extents, uint32_t firstWord);
  PhysicsHandle CreateCapsuleShape(const C3DVector& end0, const C3DVector& end1, float radius);
  PhysicsHandle CreateMeshShape(const C3DVector* vertices, uint32_t vertexCount, const float* planes,
                                uint32_t planeCount, float radius);
  PhysicsHandle CreateShapeFromNodes(const std::vector<CXFormNode*>& nodes, float margin, const char* cacheFile);
  PhysicsHandle CreateCompoundShape(const std::vector<PhysicsHandle>& shapes);
  PhysicsHandle CreateStaticBody(const StaticBodyDesc& desc);
  void AddStaticBody(PhysicsHandle body);

  // A new collision body for a body's mesh instance, from its mesh's
  // markers; null when none.
  std::unique_ptr<CCollisionBody> CreateCollisionBodyForObject(CXFormNode* node);

  uint32_t m_StepCount = 0;
  float m_LastStep = 0.0f;
};

CPhysicsWorld* CreatePhysicsWorld(const PhysicsWorldDesc& desc);
// Deletes the world (null allowed) and clears the process-wide pointer.
void DestroyPhysicsWorld(CPhysicsWorld* world);
// The physics world, or null when none was created.
CPhysicsWorld* GetPhysicsWorld();

// The shape of a mesh marker, or 0.
PhysicsHandle CreateCollisionShapeFromMarker(CXFormNode* node, uint32_t marker);
// The shape of the node's "bounds" markers: none 0, one its shape, more a
// compound.
PhysicsHandle CreateCollisionShapesFromBounds(CXFormNode* node);
