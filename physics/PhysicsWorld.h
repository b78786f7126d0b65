#pragma once
// The physics world as the level and the bodies see it. Every operation of
// this program's physics world is empty: the step does nothing, ray tests
// report no hit and the creators yield nothing.

#include <cstdint>

class CBoundedObject;
class CCollisionBody;
class COctree;
class CRenderableInstance;
class CResourceTable;
class CXFormNode;
class GenericIntersection;
class CIntersectionHit;

struct PhysicsWorldDesc {
  PhysicsWorldDesc();
  float m_WorldBox[6];  // minimum x, y, z, maximum x, y, z
  float m_Gravity[3];
};

struct StaticBodyDesc {
  StaticBodyDesc();
  void* m_Shape;
  float m_Transform[16];
};

class CPhysicsWorld {
 public:
  CPhysicsWorld();
  ~CPhysicsWorld();
  CPhysicsWorld(const CPhysicsWorld&) = delete;
  CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

  void Step(float dt);
  void* CreateCapsuleShape(int instances, float radius, const char* path);
  void* CreateStaticBody(const StaticBodyDesc& desc);
  void AddBody(CCollisionBody* body);
  void ReleaseBody(CCollisionBody* body);
  bool RayTest(GenericIntersection* ray, CIntersectionHit* result, uint32_t mask, bool flag);

  // Steps taken and the length of the last one (the step itself changes
  // nothing in this program).
  uint32_t m_StepCount = 0;
  float m_LastStep = 0.0f;
};

CPhysicsWorld* CreatePhysicsWorld(const PhysicsWorldDesc& desc);
void DestroyPhysicsWorld(CPhysicsWorld* world);
// The physics world, or null when none was created.
CPhysicsWorld* GetPhysicsWorld();

// Adds the instance's faces as terrain collision geometry.
void BuildTerrainCollisionFromNode(COctree* octree, CRenderableInstance* instance, int a, int b, int c, int d,
                                   bool e, bool useCache, int f);

// A collision body made from a scene node's joint properties.
class CCollisionBody {
 public:
  int GetType() const { return m_Type; }
  void SetBoundedObject(CBoundedObject* object) { m_Object = object; }
  void SetTransform(const float* transform);

 private:
  int m_Type = 0;
  CBoundedObject* m_Object = nullptr;
};

// The level's physics scene.
class CPhysicsScene {
 public:
  // Null: no joint of the node describes a body this program builds.
  CCollisionBody* CreateCollisionBodyForObject(CXFormNode* node, CResourceTable* resources);
  void AddBody(CCollisionBody* body);
};
