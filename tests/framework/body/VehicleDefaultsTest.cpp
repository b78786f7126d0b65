/*
 * Builds default vehicle constants from a small tree of mesh instances and checks the wheels found
 * in it. The tests hang named parts on a chassis, have the defaults written into a zeroed
 * parameter block, and read the block back as plain structures. The block must be released through
 * the same parameter type that gave its size, after the wheels have been read.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "framework/body/CollisionNodes.h"
#include "physics/PhysicsConstants.h"
#include "physics/VehicleConstantsDef.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

// A vehicle mesh tree: the chassis instance with one child instance per
// named part, each a box mesh of its own.
class VehicleDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Manager.RegisterBasicTypes();
    SetParamManager(&m_Manager);
    RegisterCollisionNodeHooks();
    m_Chassis = MakePart("truck.mesh", CBox(C3DVector(-2, -1, 0), C3DVector(2, 1, 1.5f)), nullptr, C3DVector());
  }
  void TearDown() override {
    m_Chassis.reset();
    SetParamManager(nullptr);
  }

  // The instance is given a bare pointer to its mesh, so the mesh is kept in m_Meshes, which is
  // declared before the instances and outlives them. The caller owns the returned instance even
  // when it has a parent. Without a parent, the position is not used.
  std::unique_ptr<CMeshInstance> MakePart(const char* name, const CBox& box, CMeshInstance* parent,
                                          const C3DVector& at) {
    auto mesh = std::make_unique<CShadedMesh>();
    vntest::BuildBoxMesh(*mesh, box);
    mesh->m_FileName = name;
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(mesh.get(), nullptr, nullptr);
    m_Meshes.push_back(std::move(mesh));
    if (parent != nullptr) {
      COrientation local = vntest::PlacedAt(at);
      parent->AddChild(instance.get(), &local);
    }
    return instance;
  }

  // Wheel i: a joint marker and the wheel itself, 0.6 high and 0.3 wide.
  void AddWheel(int i, const C3DVector& at) {
    // Both parts sit at the same place. The joint has a default box, so only the wheel's box can
    // supply the size.
    std::string joint = "JOINT_Wheel_" + std::to_string(i);
    std::string wheel = "wheel_" + std::to_string(i);  // any letter case
    m_Parts.push_back(MakePart(joint.c_str(), CBox(), m_Chassis.get(), at));
    m_Parts.push_back(
        MakePart(wheel.c_str(), CBox(C3DVector(-0.3f, -0.15f, -0.3f), C3DVector(0.3f, 0.15f, 0.3f)), m_Chassis.get(), at));
  }

  // Returns a copy of the top structure, while the wheel elements are still reached through its
  // pointer. Read them before passing the block to Release.
  VehicleConstants Build(void** value) {
    CParamDef* type = CVehicleConstantsDef::Build();
    *value = std::calloc(1, type->GetValueSize());
    EXPECT_TRUE(BuildDefaultVehicleConstants(*value, m_Chassis.get()));
    return LoadBlock<VehicleConstants>(*value);
  }
  void Release(void** value) { CVehicleConstantsDef::Build()->ReleaseParamValue(value); }

  CParamManager m_Manager;
  std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
  std::unique_ptr<CMeshInstance> m_Chassis;
  std::vector<std::unique_ptr<CMeshInstance>> m_Parts;
};

TEST_F(VehicleDefaults, FourWheelJointsMakeTwoAxlesSteeringInFrontAndAnEvenTorqueShare) {
  const C3DVector at[4] = {{1.5f, 0.9f, 0.3f}, {1.5f, -0.9f, 0.3f}, {-1.5f, 0.9f, 0.3f}, {-1.5f, -0.9f, 0.3f}};
  for (int i = 0; i < 4; ++i) AddWheel(i, at[i]);
  void* value = nullptr;
  VehicleConstants v = Build(&value);
  ASSERT_EQ(v.Wheels.Count, 4u);
  const int axles[4] = {0, 0, 1, 1};
  const float steer[4] = {1, 1, 0, 0};
  for (uint32_t i = 0; i < 4; ++i) {
    // The offset is counted in bytes: wheel 2 starts at twice the structure's size.
    WheelConstants w = LoadBlock<WheelConstants>(v.Wheels.Elements + i * sizeof(WheelConstants));
    EXPECT_EQ(w.AxleNumber, axles[i]) << i;
    EXPECT_FLOAT_EQ(w.SteerDirectionMultiplier, steer[i]) << i;
    EXPECT_FLOAT_EQ(w.EngineTorqueScalar, 0.25f) << i;
    EXPECT_FLOAT_EQ(w.Radius, 0.3f) << i;
    // Half of the 0.3 box width, just as the radius is half of the 0.6 height.
    EXPECT_FLOAT_EQ(w.Width, 0.15f) << i;
    EXPECT_FLOAT_EQ(w.ChassisAttachPoint.x, at[i].x) << i;
    // The attach point lies above the wheel's centre: 0.3 + 0.09 = 0.39.
    EXPECT_FLOAT_EQ(w.ChassisAttachPoint.z, at[i].z + 0.3f * 0.3f) << i;
    EXPECT_FLOAT_EQ(w.SuspensionDirection.z, -1.0f) << i;
    EXPECT_FLOAT_EQ(w.Mass, 8.0f) << i;
  }
  EXPECT_FLOAT_EQ(v.ChassisBody.MassTotal, 750.0f);
  Release(&value);
}

TEST_F(VehicleDefaults, WheelsAreCountedUpToTheFirstGapAndNamesMatchWhole) {
  AddWheel(0, C3DVector(1, 0, 0));
  AddWheel(1, C3DVector(-1, 0, 0));
  // Matching by prefix would let the part named with 20 fill the gap at 2, and the count would run
  // past 2.
  AddWheel(3, C3DVector(-2, 0, 0));  // no wheel 2: not counted
  // Only a whole name counts: "JOINT_Wheel_20" is not wheel 2.
  m_Parts.push_back(MakePart("JOINT_Wheel_20", CBox(), m_Chassis.get(), C3DVector()));
  void* value = nullptr;
  VehicleConstants v = Build(&value);
  EXPECT_EQ(v.Wheels.Count, 2u);
  Release(&value);

  // Deleting the parts leaves the chassis bare. A second block is used so that no wheel from the
  // first build can be counted.
  m_Parts.clear();
  void* none = nullptr;
  EXPECT_EQ(Build(&none).Wheels.Count, 0u);
  Release(&none);
}

}  // namespace
