// The world's layer stack: input capture, blocking, dead and kept layers.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "framework/input/InputMan.h"
#include "framework/input/Win32MouseSampler.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "framework/world/UIActionLayer.h"
#include "framework/session/SessionManager.h"
#include "ui/UIManager.h"

using namespace vntest;

namespace {

class LayerStackTest : public ::testing::Test {
 protected:
  ScopedTempDir m_Dir;
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);

  // Bottom first.
  std::vector<TrackedLayer*> Stack(std::initializer_list<const char*> names) {
    std::vector<TrackedLayer*> layers;
    for (const char* name : names) {
      auto* layer = new TrackedLayer(&m_Journal, name);
      m_World->AddLayer(layer);
      layers.push_back(layer);
    }
    return layers;
  }

  std::vector<UIInputEvent> Events() { return {Press(5), Release(6), Press(7)}; }
};

TEST_F(LayerStackTest, CaptureHidesEventsFromLowerLayersExceptReleases) {
  struct Case {
    const char* what;
    bool topCaptures;
    bool middleCaptures;
    std::vector<int32_t> top, middle, bottom;
    bool middleCapturedAbove, bottomCapturedAbove;
  };
  const Case cases[] = {
      {"nobody captures", false, false, {5, -6, 7}, {5, -6, 7}, {5, -6, 7}, false, false},
      {"top captures", true, false, {5, -6, 7}, {-6}, {-6}, true, true},
      {"two capture: only the upper marks", true, true, {5, -6, 7}, {-6}, {-6}, true, true},
      {"middle captures", false, true, {5, -6, 7}, {5, -6, 7}, {-6}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto world = std::make_unique<TestWorld>(nullptr);
    auto* bottom = new TrackedLayer(nullptr, "bottom");
    auto* middle = new TrackedLayer(nullptr, "middle");
    auto* top = new TrackedLayer(nullptr, "top");
    world->AddLayer(bottom);
    world->AddLayer(middle);
    world->AddLayer(top);
    top->m_Captures = c.topCaptures;
    middle->m_Captures = c.middleCaptures;
    std::vector<UIInputEvent> events = Events();
    world->TickLayers(events, 0.033f);
    EXPECT_EQ(top->m_Received, c.top);
    EXPECT_EQ(middle->m_Received, c.middle);
    EXPECT_EQ(bottom->m_Received, c.bottom);
    EXPECT_FALSE(top->IsCapturedAbove());
    EXPECT_EQ(middle->IsCapturedAbove(), c.middleCapturedAbove);
    EXPECT_EQ(bottom->IsCapturedAbove(), c.bottomCapturedAbove);
    // Every layer ticked: capture does not block.
    EXPECT_EQ(top->m_Ticks + middle->m_Ticks + bottom->m_Ticks, 3);
    world.reset();
  }
}

TEST_F(LayerStackTest, BlockingStopsTicksBelowButNotEvents) {
  auto layers = Stack({"bottom", "middle", "top"});
  layers[1]->m_Blocks = true;
  std::vector<UIInputEvent> events = Events();
  m_World->TickLayers(events, 0.033f);
  EXPECT_EQ(layers[2]->m_Ticks, 1);
  EXPECT_EQ(layers[1]->m_Ticks, 1);
  EXPECT_EQ(layers[0]->m_Ticks, 0);
  EXPECT_EQ(layers[0]->m_Received, (std::vector<int32_t>{5, -6, 7}));
  // Ticks run from the top down.
  EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"tick top", "tick middle"}));
}

TEST_F(LayerStackTest, DeadLayersLeaveAtTheNextPassAndKeptOnesSurvive) {
  auto layers = Stack({"bottom", "dead", "kept", "disabled"});
  layers[1]->MarkDead();
  layers[2]->MarkDead();
  layers[2]->AddFlags(ObjectFlags::Kept);
  layers[3]->SetEnabled(false);
  LogCapture log;
  std::vector<UIInputEvent> events = Events();
  m_World->TickLayers(events, 0.033f);

  EXPECT_TRUE(m_Journal.Has("delete dead"));
  EXPECT_FALSE(m_Journal.Has("delete kept"));
  EXPECT_FALSE(m_Journal.Has("tick dead"));
  EXPECT_FALSE(m_Journal.Has("tick kept"));
  EXPECT_FALSE(layers[2]->IsDead());
  // The disabled layer stays but gets nothing.
  EXPECT_EQ(layers[3]->m_Ticks, 0);
  EXPECT_TRUE(layers[3]->m_Received.empty());
  ASSERT_EQ(m_World->GetLayers().size(), 2u);
  EXPECT_EQ(m_World->GetLayers()[0], layers[0]);
  EXPECT_EQ(m_World->GetLayers()[1], layers[3]);
  EXPECT_EQ(m_World->GetCurrentLayerIndex(), 0u);
  size_t erased = 0;
  for (size_t at = log.Text().find("Erasing Layer"); at != std::string::npos;
       at = log.Text().find("Erasing Layer", at + 1)) {
    ++erased;
  }
  EXPECT_EQ(erased, 2u);
  delete layers[2];
}

