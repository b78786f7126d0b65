/*
 * Chooses and builds the collision body for a scene node from the property texts and payloads of
 * its mesh markers. CreateCollisionBodyForObject settles the kind of body, then gathers a shape
 * through CreateCollisionShapesFromBounds, which decodes each marker and hands the geometry to the
 * world's shape factories. Scene nodes are reached only through the hook table, whose entries are
 * tested for null before use. The factories here return 0, so a node gets a body only through a
 * "rigidbody" marker; the other paths need a shape and end in null.
 */
#include "physics/PhysicsWorld.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/params/ParamDef.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "physics/CollisionBody.h"
#include "physics/CollisionNodeHooks.h"
#include "physics/ConstantsFiles.h"
#include "physics/CreatureBody.h"
#include "physics/MarkerShapes.h"

namespace {

// Sole owner of the world. Pointers from GetPhysicsWorld are borrowed and die with
// DestroyPhysicsWorld.
std::unique_ptr<CPhysicsWorld> s_PhysicsWorld;

bool HasLiveSkeleton(CXFormNode* node) {
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  return nodes.hasLiveSkeleton != nullptr && nodes.hasLiveSkeleton(node);
}

// Without a hook or a node the result is a default-constructed orientation, so callers need no
// test of their own.
COrientation WorldTransformOf(CXFormNode* node) {
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  return nodes.worldTransform != nullptr && node != nullptr ? nodes.worldTransform(node) : COrientation();
}

// The description of a body of the node: its world transform, the shape of
// its "bounds" markers and the motion kind its skeleton asks for.
StaticBodyDesc DescribeNodeBody(CXFormNode* node) {
  StaticBodyDesc desc;
  desc.m_Orientation = WorldTransformOf(node);
  desc.m_Shape = CreateCollisionShapesFromBounds(node);
  desc.m_MotionKind = HasLiveSkeleton(node) ? 1 : 2;
  return desc;
}

// None is not a failure: such a node may still get a body built from its own geometry.
enum class MarkerBody { None, Rigid, Creature, Vehicle };

}  // namespace

void CPhysicsWorld::Step(float dt) {
  ++m_StepCount;
  m_LastStep = dt;
}

// The result is not written, so a caller must look at the return value before reading it.
bool CPhysicsWorld::RayTest(GenericIntersection*, CIntersectionHit*, uint32_t, bool) {
  return false;
}

PhysicsHandle CPhysicsWorld::CreateSphereShape(const uint8_t*, COrientation, float) {
  return 0;
}
PhysicsHandle CPhysicsWorld::CreateBoxShape(const CBox&, uint32_t) {
  return 0;
}
PhysicsHandle CPhysicsWorld::CreateCapsuleShape(const C3DVector&, const C3DVector&, float) {
  return 0;
}
PhysicsHandle CPhysicsWorld::CreateMeshShape(const C3DVector*, uint32_t, const float*, uint32_t, float) {
  return 0;
}
PhysicsHandle CPhysicsWorld::CreateShapeFromNodes(const std::vector<CXFormNode*>&, float, const char*) {
  return 0;
}
PhysicsHandle CPhysicsWorld::CreateCompoundShape(const std::vector<PhysicsHandle>&) {
  return 0;
}
PhysicsHandle CPhysicsWorld::CreateStaticBody(const StaticBodyDesc&) {
  return 0;
}
void CPhysicsWorld::AddStaticBody(PhysicsHandle) {}

