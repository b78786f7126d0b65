// The level edit layer on its demo screen over a level whose fire only
// records what it is asked: the classes and what each arms in the command
// layer, burning and clearing under the held buttons on every tick, the
// fire keys, re-arming a placed structure, Kill and Done.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UI3DTestKit.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/EditorServices.h"
#include "editors/leveledit/EditLayer.h"
#include "editors/leveledit/LevelEditHooks.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/input/Keyboard.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"
#include "units/UnitLevel.h"

using namespace vntest;

namespace {

struct FireCall {
  std::string what;
  C3DVector centre;
  float radius;
};

// A level with two structure types, and what the program's hooks would
// reach: two unit and two trail types, a fire that records every call and a
// command layer that keeps what it is armed with.
class FakeEditLevel : public CUnitLevel {
 public:
  FakeEditLevel() {
    units[0].Name = const_cast<char*>("Crew");
    units[1].Name = const_cast<char*>("Dozer");
    structures[0].Name = const_cast<char*>("Station");
    structures[1].Name = const_cast<char*>("Tower");
  }
  uint32_t GetNumStructureTypes() override { return 2; }
  const StructureConstants* GetStructureType(uint32_t i) override { return i < 2 ? &structures[i] : nullptr; }

  bool display = false;
  std::vector<FireCall> calls;
  int32_t commandMode = 0;
  const StructureConstants* cursor = nullptr;
  int32_t trailType = -1;
  int32_t trailTexture = -1;
  C3DVector ground = C3DVector(10.0f, 20.0f, 3.0f);
  std::vector<uint32_t> selection;
  UnitConstants units[2] = {};
  StructureConstants structures[2] = {};
};

FakeEditLevel* g_Level = nullptr;

void UseFakeLevelHooks() {
  LevelEditHooks& h = GetLevelEditHooks();
  h.numUnitTypes = []() -> uint32_t { return 2; };
  h.unitType = [](uint32_t i) -> const UnitConstants* { return i < 2 ? &g_Level->units[i] : nullptr; };
  h.numTrailTypes = []() -> uint32_t { return 2; };
  h.trailType = [](uint32_t i, const char** name, int32_t* texture) {
    if (i >= 2) return false;
    if (name != nullptr) *name = i == 0 ? "Road" : "Line";
    if (texture != nullptr) *texture = 40 + int32_t(i);
    return true;
  };
  h.setFireDebugDisplay = [](bool on) { g_Level->display = on; };
  h.igniteRadius = [](const C3DVector& c, float r, float heat, bool canopy) {
    g_Level->calls.push_back({"ignite", c, r});
    EXPECT_EQ(heat, -1.0f);
    EXPECT_TRUE(canopy);
  };
  h.extinguishRadius = [](const C3DVector& c, float r) { g_Level->calls.push_back({"extinguish", c, r}); };
  h.clearAllFire = [] { g_Level->calls.push_back({"clear", C3DVector(), 0.0f}); };
  h.resetFireAndWork = [] { g_Level->calls.push_back({"reset", C3DVector(), 0.0f}); };
  h.setCommandMode = [](int32_t mode) { g_Level->commandMode = mode; };
  h.setCursorStructure = [](const StructureConstants* structure) { g_Level->cursor = structure; };
  h.cursorStructure = []() -> const StructureConstants* { return g_Level->cursor; };
  h.clearOrderPreview = [](uint32_t type, int32_t texture, bool) {
    g_Level->trailType = int32_t(type);
    g_Level->trailTexture = texture;
  };
  h.groundPoint = [](C3DVector& out) {
    out = g_Level->ground;
    return true;
  };
  h.selectedIds = [](std::vector<uint32_t>& out) {
    out.insert(out.end(), g_Level->selection.begin(), g_Level->selection.end());
  };
}

// The layer with the mouse buttons and the pointer's place in the test's
// hands.
class TestEditLayer : public CEditLayer {
 public:
  bool held[3] = {false, false, false};
  bool over = false;