// A layer whose tick closes layers as a level change does (itself among
// them) and ends them at once.
class ClosingLayer : public TrackedLayer {
 public:
  ClosingLayer(Journal* journal, CGameWorld* world) : TrackedLayer(journal, "closing"), m_World(world) {}
  void Tick(float seconds) override {
    TrackedLayer::Tick(seconds);
    if (m_Ticks > 1) return;
    for (CGameActionLayer* layer : m_Closed) layer->MarkDead();
    MarkDead();
    m_World->ReleaseDeadLayers();
  }
  CGameWorld* m_World;
  std::vector<CGameActionLayer*> m_Closed;
};

TEST_F(LayerStackTest, DeadLayersEndedWithinAPassSpareTheTickingOneAndThePassGoesOn) {
  auto lower = Stack({"below", "gone"});
  auto* closing = new ClosingLayer(&m_Journal, m_World.get());
  m_World->AddLayer(closing);
  auto upper = Stack({"top"});
  closing->m_Closed = {lower[1], upper[0]};
  std::vector<UIInputEvent> none;
  m_World->TickLayers(none, 0.033f);
  // The closed layers end in the closing layer's tick; it lives to the end of
  // its tick, and the pass goes on below it once, with what is left.
  EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"tick top", "tick closing", "delete top",
                                                       "delete gone", "tick below"}));
  ASSERT_EQ(m_World->GetLayers().size(), 2u);
  EXPECT_EQ(m_World->GetLayers()[1], closing);
  m_Journal.lines.clear();
  m_World->TickLayers(none, 0.033f);
  EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"delete closing", "tick below"}));
  // Outside a pass every dead layer ends.
  lower[0]->MarkDead();
  m_World->ReleaseDeadLayers();
  EXPECT_TRUE(m_World->GetLayers().empty());
}

TEST_F(LayerStackTest, InsertionsAndLookup) {
  LogCapture log;
  auto* a = new TrackedLayer(&m_Journal, "a");
  auto* b = new TrackedLayer(&m_Journal, "b");
  auto* c = new TrackedLayer(&m_Journal, "c");
  m_World->AddLayer(a);
  m_World->InsertLayerAtBottom(b);
  // Outside a layer pass "below the current one" is the bottom.
  m_World->InsertLayerBelowCurrent(c);
  ASSERT_EQ(m_World->GetLayers().size(), 3u);
  EXPECT_EQ(m_World->GetLayers()[0], c);
  EXPECT_EQ(m_World->GetLayers()[1], b);
  EXPECT_EQ(m_World->GetLayers()[2], a);
  EXPECT_TRUE(log.Contains("Adding Layer"));
  EXPECT_EQ(m_World->FindLayerByName("b"), b);
  EXPECT_EQ(m_World->FindLayerByName("B"), nullptr);
  EXPECT_EQ(m_World->FindLayerByName("zz"), nullptr);
  EXPECT_TRUE(m_World->IsRunning());
  // The current index (0 outside a pass) is not the top: it comes to the top.
  EXPECT_TRUE(m_World->BringCurrentLayerToTop());
  EXPECT_EQ(m_World->GetLayers()[2], c);
  EXPECT_TRUE(log.Contains("Bringing Layer Into Focus"));
}

TEST_F(LayerStackTest, RemoveAllLayersSparesTheMessageManager) {
  auto layers = Stack({"a", "b"});
  CMessageManager* messages = m_World->GetSessionManager()->GetMessageManager();
  ASSERT_NE(messages, nullptr);
  m_World->AddLayer(messages);
  m_World->RemoveAllLayers();
  EXPECT_TRUE(layers[0]->IsDead());
  EXPECT_TRUE(layers[1]->IsDead());
  EXPECT_FALSE(messages->IsDead());
  std::vector<UIInputEvent> none;
  m_World->TickLayers(none, 0.033f);
  ASSERT_EQ(m_World->GetLayers().size(), 1u);
  EXPECT_EQ(m_World->GetLayers()[0], messages);
}

TEST_F(LayerStackTest, WorldDestructionDeletesLayersExceptKeptOnes) {
  auto layers = Stack({"bottom", "kept", "top"});
  layers[1]->AddFlags(ObjectFlags::Kept);
  m_World.reset();
  EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"delete bottom", "delete top"}));
  delete layers[1];
}

