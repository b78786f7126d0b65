// The world's tick and render: the order of a tick, the status line, the
// world's own keys, and a tick asked for in the middle of a render.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../WorldTestSupport.h"
#include "TestSupport.h"
#include "core/settings/GameSettings.h"
#include "framework/input/InputMan.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/session/SessionManager.h"
#include "platform/input/VirtualKeys.h"
#include "platform/time/Time.h"
#include "render/device/FixedTextureCache.h"

using namespace vntest;

namespace {

// A world that writes its own steps of the tick into the journal.
class RecordingWorld : public TestWorld {
 public:
  explicit RecordingWorld(Journal* journal) : TestWorld(journal), m_Log(journal) {}
  void RegisterAIScripts() override { m_Log->Add("register scripts"); }
  void HandleInput(const UIInputEvent& event) override {
    m_Log->Add("world input " + std::to_string(event.control));
    TestWorld::HandleInput(event);
  }
  void PostTick(float seconds) override {
    std::vector<UIInputEvent> pending;
    GetInputMan()->GetEvents(pending);
    m_Log->Add("post-tick count " + std::to_string(GetTickCount()) + " events " +
               std::to_string(pending.size()));
    TestWorld::PostTick(seconds);
  }

 private:
  Journal* m_Log;
};

// A layer that asks for a tick whenever it is drawn, as the game rules do
// after drawing the level; optionally it adds a layer at the bottom when it
// ticks.
class TickingLayer : public TrackedLayer {
 public:
  TickingLayer(Journal* journal, std::string name, CGameWorld* world)
      : TrackedLayer(journal, std::move(name)), m_World(world) {}
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override {
    TrackedLayer::Render(context, lockWord);
    m_World->m_TickRequested = 1;
  }
  void Tick(float seconds) override {
    TrackedLayer::Tick(seconds);
    if (m_AddBelow != nullptr) {
      m_World->InsertLayerAtBottom(m_AddBelow);
      m_AddBelow = nullptr;
    }
  }
  CGameActionLayer* m_AddBelow = nullptr;

 private:
  CGameWorld* m_World;
};

class WorldTickTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DebugSwitches::CheatsEnabled = false;
    DebugSwitches::GameDiagnostics = false;
    StatusText.clear();
    SetSettings(nullptr);
  }

  TrackedLayer* AddLayer(const char* name) {
    auto* layer = new TrackedLayer(&m_Journal, name);
    m_World->AddLayer(layer);
    return layer;
  }

  ScopedTempDir m_Dir;
  LogCapture m_Log;
  Journal m_Journal;
  std::unique_ptr<RecordingWorld> m_World = std::make_unique<RecordingWorld>(&m_Journal);
};

TEST_F(WorldTickTest, TickRunsItsStepsInOrder) {
  TrackedLayer* bottom = AddLayer("bottom");
  AddLayer("top");
  auto* object = new TrackedObject(&m_Journal, "object", ObjectFlags::Networked | ObjectFlags::InWorldTable);
  m_World->NotifyNewObject(object, kInvalidObjectId);
  m_World->GetInputMan()->QueueBatch({Press(5), Release(6)});
  m_Journal.lines.clear();
  EXPECT_EQ(m_World->GetAIManager(), nullptr);

  EXPECT_TRUE(m_World->Tick(0.05f));
  const std::vector<std::string> expected = {
      "register scripts",  // the AI manager is made by the first tick
      "tick top",         "tick bottom", "world input 5",
      "world input -6",   "tick object", "post-tick count 0 events 2",
  };
  EXPECT_EQ(m_Journal.lines, expected);
  EXPECT_EQ(bottom->m_Received, (std::vector<int32_t>{5, -6}));
  EXPECT_NE(m_World->GetAIManager(), nullptr);

  // After the post-tick: events cleared, the count and game time grown.
  std::vector<UIInputEvent> left;
  m_World->GetInputMan()->GetEvents(left);
  EXPECT_TRUE(left.empty());
  EXPECT_EQ(m_World->GetTickCount(), 1u);
  EXPECT_DOUBLE_EQ(m_World->GetTotalGameTime(), 0.05f);
  EXPECT_FLOAT_EQ(m_World->GetTickLength(), 0.05f);
  EXPECT_FLOAT_EQ(m_World->GetTickRate(), 20.0f);
  EXPECT_EQ(m_World->m_FirstTickPending, 0);

  // The scripts are registered once, with the manager's creation.
  m_Journal.lines.clear();
  m_World->Tick(0.1f);
  EXPECT_FALSE(m_Journal.Has("register scripts"));
  EXPECT_TRUE(m_Journal.Has("post-tick count 1 events 0"));
  EXPECT_EQ(m_World->GetTickCount(), 2u);
  EXPECT_DOUBLE_EQ(m_World->GetTotalGameTime(), static_cast<double>(0.05f) + static_cast<double>(0.1f));
  // The texture cache counts its ticks in the same game time.
  EXPECT_DOUBLE_EQ(GetSceneSeconds(), m_World->GetTotalGameTime());
}