std::unique_ptr<CCollisionBody> CPhysicsWorld::CreateCollisionBodyForObject(CXFormNode* node) {
  if (node == nullptr) return nullptr;
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  const uint32_t markers = nodes.markerCount != nullptr ? nodes.markerCount(node) : 0;

  MarkerBody kind = MarkerBody::None;
  std::string constantsName;
  // The first marker that settles a kind ends the search, so marker order matters. Within one text
  // the order of the tests decides: a text with both "rigidbody" and "creature" gives a rigid
  // body.
  for (uint32_t i = 0; i < markers && kind == MarkerBody::None; ++i) {
    CollisionMarker marker;
    if (nodes.marker == nullptr || !nodes.marker(node, i, marker) || marker.properties == nullptr) continue;
    const char* text = marker.properties;
    if (FindKey(text, "rigidbody") != nullptr) {
      kind = MarkerBody::Rigid;
    } else if (FindKey(text, "simplebody") != nullptr) {
      // Such a marker is passed over even if its text also holds "creature" or "vehicle".
      continue;
    } else if (FindKey(text, "creature") != nullptr) {
      // A key without a value leaves the kind open and the search goes on to the next marker; the
      // vehicle branch does the same.
      if (const char* name = GetKeyValueString(text, "creature")) {
        constantsName = name;
        kind = MarkerBody::Creature;
      }
    } else if (FindKey(text, "vehicle") != nullptr) {
      if (const char* name = GetKeyValueString(text, "vehicle")) {
        constantsName = name;
        kind = MarkerBody::Vehicle;
      }
    }
  }

  if (kind == MarkerBody::Rigid) {
    // The one path that accepts a shape of 0; the others below return null for it.
    auto body = std::make_unique<CRigidBody>(DescribeNodeBody(node));
    body->SetOwner(node);
    return body;
  }
  if (kind == MarkerBody::None) {
    StaticBodyDesc desc = DescribeNodeBody(node);
    // No "bounds" shape, so the node itself is offered as the source, with a margin of 0.05 and no
    // cache file.
    if (desc.m_Shape == 0) desc.m_Shape = CreateShapeFromNodes({node}, 0.05f, nullptr);
    if (desc.m_Shape == 0) return nullptr;
    auto body = std::make_unique<CRigidBody>(desc);
    body->SetOwner(node);
    return body;
  }

  const bool vehicle = kind == MarkerBody::Vehicle;
  const char* meshFile = nodes.meshFileName != nullptr ? nodes.meshFileName(node) : "";
  // A name outside the game's folders ends here; a file that could not be
  // made or read leaves the constants at none.
  void* constants = nullptr;
  // False refuses the body altogether. True can still leave the constants null, so the code below
  // must allow for that.
  if (!LoadBodyConstants(meshFile, constantsName.c_str(), vehicle, node, &constants)) return nullptr;

  StaticBodyDesc desc;
  desc.m_Orientation = WorldTransformOf(node);
  desc.m_Shape = CreateCollisionShapesFromBounds(node);
  if (desc.m_Shape == 0) {
    DebugPrintf("Error: No Collision Shape Specified for %s!\n", meshFile);
    return nullptr;
  }
  desc.m_MotionKind = HasLiveSkeleton(node) ? 1 : 2;
  if (!vehicle) {
    auto body = std::make_unique<CCreatureBody>(desc, static_cast<const CreatureConstants*>(constants));
    body->SetOwner(node);
    return body;
  }
  const auto* vehicleConstants = static_cast<const VehicleConstants*>(constants);
  // Copied out of the packed record as a block. Without constants the description keeps its
  // default rigid-body values.
  if (vehicleConstants != nullptr) desc.m_RigidBody = LoadBlock<RigidBodyConstants>(&vehicleConstants->ChassisBody);
  // Overrides the value set above: a vehicle is kind 2 even when its node has a live skeleton.
  desc.m_MotionKind = 2;
  auto body = std::make_unique<CVehicleBody>(desc, vehicleConstants);
  body->SetOwner(node);
  // "Wheel_" plus at most ten digits and the terminator needs 17 bytes, so no name is cut.
  char name[32];
  for (uint32_t i = 0; i < body->GetNumWheels(); ++i) {
    std::snprintf(name, sizeof(name), "Wheel_%u", i);
    // Names count from Wheel_0. A node that is not found is passed on as null, so wheel i still
    // matches entry i.
    CXFormNode* wheel = nodes.findNode != nullptr ? nodes.findNode(node, name) : nullptr;
    body->SetWheelNode(i, wheel);
  }
  return body;
}

