// Cargo, assignment, selection and voice of the game object base.

#include <gtest/gtest.h>

#include <memory>

#include "framework/world/GameWorld.h"
#include "sound/SoundMan.h"
#include "units/VNBaseObject.h"

namespace {

// Supplies the overrides the fixture needs to create an object; Tick goes straight to BaseTick, so
// a test can advance the base's timers by hand.
class TestObject : public CVNBaseObject {
 public:
  TestObject() { CGameObject::m_Flags = ObjectFlags::Networked | ObjectFlags::InWorldTable; }
  bool ReserveSpot(uint32_t, int32_t) override { return false; }
  void ReleaseSpot() override {}
  void Tick(float seconds) override { BaseTick(seconds); }
};

class CargoTest : public ::testing::Test {
 protected:
  // Only the world is built here; each test adds its own objects through Make.
  CargoTest() : m_World(std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, true)) {}
  // An object in the world with a type of the cargo class and capacity.
  TestObject* Make(int32_t cargoClass, int32_t capacity = 0) {
    auto type = std::make_unique<UnitConstants>();
    *type = UnitConstants{};
    type->CargoClass = cargoClass;
    type->CarryCapacity = capacity;
    // -1 stands for no select sound; the last test relies on it.
    type->SelectSoundFilename = -1;
    auto* object = new TestObject();
    // The object gets a bare pointer, so the record has to outlive it; m_Types keeps the record
    // alive for the whole test.
    object->SetTypeRecord(type.get());
    m_Types.push_back(std::move(type));
    // Ids are counted up before use, so the first object gets 11 and no two objects share an id.
    m_World->NotifyNewObject(object, ++m_LastId);
    return object;
  }

  // Declared ahead of m_World on purpose: members are destroyed in reverse order, so the type
  // records are still there while the world is torn down.
  std::vector<std::unique_ptr<UnitConstants>> m_Types;
  uint32_t m_LastId = 10;
  std::unique_ptr<CGameWorld> m_World;
};

TEST_F(CargoTest, AReservedPassengerKeepsItsRoomWhetherAboardOrNot) {
  TestObject* carrier = Make(3, 4);
  TestObject* crew = Make(1);
  EXPECT_EQ(crew->GetCargoUnits(), 2u);
  ASSERT_TRUE(carrier->Reserve(crew->GetId()));
  EXPECT_EQ(crew->GetHomeId(), carrier->GetId());
  // The 2 units are taken from the 4 as soon as the seat is reserved, before the crew is aboard.
  EXPECT_EQ(carrier->GetFreeCapacity(), 2);
  EXPECT_TRUE(carrier->Reserve(crew->GetId()));  // already assigned: no second entry
  EXPECT_EQ(carrier->GetAssigned().size(), 1u);

  // Boarding moves the 2 units from reserved to occupied instead of counting them twice, and
  // unloading moves them back because the assignment stays.
  carrier->LoadCargo(crew->GetId());
  EXPECT_EQ(carrier->GetOccupiedCapacity(), 2u);
  EXPECT_EQ(carrier->GetReservedCapacity(), 0u);
  EXPECT_EQ(crew->GetContainerId(), carrier->GetId());
  carrier->UnloadCargo(crew->GetId());
  EXPECT_EQ(carrier->GetOccupiedCapacity(), 0u);
  EXPECT_EQ(carrier->GetReservedCapacity(), 2u);
  EXPECT_EQ(crew->GetContainerId(), kNoObjectId);

  // A second home, or one without room, is refused.
  TestObject* other = Make(3, 8);
  // The other carrier has 8 units free, so only the existing home can cause this refusal.
  EXPECT_FALSE(other->Reserve(crew->GetId()));
  TestObject* big = Make(2);
  EXPECT_FALSE(carrier->Reserve(big->GetId()));  // 4 units, 2 free
  // No object has this id, since Make counts up from 11.
  EXPECT_FALSE(carrier->Reserve(9999));
  // Loading itself does nothing.
  carrier->LoadCargo(carrier->GetId());
  EXPECT_TRUE(carrier->GetCargo().empty());
}

TEST_F(CargoTest, CargoIsOrderedLargestClassFirst) {
  TestObject* carrier = Make(5, 100);
  TestObject* small = Make(0);
  TestObject* large = Make(2);
  TestObject* middle = Make(1);
  // The loading order differs from the expected one, so plain appending would fail the check.
  for (TestObject* o : {small, large, middle}) carrier->LoadCargo(o->GetId());
  EXPECT_EQ(carrier->GetCargo(), (std::vector<uint32_t>{large->GetId(), middle->GetId(), small->GetId()}));
  // Carried by another, it is not taken.
  TestObject* second = Make(5, 100);
  second->LoadCargo(small->GetId());
  EXPECT_TRUE(second->GetCargo().empty());
  // Classes 2, 1 and 0 take 4, 2 and 1 units, 7 together; the refused transfer has not changed the
  // sum.
  EXPECT_EQ(carrier->GetOccupiedCapacity(), 7u);
  // Loaded deselects.
  TestObject* chosen = Make(0);
  chosen->SetSelected(true);
  second->LoadCargo(chosen->GetId());
  EXPECT_FALSE(chosen->IsSelected());
}

TEST_F(CargoTest, DeletingAnObjectTakesItsCargoAndItsHomeAlong) {
  TestObject* carrier = Make(3, 8);
  TestObject* passenger = Make(1);
  TestObject* assigned = Make(1);
  TestObject* base = Make(0, 8);
  carrier->LoadCargo(passenger->GetId());
  ASSERT_TRUE(carrier->Reserve(assigned->GetId()));
  ASSERT_TRUE(base->Reserve(carrier->GetId()));
  // The carrier pointer is dangling from here on, while the other three are only marked dead and
  // can still be queried.
  m_World->RemoveObject(carrier->GetId());  // deletes it
  EXPECT_TRUE(passenger->IsDead());
  EXPECT_TRUE(assigned->IsDead());
  EXPECT_TRUE(base->IsDead());

  // A carried object leaves its carrier when it goes.
  TestObject* truck = Make(3, 8);
  TestObject* rider = Make(1);
  truck->LoadCargo(rider->GetId());
  m_World->RemoveObject(rider->GetId());
  EXPECT_TRUE(truck->GetCargo().empty());
  EXPECT_EQ(truck->GetOccupiedCapacity(), 0u);
}

TEST_F(CargoTest, SelectionTimeRestartsOnChangeAndTheVoiceIsReleasedWhenDone) {
  TestObject* unit = Make(1);
  unit->Tick(0.5f);
  unit->SetSelected(false);  // no change
  // Setting the state it already has must keep the half second gathered by Tick; only a real
  // change resets it to zero.
  EXPECT_FLOAT_EQ(unit->GetSelectionTime(), 0.5f);
  unit->SetSelected(true);
  EXPECT_EQ(unit->GetSelectionTime(), 0.0f);
  unit->SetGroupNumber(3);
  EXPECT_EQ(unit->GetGroupNumber(), 3);
  // Without a select sound nothing plays.
  unit->PlaySelectSound();
  EXPECT_EQ(unit->GetVoiceHandle(), -1);
}

}  // namespace
