// The map marker a unit puts on the display when it enters the world: kind 1
// (the full green of civilians) for a unit whose type is named "civilian" in
// any case, kind 2 (the pale green of the player's own units) for the rest.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "UnitFixture.h"
#include "units/VNUnit.h"

TEST(UnitMarker, ACivilianIsMarkedAsACivilianAndACrewAsAnOwnUnit) {
  vntest::LogCapture log;
  vntest::UnitFixture f;
  CVNUnit* crew = f.AddUnit(f.Crew(), C3DVector(40, 40, 0));
  UnitConstants* civilianType = f.NewType("Civilian");
  CVNUnit* civilian = f.AddUnit(civilianType, C3DVector(50, 40, 0));
  const vntest::FakeHUD::Alert* crewMark = f.m_HUD.FindAlert(crew->GetId());
  const vntest::FakeHUD::Alert* civilianMark = f.m_HUD.FindAlert(civilian->GetId());
  ASSERT_NE(crewMark, nullptr);
  ASSERT_NE(civilianMark, nullptr);
  EXPECT_EQ(crewMark->kind, 2);
  EXPECT_EQ(civilianMark->kind, 1);
}