 protected:
  bool IsControlHeld(uint32_t control) override { return control < 3 && held[control]; }
  bool MouseOverScreen() override { return over; }
};

// A world whose game level the test may hand over (the Kill button looks the
// selection up in the level's registry).
class EditWorld : public CGameWorld {
 public:
  EditWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {}
  void Adopt(std::unique_ptr<CGameLevel> level) { m_Level = std::move(level); }
};

// A plain registered object.
class Thing : public CGameObject {
 public:
  Thing() { AddFlags(ObjectFlags::Networked); }
  const char* GetName() override { return "<Thing>"; }
};

class EditLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::input::ResetKeyboard();
    m_KeptLevelHooks = GetLevelEditHooks();
    g_Level = &m_Level;
    UseFakeLevelHooks();
    m_World = std::make_unique<EditWorld>();
    auto layer = std::make_unique<TestEditLayer>();
    m_Layer = layer.get();
    m_World->AddLayer(layer.release());
    ASSERT_NE(m_Layer->GetClassList(), nullptr) << "the layer's screen";
  }
  void TearDown() override {
    m_World.reset();
    GetLevelEditHooks() = m_KeptLevelHooks;
    g_Level = nullptr;
    plat::input::ResetKeyboard();
  }
  void Tick() {
    std::vector<UIInputEvent> none;
    m_World->TickLayers(none, 0.03f);
  }
  void ChooseClass(int32_t c) {
    m_Layer->GetClassList()->SetCurrentLine(c);
    Tick();
    ASSERT_EQ(m_Layer->GetClass(), c);
  }
  int Count(const char* what) const {
    int n = 0;
    for (const FireCall& call : m_Level.calls) n += call.what == what;
    return n;
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  ui3dtest::EditorScreensScope m_Screens;
  LevelEditHooks m_KeptLevelHooks;
  FakeEditLevel m_Level;
  std::unique_ptr<EditWorld> m_World;
  TestEditLayer* m_Layer = nullptr;
};