TEST_F(LayerStackTest, WorldRendersLayersBottomUp) {
  auto layers = Stack({"bottom", "top"});
  layers[0]->SetEnabled(false);
  auto* dead = new TrackedLayer(&m_Journal, "dead");
  m_World->AddLayer(dead);
  dead->MarkDead();
  EXPECT_FALSE(m_World->Render(m_World->GetRenderContext(), 0.033f));
  EXPECT_EQ(m_Journal.lines, (std::vector<std::string>{"render top"}));
}

// A 2D screen that clears the screen before it draws.
class ClearingScreen : public CUIActionLayer {
 public:
  explicit ClearingScreen(bool clears) { m_ClearFirst = clears ? 1 : 0; }
};

// What a screen drawn over black covers is not drawn at all; the layers above
// it are. Anything that keeps the screen from clearing this frame shows the
// layers below again.
TEST_F(LayerStackTest, AScreenThatClearsFirstHidesTheLayersBelowItFromTheRender) {
  const std::vector<std::string> all{"render level", "render display", "render above"};
  const std::vector<std::string> aboveOnly{"render above"};
  struct Case {
    const char* what;
    bool clears, suspended, paused, disabled, dead;
    std::vector<std::string> rendered;
  } cases[] = {
      {"clears", true, false, false, false, false, aboveOnly},
      {"does not clear", false, false, false, false, false, all},
      {"suspended", true, true, false, false, false, all},
      {"world paused", true, false, true, false, false, all},
      {"disabled", true, false, false, true, false, all},
      {"dead", true, false, false, false, true, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_World.reset();
    m_World = std::make_unique<TestWorld>(&m_Journal);
    m_Journal.lines.clear();
    Stack({"level", "display"});
    auto* screen = new ClearingScreen(c.clears);
    m_World->AddLayer(screen);
    Stack({"above"});
    if (c.suspended) screen->Suspend();
    if (c.disabled) screen->SetEnabled(false);
    if (c.dead) screen->MarkDead();
    m_World->SetPaused(c.paused);
    m_World->Render(m_World->GetRenderContext(), 0.033f);
    m_World->SetPaused(false);
    EXPECT_EQ(m_Journal.lines, c.rendered);
  }
}

// Counts the input and the milliseconds its screen hands it.
class CountingWidget : public CUIElement {
 public:
  void HandleInput(UIInputEvent*) override { ++m_EventCount; }
  void Tick(float milliseconds) override { m_TickedMilliseconds += milliseconds; }
  uint32_t m_EventCount = 0;
  float m_TickedMilliseconds = 0.0f;
};

// A screen lets its first two ticks pass (more while the left button is
// held) before its widgets tick; input reaches them from its first tick on.
TEST_F(LayerStackTest, ScreensIgnoreTheirFirstTicks) {
  auto* screen = new CUIActionLayer();
  m_World->AddLayer(screen);
  ASSERT_NE(screen->GetUIManager(), nullptr);
  CountingWidget* widgets = screen->GetUIManager()->AddElement(std::make_unique<CountingWidget>());

  UIInputEvent early = Press(3);
  screen->HandleInput(early);
  EXPECT_EQ(widgets->m_EventCount, 0u);  // not ticked yet

  // The left button held from the screen before holds the count.
  ASSERT_NE(GetMouseSampler(), nullptr);
  CWin32MouseSampler::HandleMouseMessage(nullptr, plat::window::WM_LBUTTONDOWN, 0, 0);
  for (int i = 0; i < 3; ++i) screen->Tick(0.05f);
  EXPECT_TRUE(screen->HasTicked());
  EXPECT_EQ(screen->GetTicksSeen(), 0);
  CWin32MouseSampler::HandleMouseMessage(nullptr, plat::window::WM_LBUTTONUP, 0, 0);

  screen->Tick(0.05f);
  screen->HandleInput(early);
  EXPECT_EQ(widgets->m_EventCount, 1u);
  screen->Tick(0.05f);
  EXPECT_FLOAT_EQ(widgets->m_TickedMilliseconds, 0.0f);
  EXPECT_EQ(screen->GetTicksSeen(), 2);
  screen->Tick(0.05f);
  EXPECT_NEAR(widgets->m_TickedMilliseconds, 50.0f, 0.01f);

  // Paused worlds and suspended screens do nothing.
  m_World->SetPaused(true);
  screen->Tick(0.05f);
  EXPECT_NEAR(widgets->m_TickedMilliseconds, 50.0f, 0.01f);
  m_World->SetPaused(false);
  screen->Suspend();
  screen->Tick(0.05f);
  screen->HandleInput(early);
  EXPECT_NEAR(widgets->m_TickedMilliseconds, 50.0f, 0.01f);
  EXPECT_EQ(widgets->m_EventCount, 1u);
  screen->Resume();
  screen->Close();
  EXPECT_TRUE(screen->IsDead());
}

}  // namespace
