// Unit types, the game constants file and the world that loads it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "TestSupport.h"
#include "core/files/FileUtils.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireConstants.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtWorld.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"

using namespace vntest;

namespace {

// Checks the game constants by running the real loading path on small files in a scratch folder. A
// test puts its files under data/, Start makes the world that reads them, and the assertions then
// read the constants back through the typed records and the parameter definitions. Files have to
// be in place before Start; one changed later counts only after its edit profile is applied. The
// world's random numbers are checked through the same fixture, since the world holds their state
// and seed.
std::string SourceFile(const char* relative) {
  std::ifstream in(std::string(VN_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Start is called from the test body and not from a SetUp, so that a test can first add files of
// its own or begin capturing the log.
class GameConstantsTest : public ::testing::Test {
 protected:
  // A world started in a folder whose data/ holds the given Game.ini (none
  // for null) and no Fire.ini.
  void Start(const char* gameIni) {
    // Succeeds as well when the folder is already there, which lets a test fill data/ before
    // calling Start.
    std::filesystem::create_directories("data");
    if (gameIni != nullptr) WriteText("data/Game.ini", gameIni);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  void TearDown() override { m_World.reset(); }

  // Declared before the world, so it is destroyed after it: the folder outlives whatever was
  // loaded from it.
  ScopedTempDir m_Dir;
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(GameConstantsTest, AFreshUnitRecordHasTheUnitDefaults) {
  Start(nullptr);
  CParamDef* type = GetUnitConstDef();
  ASSERT_NE(type, nullptr);
  // A second call gives the same definition, not a new one.
  EXPECT_EQ(GetUnitConstDef(), type);
  EXPECT_EQ(static_cast<CMultiParamDef*>(type)->GetNumMembers(), 49u);
  // The constants are read by laying the struct over the value's bytes, so definition and struct
  // must agree in size. A member added to only one of them fails here or at the count above.
  EXPECT_EQ(type->GetValueSize(), sizeof(UnitConstants));
  void* value = type->NewParamValue();
  UnitConstants unit = LoadBlock<UnitConstants>(value);
  // The record is packed: each field is read out as a value before the
  // assertion binds it by reference.
  EXPECT_EQ(float(unit.ResourceCost), 100.0f);
  EXPECT_EQ(float(unit.EquipDelay), 10.0f);
  EXPECT_EQ(float(unit.WorkEnergyDrain), 0.01f);
  EXPECT_EQ(float(unit.WorkEnergyMinLevel), 0.2f);
  EXPECT_EQ(float(unit.RadiusScalar), 1.0f);
  // Every other member: numbers and integers 0, Booleans false, strings
  // empty, files none.
  auto* group = static_cast<CMultiParamDef*>(type);
  // Walks the definition's members, so a newly added one is checked without a change here. If its
  // default is not the empty value of its type, its key must join the exceptions below.
  for (uint32_t i = 0; i < group->GetNumMembers(); ++i) {
    const std::string& key = group->GetMember(i).m_Name;
    if (key == "ResourceCost" || key == "EquipDelay" || key == "WorkEnergyDrain" ||
        key == "WorkEnergyMinLevel" || key == "RadiusScalar")
      continue;
    const uint8_t* at = static_cast<uint8_t*>(value) + group->GetMemberOffset(i);
    const std::string typeName = group->GetMember(i).m_Type->GetTypeName();
    if (typeName == "Number") {
      EXPECT_EQ(LoadBlock<float>(at), 0.0f) << key;
    } else if (typeName == "Integer" || typeName == "Color") {
      EXPECT_EQ(LoadBlock<int32_t>(at), 0) << key;
    } else if (typeName == "Boolean") {
      EXPECT_EQ(*at, 0) << key;
    } else if (typeName == "File") {
      EXPECT_EQ(LoadBlock<int32_t>(at), -1) << key;
    } else {
      // A member of a type with no branch above ends the test here, so a new member type needs a
      // branch of its own.
      ASSERT_EQ(typeName, "String") << key;
      const char* text = LoadBlock<const char*>(at);
      EXPECT_TRUE(text == nullptr || text[0] == '\0') << key;
    }
  }
  std::string display;
  type->GetDisplayText(value, display);
  EXPECT_EQ(display, "Unit: ");
  type->ReleaseParamValue(&value);
  EXPECT_EQ(GetStructureConstDef()->GetValueSize(), sizeof(StructureConstants));
}

TEST_F(GameConstantsTest, AFileOfOnlyGeneralKeepsTheOtherDefaultsAndEmptyLists) {
  // Only BoomDamage is given: its 0.5 shows that the file was read, and the assertions after it
  // show what members and lists left out of the file come to.
  Start("VarnholtGameConstants = {\r\n\tGeneral = {\r\n\t\tBoomDamage = 0.5\r\n\t}\r\n}\r\n");
  VarnholtGameConstants* k = GetGameConstants();
  ASSERT_NE(k, nullptr);
  GeneralGameConstants general = LoadBlock<GeneralGameConstants>(&k->General);
  EXPECT_EQ(general.BoomDamage, 0.5f);
  EXPECT_EQ(general.WorkSpacing, 2.0f);
  EXPECT_EQ(general.BoomCount, 4);
  EXPECT_EQ(general.BoomRange, 25.0f);
  EXPECT_EQ(general.CarrierUnloadDelay, 0.5f);
  EXPECT_EQ(general.VehicleSelectionRadiusScalar, 0.35f);
  EXPECT_EQ(general.FirelinePendingTexture, -1);
  EXPECT_EQ(GetNumUnitTypes(*k), 0u);
  EXPECT_EQ(GetNumStructureTypes(*k), 0u);
  EXPECT_EQ(GetNumTrailTypes(*k), 0u);
  // The enum is registered even when there are no unit types; it is then just empty.
  auto* units = dynamic_cast<CEnumParamDef*>(FindParamType("UnitType"));
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->GetNumItems(), 0u);
  // Without "data/Fire.ini" the fire constants are the defaults, never absent.
  ASSERT_NE(m_World->GetFireConstants(), nullptr);
  EXPECT_EQ(GetNumFuels(*m_World->GetFireConstants()), 0u);
}

TEST_F(GameConstantsTest, AMissingFileLeavesEveryDefault) {
  // The capture has to begin before Start, because the error is logged while the world loads its
  // constants.
  LogCapture log;
  Start(nullptr);
  ASSERT_NE(GetGameConstants(), nullptr);
  EXPECT_EQ(LoadBlock<GeneralGameConstants>(&GetGameConstants()->General).MaxWorkRegionLength, 200.0f);
  EXPECT_TRUE(log.Contains("Error Loading File: 'data/Game.ini'"));
}

TEST_F(GameConstantsTest, TheShippedFilesParseFully) {
  std::filesystem::create_directories("data");
  WriteText("data/Fire.ini", SourceFile("data-src/Fire.ini"));
  // A file member names a file the resource table finds.
  std::filesystem::create_directories("data/objects/units/crew");
  // The content is no real mesh. The test needs only a file at this path, so that the name in
  // Game.ini resolves.
  WriteText("data/objects/units/crew/crew.mesh", "mesh");
  Start(SourceFile("data-src/Game.ini").c_str());
  VarnholtGameConstants* k = GetGameConstants();
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(GetNumUnitTypes(*k), 10u);
  ASSERT_EQ(GetNumStructureTypes(*k), 4u);
  ASSERT_EQ(GetNumTrailTypes(*k), 4u);
  auto* units = dynamic_cast<CEnumParamDef*>(FindParamType("UnitType"));
  ASSERT_NE(units, nullptr);
  // The order the purchase buttons, the icon tray and the idle list index.
  const char* names[] = {"crew",    "hotshot",   "backburner", "Civilian",   "bulldozer",
                         "carrier", "pumptruck", "Chinook",    "superscoop", "helicopter"};
  ASSERT_EQ(units->GetNumItems(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_STREQ(units->GetItemName(i), names[i]);
  // Index 6 is the pump truck and index 0 below the crew, by the order just checked.
  const UnitConstants* truck = GetUnitType(*k, 6);
  EXPECT_GT(LoadBlock<float>(&truck->MaxSecondsOfWaterAvailable), 0.0f);
  EXPECT_EQ(LoadBlock<int32_t>(&GetUnitType(*k, 0)->CargoClass), 1);
  // The order the build buttons (the helipad at 1, the camp at 3) and saved
  // games index; the camp stands on its own, the pads belong to the base.
  const struct {
    const char* name;
    bool independent;
  } structures[] = {
      {"Command Center", true}, {"Helipad", false}, {"Chinook Base", false}, {"Remote Camp", true}};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(LoadBlock<const char*>(&GetStructureType(*k, i)->Name), structures[i].name) << i;
    // The flag is stored as one byte, where nonzero means true.
    EXPECT_EQ(LoadBlock<uint8_t>(&GetStructureType(*k, i)->IndependantBuilding) != 0,
              structures[i].independent)
        << i;
  }
  GeneralGameConstants general = LoadBlock<GeneralGameConstants>(&k->General);
  const int32_t lines[] = {general.FirelineNarrowType, general.FirelineMediumType, general.FirelineWideType,
                           general.FirelineVehicleType};
  // The four line settings are indexes into the trail list: narrow 0, medium 1, wide 2 and vehicle
  // 3, within the 4 trail types counted above. Reordering the trails in Game.ini means changing
  // these settings too.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i], i);
  // File members name their files in the resource table; files that do not
  // exist name none.
  EXPECT_EQ(LoadBlock<int32_t>(&GetUnitType(*k, 1)->MeshFilename), -1);
  CResourceTable* table = GetResourceTable();
  ASSERT_NE(table, nullptr);
  EXPECT_STREQ(table->GetPath(LoadBlock<int32_t>(&GetUnitType(*k, 0)->MeshFilename)),
               "data/objects/units/crew/crew.mesh");
  // Every fuel of the shipped fire constants is a "FuelType" item.
  auto* fuels = dynamic_cast<CEnumParamDef*>(FindParamType("FuelType"));
  ASSERT_NE(fuels, nullptr);
  ASSERT_GT(fuels->GetNumItems(), 1u);
  EXPECT_STREQ(fuels->GetItemName(1), "Grass");

  // Written and read back, the value is the same text.
  std::string once, twice;
  // The comparison is made on text because the records hold their strings as pointers: two equal
  // values need not have equal bytes.
  GetParamManager()->WriteParamLine(GetGameConstantsDef(), k, once);
  void* again = GetParamManager()->ReadParamText(GetGameConstantsDef(), once.c_str(), false);
  ASSERT_NE(again, nullptr);
  GetParamManager()->WriteParamLine(GetGameConstantsDef(), again, twice);
  EXPECT_EQ(once, twice);
  // The value read back belongs to this test and is released through the definition that made it.
  GetGameConstantsDef()->ReleaseParamValue(&again);
}

TEST_F(GameConstantsTest, TheLevelRandomSequenceDependsOnNameAndNumberOnly) {
  Start(nullptr);
  CVarnholtWorld& world = *m_World;
  world.SetRandomState(0);
  // The two expected numbers fit each other: the low 23 bits of the new state 1013904223 are
  // 7271263, and 7271263 / 8388608 is 0.8668.
  EXPECT_NEAR(world.NextRandom(), 0.8668f, 0.0001f);
  EXPECT_EQ(world.GetRandomState(), 1013904223u);
  // The largest mantissa is still below 1.
  for (uint32_t state = 0; state < 200000; ++state) {
    // The product wraps at 32 bits. As the multiplier is odd, the 200000 states are all different,
    // and they spread over the whole range instead of staying near 0.
    world.SetRandomState(state * 2654435761u);
    float r = world.NextRandom();
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }

  auto sequence = [&](const char* name, uint32_t number) {
    // Seeds the generator anew, so the five draws do not depend on what earlier calls took from
    // the world's shared state.
    world.SetGameNumber(number, name);
    std::vector<float> out;
    for (int i = 0; i < 5; ++i) out.push_back(world.NextRandom());
    return out;
  };
  std::vector<float> first = sequence("demo", 3);
  // The first run has moved the state on by five draws, so equal results show that setting the
  // same name and number starts the sequence over.
  EXPECT_EQ(sequence("demo", 3), first);
  EXPECT_NE(sequence("demo", 4), first);
  EXPECT_NE(sequence("other", 3), first);
  world.SetGameNumber(3, "demo");
  uint32_t seed = world.GetRandomSeed();
  world.NextRandom();
  // The draw before this changed the state but not the stored seed, which the reset returns.
  EXPECT_EQ(world.ResetRandom(), seed);
  // The seed: CRC over the name, then over the number's four bytes.
  EXPECT_EQ(CVarnholtWorld::MakeRandomSeed("", 0), 0u);
  // As four bytes, 1 and 256 hold the same values in different places, so this shows that the
  // position of a byte counts in the seed.
  EXPECT_NE(CVarnholtWorld::MakeRandomSeed("", 1), CVarnholtWorld::MakeRandomSeed("", 256));
}

TEST_F(GameConstantsTest, ReloadingAfterTheEditorSavedTakesTheNewFile) {
  // Both 7 here and 9 below differ from the default of 4, so a file that was not read cannot pass
  // for one that was.
  Start("VarnholtGameConstants = { General = { BoomCount = 7 } }");
  EXPECT_EQ(LoadBlock<GeneralGameConstants>(&GetGameConstants()->General).BoomCount, 7);
  EditProfileList profiles;
  m_World->AddEditProfiles(profiles);
  ASSERT_EQ(profiles.size(), 3u);
  // The profiles are told apart by position: 0 is the fire's file, 1 the game constants, 2 the
  // terrain folder.
  EXPECT_EQ(profiles[1]->m_TypeName, "VarnholtGameConstants");
  EXPECT_EQ(profiles[2]->m_Folder, "data/terrain/");
  WriteText("data/Game.ini", "VarnholtGameConstants = { General = { BoomCount = 9 } }");
  // Without this, Apply could be given the text kept from the first load and BoomCount would stay
  // 7.
  DropCachedFile("data/Game.ini");
  profiles[1]->Apply("data/Game.ini");
  // The constants are fetched again, not read through an earlier pointer, since applying the
  // profile may put a new record in place.
  EXPECT_EQ(LoadBlock<GeneralGameConstants>(&GetGameConstants()->General).BoomCount, 9);
  COrientation frame;
  // A value other than 0, so that a frame reset by the profile would show.
  frame.position.x = 5.0f;
  profiles[0]->GetEditFrame(frame);
  EXPECT_EQ(frame.position.x, 5.0f) << "the fire's file places nothing";
  EXPECT_FALSE(profiles[0]->m_TickLevel);
}

}  // namespace