TEST_F(WorldTickTest, StatusLineIsEmptiedOnceItsTimerHasRunOut) {
  struct Case {
    float timer;
    float dt;
    int survives;  // ticks after which the line is still there
  };
  const Case cases[] = {{5.0f, 0.033f, 152}, {0.1f, 0.05f, 2}, {0.0f, 0.033f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timer);
    StatusText = "Cant Reach";
    m_World->SetCursorMessageTime(c.timer);
    for (int i = 0; i < c.survives; ++i) m_World->Tick(c.dt);
    EXPECT_EQ(StatusText, "Cant Reach");
    m_World->Tick(c.dt);
    EXPECT_EQ(StatusText, "");
  }
}

TEST_F(WorldTickTest, CtrlWithKeypadPlusOrMinusStepsTheGammaWithinItsLimits) {
  CGameSettings settings;
  settings.SetDefaults();
  SetSettings(&settings);
  CMessageManager* messages = m_World->GetSessionManager()->GetMessageManager();
  ASSERT_NE(messages, nullptr);
  struct Case {
    float before;
    int key;
    uint8_t flags;
    float after;
    const char* line;  // "" when nothing is to be said
  };
  const Case cases[] = {
      {1.0f, plat::input::VK_ADD, kInputCtrl, 1.1f, "Setting Gamma to 1.100000\n"},
      {1.0f, plat::input::VK_SUBTRACT, kInputCtrl | kInputShift, 0.9f, "Setting Gamma to 0.900000\n"},
      {0.05f, plat::input::VK_SUBTRACT, kInputCtrl, 0.01f, "Setting Gamma to 0.010000\n"},
      {99.95f, plat::input::VK_ADD, kInputCtrl, 100.0f, "Setting Gamma to 100.000000\n"},
      {1.0f, plat::input::VK_ADD, 0, 1.0f, ""},                // Ctrl not held
      {1.0f, plat::input::VK_MULTIPLY, kInputCtrl, 1.0f, ""},  // another key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    settings.GetData().m_Gamma = c.before;
    messages->ResetAllLines();
    m_Log.Clear();
    UIInputEvent typed;
    typed.control = 0;
    typed.keyCode = c.key;
    typed.flags = c.flags;
    m_World->HandleInput(typed);
    EXPECT_FLOAT_EQ(settings.GetData().m_Gamma, c.after);
    if (c.line[0] == '\0') {
      EXPECT_FALSE(m_Log.Contains("Setting Gamma"));
      continue;
    }
    EXPECT_TRUE(m_Log.Contains(c.line));
    ASSERT_NE(messages->GetLine(0), nullptr);
    EXPECT_STREQ(messages->GetLine(0), c.line);
    // Saved at once.
    CGameSettings stored;
    ASSERT_TRUE(stored.Load());
    EXPECT_FLOAT_EQ(stored.GetData().m_Gamma, c.after);
  }
  SetSettings(nullptr);
}

TEST_F(WorldTickTest, CtrlWithThePauseControlTogglesPauseOnlyWithCheats) {
  struct Case {
    const char* what;
    bool cheats;
    bool gameDiagnostics;
    int32_t control;
    uint8_t flags;
    bool toggles;
  };
  const Case cases[] = {
      {"cheats on", true, false, 9, kInputCtrl, true},
      {"cheats off", false, false, 9, kInputCtrl, false},
      {"game diagnostics on", true, true, 9, kInputCtrl, false},
      {"without Ctrl", true, false, 9, 0, false},
      {"the release", true, false, -9, kInputCtrl | kInputRelease, false},
      {"another control", true, false, 8, kInputCtrl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DebugSwitches::CheatsEnabled = c.cheats;
    DebugSwitches::GameDiagnostics = c.gameDiagnostics;
    UIInputEvent event;
    event.control = c.control;
    event.flags = c.flags;
    m_World->SetPaused(false);
    m_World->HandleInput(event);
    EXPECT_EQ(m_World->IsPaused(), c.toggles);
    m_World->HandleInput(event);
    EXPECT_FALSE(m_World->IsPaused());
  }
}

TEST_F(WorldTickTest, RequestedTickRunsBeforeTheNextLayerIsDrawn) {
  AddLayer("bottom");
  auto* rules = new TickingLayer(&m_Journal, "rules", m_World.get());
  m_World->AddLayer(rules);
  AddLayer("hud");
  m_Journal.lines.clear();

  EXPECT_TRUE(m_World->Render(m_World->GetRenderContext(), 0.04f));
  const std::vector<std::string> expected = {
      "render bottom", "render rules", "register scripts",           "tick hud",
      "tick rules",    "tick bottom",  "post-tick count 0 events 0", "render hud",
  };
  EXPECT_EQ(m_Journal.lines, expected);
  EXPECT_EQ(m_World->GetTickCount(), 1u);
  EXPECT_FLOAT_EQ(m_World->GetTickLength(), 0.04f);
  EXPECT_EQ(m_World->m_TickRequested, 0);

  // Without time to give, the request is dropped.
  m_Journal.lines.clear();
  EXPECT_FALSE(m_World->Render(m_World->GetRenderContext(), 0.0f));
  EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"render bottom", "render rules", "render hud"}));
  EXPECT_EQ(m_World->GetTickCount(), 1u);
  EXPECT_EQ(m_World->m_TickRequested, 0);
  EXPECT_EQ(m_World->GetFrameHistorySize(), 2u);
}