PhysicsHandle CreateCollisionShapeFromMarker(CXFormNode* node, uint32_t index) {
  CPhysicsWorld* world = GetPhysicsWorld();
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  CollisionMarker marker;
  if (world == nullptr || nodes.marker == nullptr || !nodes.marker(node, index, marker)) return 0;
  switch (marker.type) {
    case kMarkerSphere:
      return world->CreateSphereShape(marker.payload, marker.orientation, MarkerRadius(marker.properties));
    case kMarkerBox: {
      // Two corners of three floats each, 24 bytes, the minimum first.
      if (marker.payload == nullptr || marker.payloadSize < 24) return 0;
      CBox box;
      std::memcpy(&box.min, marker.payload, 12);
      std::memcpy(&box.max, marker.payload + 12, 12);
      uint32_t firstWord;
      // These are the same four bytes that open box.min, passed on as a raw bit pattern and not as
      // a number converted from the float.
      std::memcpy(&firstWord, marker.payload, 4);
      return world->CreateBoxShape(box, firstWord);
    }
    case kMarkerTriangleMesh: {
      MarkerMeshShape shape;
      if (!ReadTriangleMeshMarker(marker.payload, marker.payloadSize, marker.orientation, shape)) return 0;
      // Four floats make one plane, so 8 floats are passed as 2. The arrays belong to the local
      // shape and are gone after this return; the world must not keep the pointers.
      return world->CreateMeshShape(shape.vertices.data(), static_cast<uint32_t>(shape.vertices.size()),
                                    shape.planes.data(), static_cast<uint32_t>(shape.planes.size() / 4),
                                    MarkerRadius(marker.properties));
    }
    case kMarkerCapsule: {
      C3DVector end0, end1;
      float radius = 0.0f;
      if (!ReadCapsuleMarker(marker.payload, marker.payloadSize, marker.orientation, end0, end1, radius)) return 0;
      return world->CreateCapsuleShape(end0, end1, radius);
    }
    default:
      return 0;
  }
}

PhysicsHandle CreateCollisionShapesFromBounds(CXFormNode* node) {
  CPhysicsWorld* world = GetPhysicsWorld();
  const CollisionNodeHooks& nodes = GetCollisionNodeHooks();
  if (world == nullptr || node == nullptr || nodes.findMarkersByKey == nullptr) return 0;
  std::vector<uint32_t> bounds;
  nodes.findMarkersByKey(node, "bounds", bounds);
  std::vector<PhysicsHandle> shapes;
  for (uint32_t index : bounds) {
    // Markers that yield no shape are left out before counting, so three markers with one usable
    // shape return that shape itself and not a compound.
    if (PhysicsHandle shape = CreateCollisionShapeFromMarker(node, index)) shapes.push_back(shape);
  }
  if (shapes.empty()) return 0;
  if (shapes.size() == 1) return shapes[0];
  return world->CreateCompoundShape(shapes);
}

// The description is not read, so bounds and gravity passed here change nothing.
CPhysicsWorld* CreatePhysicsWorld(const PhysicsWorldDesc&) {
  // One world a process: a second level set-up finds the one it left.
  if (s_PhysicsWorld == nullptr) s_PhysicsWorld = std::make_unique<CPhysicsWorld>();
  return s_PhysicsWorld.get();
}

void DestroyPhysicsWorld(CPhysicsWorld* world) {
  // Only the current world is destroyed. A null or outdated pointer fails the comparison, which
  // does not dereference it, and leaves the present world alone.
  if (world != nullptr && world == s_PhysicsWorld.get()) s_PhysicsWorld.reset();
}

CPhysicsWorld* GetPhysicsWorld() {
  return s_PhysicsWorld.get();
}
