/*
 * Checks how marker text on a mesh's joints decides which collision body is made, and what is
 * written or logged when that text names a constants file. Each test puts markers on the fixture's
 * one mesh, then builds an instance that the physics world turns into a body or into null. Set-up
 * has to install the parameter manager, the resource table and the hooks before a body is asked
 * for, and tear-down unsets the two global pointers again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/BoundedObject.h"
#include "framework/body/CollisionNodes.h"
#include "platform/fs/FileSystem.h"
#include "physics/CollisionBody.h"
#include "physics/ConstantsResources.h"
#include "physics/CreatureBody.h"
#include "physics/MarkerShapes.h"
#include "physics/PhysicsWorld.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr uint32_t kNamedMarker = 50000;

// A mesh instance whose mesh carries the given markers, in a temporary data
// folder with the services a body's set-up uses.
class CollisionBodies : public ::testing::Test {
 protected:
  // Only data and data/units are created here. The crew and truck folders are left to the body's
  // set-up, which has to make them when it writes a constants file.
  void SetUp() override {
    m_Manager.RegisterBasicTypes();
    SetParamManager(&m_Manager);
    SetResourceTable(&m_Resources);
    RegisterConstantsResources();
    RegisterCollisionNodeHooks();
    m_World = CreatePhysicsWorld(PhysicsWorldDesc());
    vntest::BuildBoxMesh(m_Mesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    m_Mesh.m_FileName = "data/units/crew/crew.mesh";
    plat::fs::CreateDirectory("data");
    plat::fs::CreateDirectory("data/units");
  }
  // The global pointers refer to members of this fixture, so they are cleared before those members
  // are destroyed.
  void TearDown() override {
    m_Instance.reset();
    DestroyPhysicsWorld(m_World);
    m_Resources.Clear();
    SetResourceTable(nullptr);
    SetParamManager(nullptr);
  }

  // Joins the shape bytes and the text, closing zero included, into one payload: no shape and
  // "door\r\n" give 6 + 1 = 7 bytes.
  void AddMarker(uint32_t type, const std::vector<uint8_t>& shape, const char* text) {
    std::vector<uint8_t> payload = shape;
    payload.insert(payload.end(), text, text + std::strlen(text) + 1);
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_Mesh.AddJoint(rotation, C3DVector(), type, uint32_t(payload.size()), payload.data(), false, -1);
  }
  // Replacing m_Instance deletes the previous instance, which an earlier body still has as its
  // owner. Let go of that body before calling this again.
  std::unique_ptr<CCollisionBody> MakeBody() {
    m_Instance = std::make_unique<CMeshInstance>();
    m_Instance->Init(&m_Mesh, nullptr, nullptr);
    return m_World->CreateCollisionBodyForObject(m_Instance.get());
  }

  vntest::ScopedTempDir m_Dir;
  CParamManager m_Manager;
  CResourceTable m_Resources;
  CPhysicsWorld* m_World = nullptr;
  CShadedMesh m_Mesh;
  std::unique_ptr<CMeshInstance> m_Instance;
};

TEST_F(CollisionBodies, TheMarkersChooseTheBody) {
  struct Case {
    const char* text;
    bool rigid;
  };
  const Case cases[] = {
      {"simplebody\r\nrigidbody\r\n", true},  // "rigidbody" is asked first
      {"rigidbody\r\n", true},
      {"simplebody\r\n", false},  // the default, and this world makes no shape
      {"creature\r\n", false},    // no file named: the next marker
      {"door\r\n", false},
  };
  for (const Case& c : cases) {
    // Markers add up on the shared mesh, so the previous case's marker must go or it would take
    // part in the choice.
    m_Mesh.m_Joints.clear();
    AddMarker(kNamedMarker, {}, c.text);
    std::unique_ptr<CCollisionBody> body = MakeBody();
    ASSERT_EQ(body != nullptr, c.rigid) << c.text;
    if (!c.rigid) continue;
    auto* rigid = dynamic_cast<CRigidBody*>(body.get());
    ASSERT_NE(rigid, nullptr) << c.text;
    EXPECT_EQ(rigid->GetType(), kCollisionBodyPlain);
    EXPECT_EQ(rigid->GetDesc().m_Shape, 0u);
    EXPECT_EQ(rigid->GetDesc().m_MotionKind, 2) << "no skeleton";
    EXPECT_EQ(rigid->GetOwner(), m_Instance.get());
  }
  // This world never reports a hit.
  CIntersectionHit hit;
  EXPECT_FALSE(m_World->RayTest(nullptr, &hit, 0x100000, true));
  EXPECT_EQ(hit.objectId, -1);
}

TEST_F(CollisionBodies, AMissingCreatureFileIsMadeBesideTheMeshAndWithoutAShapeThereIsNoBody) {
  AddMarker(kNamedMarker, {}, "creature = crew.cconst\r\n");
  vntest::LogCapture log;
  EXPECT_EQ(MakeBody(), nullptr);
  // The braces make a vector of one zero byte, not an empty one: the new file holds just a
  // terminator.
  EXPECT_EQ(vntest::ReadBytes("data/units/crew/crew.cconst"), std::vector<unsigned char>{0});
  EXPECT_TRUE(log.Contains("Error: No Collision Shape Specified for data/units/crew/crew.mesh!")) << log.Text();
}

TEST_F(CollisionBodies, AMissingVehicleFileGetsDefaultsFittedToTheMesh) {
  m_Mesh.m_FileName = "data/units/truck/truck.mesh";
  AddMarker(kNamedMarker, {}, "vehicle = truck.vconst\r\n");
  EXPECT_EQ(MakeBody(), nullptr);
  std::vector<unsigned char> bytes = vntest::ReadBytes("data/units/truck/truck.vconst");
  std::string text(bytes.begin(), bytes.end());
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the name.
  EXPECT_EQ(text.rfind("VehicleConstants = ", 0), 0u) << text;
  EXPECT_NE(text.find("MassTotal = 750"), std::string::npos) << text;
}

TEST_F(CollisionBodies, ConstantsNamesThatLeaveTheGameFoldersAreRefused) {
  const char* names[] = {"creature = /tmp/x.cconst", "creature = ../x.cconst", "vehicle = parts/../../x.vconst",
                         "vehicle = C:\\x.vconst", "creature = ..\\x.cconst"};
  for (const char* name : names) {
    m_Mesh.m_Joints.clear();
    AddMarker(kNamedMarker, {}, name);
    vntest::LogCapture log;
    EXPECT_EQ(MakeBody(), nullptr) << name;
    EXPECT_TRUE(log.Contains("refused")) << name;
    // A null body alone does not prove a refusal, since a missing shape gives null too. The two
    // log checks tell the cases apart.
    EXPECT_FALSE(log.Contains("No Collision Shape")) << name;
  }
  EXPECT_EQ(vntest::TemporaryFiles("data/units").size(), 0u);
  EXPECT_FALSE(plat::fs::Exists("x.cconst"));
  EXPECT_FALSE(plat::fs::Exists("data/x.cconst"));
}

}  // namespace