// The tick inside a render may change the stack below the layer that asked
// for it; the frame still draws every layer above that one exactly once.
TEST_F(WorldTickTest, LayersChangedByTheRenderTickAreDrawnOnce) {
  struct Case {
    const char* what;
    bool bottomDies;
    bool tickAddsBelow;
  };
  const Case cases[] = {
      {"a dead layer below is erased", true, false},
      {"a layer is added at the bottom", false, true},
  };
  m_World.reset();  // one world at a time
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal journal;
    RecordingWorld world(&journal);
    auto* old = new TrackedLayer(&journal, "old");
    world.AddLayer(old);
    auto* rules = new TickingLayer(&journal, "rules", &world);
    world.AddLayer(rules);
    world.AddLayer(new TrackedLayer(&journal, "hud"));
    if (c.bottomDies) old->MarkDead();
    if (c.tickAddsBelow) rules->m_AddBelow = new TrackedLayer(nullptr, "new");
    journal.lines.clear();

    EXPECT_TRUE(world.Render(world.GetRenderContext(), 0.04f));
    int rulesDrawn = 0;
    int hudDrawn = 0;
    for (const std::string& line : journal.lines) {
      rulesDrawn += line == "render rules";
      hudDrawn += line == "render hud";
    }
    EXPECT_EQ(rulesDrawn, 1);
    EXPECT_EQ(hudDrawn, 1);
    EXPECT_EQ(world.GetTickCount(), 1u);
    EXPECT_EQ(journal.lines.back(), "render hud");
  }
}

TEST_F(WorldTickTest, RunFrameRendersOnceThenTicksTheOwedTime) {
  struct Case {
    const char* what;
    uint32_t elapsed;
    bool renderTicks;  // a layer asks for a tick during the render
    uint32_t consumed;
    std::vector<uint32_t> tickSteps;  // milliseconds of the ticks that ran, in order
    uint32_t renders;
  };
  const Case cases[] = {
      {"under the least step nothing runs", 32, false, 0, {}, 0},
      {"owed time in one tick", 50, false, 50, {50}, 1},
      {"the render's own tick covers it", 50, true, 50, {50}, 1},
      {"steps of at most 133", 300, false, 300, {133, 133, 34}, 1},
      {"the render's tick first, then the rest", 300, true, 300, {133, 133, 34}, 1},
      {"a rest under 33 stays owed", 150, false, 133, {133}, 1},
  };
  m_World.reset();  // one world at a time
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Journal journal;
    TestWorld world(&journal);
    struct LengthRecorder : public CGameObject {
      std::vector<float>* lengths = nullptr;
      void Tick(float seconds) override { lengths->push_back(seconds); }
    };
    std::vector<float> lengths;
    auto* recorder = new LengthRecorder();
    recorder->lengths = &lengths;
    recorder->AddFlags(ObjectFlags::Networked | ObjectFlags::InWorldTable);
    world.NotifyNewObject(recorder, kInvalidObjectId);
    if (c.renderTicks) world.AddLayer(new TickingLayer(&journal, "rules", &world));
    world.AddLayer(new TrackedLayer(&journal, "screen"));
    journal.lines.clear();

    EXPECT_EQ(world.RunFrame(c.elapsed, c.elapsed, 33, 133, 100), c.consumed);
    std::vector<float> expected;
    for (uint32_t ms : c.tickSteps) expected.push_back(static_cast<float>(ms) * 0.001f);
    EXPECT_EQ(lengths, expected);
    uint32_t renders = 0;
    for (const std::string& line : journal.lines) renders += line == "render screen";
    EXPECT_EQ(renders, c.renders);
    EXPECT_FLOAT_EQ(world.GetFrameTime(), static_cast<float>(c.elapsed) * 0.001f);
  }
}

// The rate comes from the counter readings of the last renders; readings that
// did not move, or a machine without a counter, leave it as it was.
TEST_F(WorldTickTest, FrameRateComesFromTheRenderHistory) {
  uint64_t counter = 1000000;
  plat::time::SetCounterSource([&counter] { return counter; }, 1000000);
  struct Step {
    uint64_t advance;    // counter counts before the frame
    uint64_t frequency;  // 0: no counter
    float rate;
  };
  const Step steps[] = {
      {0, 1000000, 0.0f},       // one reading
      {0, 1000000, 0.0f},       // two equal readings
      {25000, 1000000, 80.0f},  // three readings over 25 ms
      {25000, 0, 80.0f},        // no counter: kept
  };
  for (const Step& s : steps) {
    counter += s.advance;
    plat::time::SetCounterSource([&counter] { return counter; }, s.frequency);
    m_World->RunFrame(40, 40, 33, 133, 100);
    EXPECT_FLOAT_EQ(m_World->GetFrameRate(), s.rate);
  }
  plat::time::SetCounterSource({}, 0);
}

}  // namespace