TEST_F(EditLayerTest, TheLayerMarksTheLevelAndStartsOnUnitsWithEveryControl) {
  EXPECT_TRUE(m_Level.IsEditMode());
  EXPECT_STREQ(m_Layer->GetName(), "EditLayer");
  EXPECT_NE(m_Layer->GetTypeList(), nullptr);
  EXPECT_NE(m_Layer->GetObjectList(), nullptr);
  EXPECT_NE(m_Layer->GetDoneButton(), nullptr);
  EXPECT_NE(m_Layer->GetKillButton(), nullptr);
  ASSERT_EQ(m_Layer->GetClassList()->GetNumLines(), 4);
  const char* const classes[] = {"Units", "Structures", "Paths", "Fire"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(m_Layer->GetClassList()->GetLine(i), classes[i]);
  EXPECT_EQ(m_Layer->GetClass(), CEditLayer::kUnits);
  ASSERT_EQ(m_Layer->GetTypeList()->GetNumLines(), 2);
  EXPECT_STREQ(m_Layer->GetTypeList()->GetLine(1), "Dozer");
  EXPECT_EQ(m_Level.commandMode, 0);
}

TEST_F(EditLayerTest, EachClassArmsItsModeAndLeavingFireTurnsTheDisplayOff) {
  ChooseClass(CEditLayer::kStructures);
  EXPECT_EQ(m_Level.commandMode, 18);
  EXPECT_EQ(m_Level.cursor, &m_Level.structures[0]);
  EXPECT_STREQ(m_Layer->GetTypeList()->GetLine(0), "Station");
  // Another type is armed from the list.
  m_Layer->GetTypeList()->SetCurrentLine(1);
  Tick();
  EXPECT_EQ(m_Level.cursor, &m_Level.structures[1]);
  // The command layer drops the structure once it is placed: the same type
  // is armed again without touching the list.
  m_Level.cursor = nullptr;
  Tick();
  EXPECT_EQ(m_Level.cursor, &m_Level.structures[1]);

  ChooseClass(CEditLayer::kPaths);
  EXPECT_EQ(m_Level.commandMode, 16);
  EXPECT_EQ(m_Level.cursor, nullptr) << "the cursor is reset";
  EXPECT_EQ(m_Level.trailType, 0);
  EXPECT_EQ(m_Level.trailTexture, 40);
  m_Layer->GetTypeList()->SetCurrentLine(1);
  Tick();
  EXPECT_EQ(m_Level.trailType, 1);
  EXPECT_EQ(m_Level.trailTexture, 41);

  ChooseClass(CEditLayer::kFire);
  EXPECT_TRUE(m_Level.display);
  EXPECT_EQ(m_Level.commandMode, 0);
  EXPECT_LE(m_Layer->GetTypeList()->GetNumLines(), 1) << "no types to place";
  EXPECT_STREQ(m_Layer->GetTypeList()->GetLine(0), "");
  ChooseClass(CEditLayer::kUnits);
  EXPECT_FALSE(m_Level.display);
}

TEST_F(EditLayerTest, HeldButtonsBurnAndClearUnderTheCursorOnEveryTick) {
  // Not outside the Fire class.
  m_Layer->held[1] = true;
  Tick();
  EXPECT_TRUE(m_Level.calls.empty());
  ChooseClass(CEditLayer::kFire);
  m_Level.calls.clear();
  for (int i = 0; i < 3; ++i) Tick();
  ASSERT_EQ(Count("ignite"), 3);
  EXPECT_EQ(m_Level.calls[0].radius, 2.0f);
  EXPECT_EQ(m_Level.calls[0].centre.x, 10.0f);
  EXPECT_EQ(m_Level.calls[0].centre.y, 20.0f);
  m_Layer->held[1] = false;
  m_Layer->held[2] = true;
  Tick();
  Tick();
  EXPECT_EQ(Count("extinguish"), 2);
  EXPECT_EQ(m_Level.calls.back().radius, 10.0f);
  // Over the screen the buttons leave the fire alone; the keys still work.
  m_Layer->over = true;
  m_Level.calls.clear();
  plat::input::KeyEvent('R', true, false);
  plat::input::KeyEvent('R', false, false);
  Tick();
  plat::input::KeyEvent('F', true, false);
  plat::input::KeyEvent('F', false, false);
  Tick();
  Tick();
  ASSERT_EQ(m_Level.calls.size(), 2u);
  EXPECT_EQ(m_Level.calls[0].what, "reset");
  EXPECT_EQ(m_Level.calls[1].what, "clear");
}

TEST_F(EditLayerTest, DoneEndsEveryModeAndTheLevelLeavesEditMode) {
  ChooseClass(CEditLayer::kFire);
  m_Layer->GetDoneButton()->SetState(C3DUIElement::kStateSelected);
  Tick();
  EXPECT_EQ(m_Layer->GetClass(), CEditLayer::kNone);
  EXPECT_FALSE(m_Level.display);
  EXPECT_TRUE(m_Layer->IsDead());
  Tick();
  EXPECT_EQ(m_World->FindLayerByName("EditLayer"), nullptr);
  EXPECT_FALSE(m_Level.IsEditMode());
}

// Kill marks the selected objects of the level dead (an id the level does
// not hold is passed over) and springs back; nothing else is touched.
TEST_F(EditLayerTest, KillMarksTheSelectedObjectsDeadAndSpringsBack) {
  m_World->Adopt(std::make_unique<CGameLevel>());
  CGameLevel* level = m_World->GetLevel();
  Thing* things[3] = {new Thing(), new Thing(), new Thing()};
  for (uint32_t i = 0; i < 3; ++i) ASSERT_EQ(level->RegisterObject(things[i], 101 + i), int32_t(101 + i));
  m_Level.selection = {101, 999, 103};
  Tick();
  for (Thing* thing : things) EXPECT_FALSE(thing->IsDead()) << "nothing before the button";
  m_Layer->GetKillButton()->SetState(C3DUIElement::kStateSelected);
  Tick();
  EXPECT_TRUE(things[0]->IsDead());
  EXPECT_FALSE(things[1]->IsDead());
  EXPECT_TRUE(things[2]->IsDead());
  EXPECT_EQ(m_Layer->GetKillButton()->GetState(), C3DUIElement::kStateNormal);
  EXPECT_FALSE(m_Layer->IsDead());
  m_Level.selection = {102};
  Tick();
  EXPECT_FALSE(things[1]->IsDead()) << "the button sprang back";
}

TEST(EditLayerScreen, AMissingScreenRemovesTheLayer) {
  ScopedTempDir dir;
  LogCapture log;
  auto world = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, true);
  world->AddLayer(CreateEditLayer().release());
  EXPECT_TRUE(log.Contains("couldn't find leveledit.mesh"));
  std::vector<UIInputEvent> none;
  world->TickLayers(none, 0.03f);
  EXPECT_EQ(world->FindLayerByName("EditLayer"), nullptr);
}

}  // namespace
