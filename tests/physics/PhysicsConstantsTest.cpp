/*
 * Checks the constants of creatures and vehicles as the parameter system creates, reads and writes
 * them. The fixture registers the basic types on a manager of its own before a test builds a root
 * type on it. The root then gives a value, new or read from text, and LoadBlock copies its raw
 * block into a struct whose fields are compared. The test owns each value and hands it back to the
 * type it came from with ReleaseParamValue.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "core/params/ParamManager.h"
#include "core/params/StringParamDef.h"
#include "core/params/VectorParamDef.h"
#include "physics/CreatureConstantsDef.h"
#include "physics/PhysicsConstants.h"
#include "physics/VehicleConstantsDef.h"

namespace {

class PhysicsConstants : public ::testing::Test {
 protected:
  void SetUp() override { m_Manager.RegisterBasicTypes(); }

  // A new value of the type read from a text (its defaults where the text is
  // silent); the caller releases it.
  void* Read(CParamDef* type, const char* text) { return m_Manager.ReadParamText(type, text, true); }

  CParamManager m_Manager;
};

TEST_F(PhysicsConstants, ANewCreatureHasOneWalkStateAndTheGroupsDefaults) {
  CParamDef* type = CCreatureConstantsDef::Build(&m_Manager);
  ASSERT_NE(type, nullptr);
  void* value = type->NewParamValue();
  // The struct is a copy, but its MoveStates.Elements still points at storage belonging to the
  // value, so it may be followed only until the value is released.
  CreatureConstants c = LoadBlock<CreatureConstants>(value);
  EXPECT_FLOAT_EQ(c.GravityScalar, 2.0f);
  EXPECT_FLOAT_EQ(c.Mass, 100.0f);
  EXPECT_EQ(c.InitialMoveState, 0);
  ASSERT_EQ(c.MoveStates.Count, 1u);
  CreatureMoveConstants walk = LoadBlock<CreatureMoveConstants>(c.MoveStates.Elements);
  EXPECT_STREQ(walk.Name, "Walk");
  EXPECT_FLOAT_EQ(walk.Control.RotationalAcceleration, 4.0f);
  EXPECT_FLOAT_EQ(walk.Control.TurnSpeedCurve.w, 1.0f);
  EXPECT_FLOAT_EQ(walk.Power.AccelForce, 40.0f);
  EXPECT_FLOAT_EQ(walk.Power.SlopeFactorBegin, 0.8f);
  EXPECT_FLOAT_EQ(walk.Friction.ViscousDragAir, 0.02f);
  EXPECT_FLOAT_EQ(walk.Friction.StaticFrictionSide, 0.5f);
  EXPECT_FLOAT_EQ(walk.Transition.Duration, -1.0f);
  EXPECT_FLOAT_EQ(walk.Transition.InputScalarCurve.x, 1.0f);

  // The type of a move state is not registered under its name, so it is reached through the fourth
  // child of the root, the MoveStates vector.
  CParamDef* moveType = static_cast<CVectorParamDef*>(type->GetChildType(value, 3))->GetElementType();
  std::string shown;
  moveType->GetDisplayText(c.MoveStates.Elements, shown);
  EXPECT_EQ(shown, "MoveMode: Walk");
  type->ReleaseParamValue(&value);
}

TEST_F(PhysicsConstants, ANewVehicleHasNoWheelsAHeavyChassisAndFiveGears) {
  CParamDef* type = CVehicleConstantsDef::Build(&m_Manager);
  ASSERT_NE(type, nullptr);
  void* value = type->NewParamValue();
  VehicleConstants v = LoadBlock<VehicleConstants>(value);
  EXPECT_EQ(v.Wheels.Count, 0u);
  EXPECT_FLOAT_EQ(v.ChassisBody.MassTotal, 750.0f);
  EXPECT_FLOAT_EQ(v.ChassisBody.LinearDamping, 0.05f);
  EXPECT_FLOAT_EQ(v.ChassisBody.GravityScalar, 1.0f);
  EXPECT_FLOAT_EQ(v.ControlConstants.MaxTurnRadians, 1.2f);
  EXPECT_FLOAT_EQ(v.Engine.OptRPM, 4000.0f);
  EXPECT_FLOAT_EQ(v.Transmission.ReverseGearRatio, 0.75f);
  ASSERT_EQ(v.Transmission.Gears.Count, 5u);
  // The gears are packed floats, so gear i sits i * 4 bytes into the elements: gear 3, at byte 12,
  // is 1.5.
  const float expected[] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
  for (uint32_t i = 0; i < 5; ++i)
    EXPECT_FLOAT_EQ(LoadBlock<float>(v.Transmission.Gears.Elements + i * sizeof(float)), expected[i]) << i;
  type->ReleaseParamValue(&value);
}

TEST_F(PhysicsConstants, EitherRootIsBuiltOnceAndItsGroupsStayPrivate) {
  CParamDef* creature = CCreatureConstantsDef::Build(&m_Manager);
  CParamDef* vehicle = CVehicleConstantsDef::Build(&m_Manager);
  // A second Build on the same manager hands back the type already there, so the pointers are
  // equal.
  EXPECT_EQ(CCreatureConstantsDef::Build(&m_Manager), creature);
  EXPECT_EQ(CVehicleConstantsDef::Build(&m_Manager), vehicle);
  // The two "ControlConstants" groups are different types, and neither is
  // registered under that shared name.
  EXPECT_EQ(m_Manager.Find("ControlConstants"), nullptr);
  // The type of a move state stays out of the manager's names too.
  EXPECT_EQ(m_Manager.Find("CreatureMoveConstants"), nullptr);
}

TEST_F(PhysicsConstants, FilesReadOverTheDefaultsWithinTheLimits) {
  CParamDef* creature = CCreatureConstantsDef::Build(&m_Manager);
  // Mass and AutoDecelerateFactor lie outside their limits on purpose and have to come back
  // clamped: -5 as 0 and 3 as 1. GravityScalar and most of the Power group are left out, to show
  // that defaults fill the gaps.
  void* value = Read(creature,
                     "CreatureConstants = {\r\n\tMass = -5\r\n\tInitialMoveState = 1\r\n"
                     "\tMoveStates = {\r\n\t\tNumElements = 2\r\n"
                     "\t\tElem0 = {\r\n\t\t\tName = \"Walk\"\r\n\t\t}\r\n"
                     "\t\tElem1 = {\r\n\t\t\tName = \"Run\"\r\n"
                     "\t\t\tPower = {\r\n\t\t\t\tAccelForce = 60\r\n\t\t\t\tPowerVector = (0.00,1.00,0.00)\r\n"
                     "\t\t\t\tAutoDecelerateFactor = 3\r\n\t\t\t}\r\n\t\t}\r\n\t}\r\n}\r\n");
  ASSERT_NE(value, nullptr);
  CreatureConstants c = LoadBlock<CreatureConstants>(value);
  EXPECT_FLOAT_EQ(c.Mass, 0.0f);           // [0, max]
  EXPECT_FLOAT_EQ(c.GravityScalar, 2.0f);  // silent: default
  EXPECT_EQ(c.InitialMoveState, 1);
  ASSERT_EQ(c.MoveStates.Count, 2u);
  EXPECT_STREQ(LoadBlock<CreatureMoveConstants>(c.MoveStates.Elements).Name, "Walk");
  // Elements lie one after the other, so the second starts one struct size in.
  CreatureMoveConstants run = LoadBlock<CreatureMoveConstants>(c.MoveStates.Elements + sizeof(CreatureMoveConstants));
  EXPECT_STREQ(run.Name, "Run");
  EXPECT_FLOAT_EQ(run.Power.AccelForce, 60.0f);
  EXPECT_FLOAT_EQ(run.Power.PowerVector.y, 1.0f);
  EXPECT_FLOAT_EQ(run.Power.AutoDecelerateFactor, 1.0f);  // [0, 1]
  // The text opens this Power group without naming MaxSpeedEnd, so a group given in part keeps its
  // other defaults.
  EXPECT_FLOAT_EQ(run.Power.MaxSpeedEnd, 20.0f);
  creature->ReleaseParamValue(&value);
}

TEST_F(PhysicsConstants, AVehicleWithWheelsSurvivesItsTextForm) {
  CParamDef* type = CVehicleConstantsDef::Build(&m_Manager);
  void* value = type->NewParamValue();
  auto* root = static_cast<CVehicleConstantsDef*>(type);
  // The vector type works on the address of the vector field inside the block, not on that of the
  // block, hence the offset.
  uint8_t* wheels = static_cast<uint8_t*>(value) + offsetof(VehicleConstants, Wheels);
  root->GetWheelsType()->InsertElement(wheels, 0);
  root->GetWheelsType()->InsertElement(wheels, 1);
  // The elements are looked up after both insertions, since growing the list may move them.
  WheelConstants second = LoadBlock<WheelConstants>(CVectorParamDef::GetElements(wheels) + sizeof(WheelConstants));
  EXPECT_FLOAT_EQ(second.Radius, 0.4f);
  EXPECT_EQ(second.HandbrakeEnable, 1);
  second.AxleNumber = 1;
  second.ChassisAttachPoint = C3DVector(1.25f, -0.5f, 0.75f);
  second.HandbrakeEnable = 0;
  // The edits were made on a copy and reach the value only through this store.
  StoreBlock(CVectorParamDef::GetElements(wheels) + sizeof(WheelConstants), second);

  std::string text;
  m_Manager.WriteParamLine(type, value, text);
  void* back = Read(type, text.c_str());
  ASSERT_NE(back, nullptr);
  VehicleConstants v = LoadBlock<VehicleConstants>(back);
  ASSERT_EQ(v.Wheels.Count, 2u);
  WheelConstants read = LoadBlock<WheelConstants>(v.Wheels.Elements + sizeof(WheelConstants));
  EXPECT_EQ(read.AxleNumber, 1);
  EXPECT_FLOAT_EQ(read.ChassisAttachPoint.x, 1.25f);
  EXPECT_FLOAT_EQ(read.ChassisAttachPoint.y, -0.5f);
  // The test never set this one: it is a default that has to survive the trip as well.
  EXPECT_FLOAT_EQ(read.SuspensionDirection.z, -1.0f);
  EXPECT_EQ(read.HandbrakeEnable, 0);
  // Still five: gears read from the text must not pile up on the five that a new value starts
  // with.
  EXPECT_EQ(v.Transmission.Gears.Count, 5u);
  EXPECT_FLOAT_EQ(v.ChassisBody.MassTotal, 750.0f);
  // The value read back is separate from the one written, so each needs its own release.
  type->ReleaseParamValue(&back);
  type->ReleaseParamValue(&value);
}

}  // namespace
