#include "physics/PhysicsWorld.h"

namespace {
CPhysicsWorld* s_PhysicsWorld = nullptr;
}

PhysicsWorldDesc::PhysicsWorldDesc() : m_WorldBox{0, 0, 0, 0, 0, 0}, m_Gravity{0.0f, 0.0f, -9.8f} {}

StaticBodyDesc::StaticBodyDesc() : m_Shape(nullptr), m_Transform{} {}

CPhysicsWorld::CPhysicsWorld() = default;
CPhysicsWorld::~CPhysicsWorld() = default;

void CPhysicsWorld::Step(float dt) {
  ++m_StepCount;
  m_LastStep = dt;
}
void* CPhysicsWorld::CreateCapsuleShape(int, float, const char*) {
  return nullptr;
}
void* CPhysicsWorld::CreateStaticBody(const StaticBodyDesc&) {
  return nullptr;
}
void CPhysicsWorld::AddBody(CCollisionBody*) {}
void CPhysicsWorld::ReleaseBody(CCollisionBody*) {}
bool CPhysicsWorld::RayTest(GenericIntersection*, CIntersectionHit*, uint32_t, bool) {
  return false;
}

CPhysicsWorld* CreatePhysicsWorld(const PhysicsWorldDesc&) {
  if (s_PhysicsWorld == nullptr) s_PhysicsWorld = new CPhysicsWorld();
  return s_PhysicsWorld;
}

void DestroyPhysicsWorld(CPhysicsWorld* world) {
  if (world == nullptr) return;
  if (world == s_PhysicsWorld) s_PhysicsWorld = nullptr;
  delete world;
}

CPhysicsWorld* GetPhysicsWorld() {
  return s_PhysicsWorld;
}

void BuildTerrainCollisionFromNode(COctree*, CRenderableInstance*, int, int, int, int, bool, bool, int) {}

void CCollisionBody::SetTransform(const float*) {}

CCollisionBody* CPhysicsScene::CreateCollisionBodyForObject(CXFormNode*, CResourceTable*) {
  return nullptr;
}

void CPhysicsScene::AddBody(CCollisionBody*) {}
