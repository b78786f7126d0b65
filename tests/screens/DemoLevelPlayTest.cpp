// The demo level played with the mouse and the keyboard: the null display
// of 800 x 600 gives the screen that picking measures, as a window would;
// synthetic button, motion and key events go through the platform layer into
// the input samplers, and the world's real ticks hand them to the command
// layer. Crews dig a line the fire stops at, a camp goes up beside the
// Command Center, a pump truck puts out a spot fire, and a crew is bought,
// picked and ordered through the display's buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "TestSupport.h"
#include "core/materials/MaterialType.h"
#include "core/settings/GameSettings.h"
#include "core/settings/SettingsData.h"
#include "fire/FireMatrix.h"
#include "fire/FireNode.h"
#include "fire/FuelMatrix.h"
#include "framework/attach/AttachParticleSystem.h"
#include "framework/camera/ObserverCam.h"
#include "framework/input/Win32MouseSampler.h"
#include "platform/gfx/Backends.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/ContactParticles.h"
#include "render/effects/particles/ParticleModule.h"
#include "render/effects/particles/ParticleModuleKinds.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/PatchNode.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIButtonGroup.h"
#include "ui/UIListBox.h"
#include "units/AirDropAction.h"
#include "units/StructureConstDef.h"
#include "units/UnitAction.h"
#include "units/UnitConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

using namespace vntest;
namespace vk = plat::input;

namespace {

// The demo clearing's middle, where the valley floor is flat and bare, and
// the meadow west of it where grass grows.
const C3DVector kClearing(680.0f, 544.0f, 0.0f);
const C3DVector kMeadow(565.0f, 521.0f, 0.0f);
// Game.ini's unit types.
constexpr uint32_t kCrewType = 0;
constexpr uint32_t kBulldozerType = 4;
constexpr uint32_t kPumpTruckType = 6;
constexpr uint32_t kChinookType = 7;
constexpr uint32_t kHelicopterType = 9;
// The Structures list: what the interface's camp button places.
constexpr uint32_t kCommandCenterType = 0;
constexpr uint32_t kRemoteCampType = 3;
constexpr float kTick = 0.1f;

class DemoLevelPlay : public ::testing::Test {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedPlayerInterface> m_PlayerInterface;
  DemoLevelPlay() {
    std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                          std::filesystem::copy_options::recursive);
    vk::ResetKeyboard();
    vk::ResetMouse();
    // What the window procedure does with the mouse's messages.
    vk::SetMouseMessageSink([](const vk::MouseMessage& message) {
      CWin32MouseSampler::HandleMouseMessage(nullptr, message.message, message.wParam, message.lParam);
    });
    SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
    m_PlayerInterface.emplace();
    m_Settings.SetDefaultBindings();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, &m_Settings);
  }
  ~DemoLevelPlay() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    m_PlayerInterface.reset();
    vk::ResetMouse();
    vk::ResetKeyboard();
  }

  // The display the game opens, in its null form: a screen of 800 x 600.
  void Open() {
    ASSERT_TRUE(OpenDisplay(*m_World, 800, 600));
    ASSERT_EQ(m_World->GetScreenWidth(), 800);
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = GetVarnholtLevel();
    ASSERT_NE(m_Level, nullptr);
    m_Commands = dynamic_cast<CCommandLayer*>(m_Level->GetCommandLayer());
    ASSERT_NE(m_Commands, nullptr);
    ASSERT_TRUE(m_Level->HasLiveGameLogic());
    ASSERT_NE(m_Level->GetFire(), nullptr);
    Tick(2);
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) m_World->Tick(kTick);
  }

  // Where the live particles of a system are.
  static std::vector<C3DVector> Particles(CParticleSystem* system) {
    std::vector<C3DVector> out;
    for (int32_t index = system->GetLiveHead(); index != -1;) {
      const auto head = LoadBlock<ParticleStateRecord>(system->GetRecord(index));
      out.emplace_back(head.position[0], head.position[1], head.position[2]);
      index = head.next;
    }
    return out;
  }

  // The physical material of the ground under a point.
  std::string MaterialUnder(const C3DVector& p) {
    CRenderablePatchGrid* grid = m_Level->GetPatchGrid();
    const float xy[2] = {p.x, p.y};
    const auto* patch = dynamic_cast<const CRenderablePatchSquare*>(grid->GetRoot()->FindPatchAt(xy, false, 0));
    if (patch == nullptr || patch->GetGroundType() < 0) return "";
    const char* name = GetMaterialTypeName(uint32_t(grid->GetGroundTypes()[size_t(patch->GetGroundType())]->materialType));
    return name != nullptr ? name : "";
  }

  // The particles alive in the unit's attached systems at the first of the
  // next `ticks` ticks that shows any (0 when none does or the unit goes).
  // Every attached system of the unit must be of the kind named.
  uint32_t DropsInTheAir(CVNUnit* unit, const char* kind, int ticks) {
    const ObjectId id = unit->GetId();
    for (int i = 0; i < ticks; ++i) {
      Tick();
      if (m_World->FindObject(id) == nullptr) return 0;
      uint32_t live = 0;
      for (CAttachObject* object : unit->GetAttachObjects()) {
        auto* effect = dynamic_cast<CAttachParticleSystem*>(object);
        if (effect == nullptr) continue;
        EXPECT_NE(effect->GetFileName().find(kind), std::string::npos) << effect->GetFileName();
        if (effect->GetSystem() != nullptr) live += effect->GetSystem()->GetLiveCount();
      }
      if (live > 0) return live;
    }
    return 0;
  }

  // The level's observer camera, set to look down on a point from the
  // south; nothing moves it while the world ticks. The mouse rests in the
  // screen's middle.
  void LookAt(const C3DVector& target) {
    m_Level->SetCameraIndex(0);
    ASSERT_NE(dynamic_cast<CObserverCam*>(m_Level->GetCurrentCameraObject()), nullptr);
    COrientation& o = m_Level->GetCurrentCamera()->m_Orientation;
    const C3DVector focus = Ground(target);
    AimDownAt(o, focus);
    vk::MouseMotionEvent(400, 300);
    int x = 0, y = 0;
    ScreenPoint(focus, x, y);
    EXPECT_NEAR(x, 400, 2);
    EXPECT_NEAR(y, 300, 2);
  }

  C3DVector Ground(const C3DVector& p) {
    C3DVector out = p;
    if (CRenderablePatchGrid* grid = m_Level->GetPatchGrid())
      grid->GetRoot()->GetGroundPointXY(out, p.x, p.y, -1);
    return out;
  }

  // Where the current camera shows a world point, in client pixels.
  void ScreenPoint(const C3DVector& point, int& x, int& y) {
    CRenderContext* context = m_World->GetRenderContext();
    const CCamera& camera = *m_Level->GetCurrentCamera();
    context->SetCamera(camera, nullptr);
    const C3DVector view = camera.m_Orientation.InverseTransformPoint(point);
    ViewVertex vertex;
    context->ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
    x = int(std::lround(vertex.sx));
    y = int(std::lround(vertex.sy));
    EXPECT_TRUE(x > 2 && x < 798 && y > 2 && y < 598) << "off the screen: " << x << ", " << y;
  }

  void MoveTo(const C3DVector& point) {
    int x = 0, y = 0;
    ScreenPoint(Ground(point), x, y);
    vk::MouseMotionEvent(x, y);
    Tick();
  }

  // A press and a release over a ground point, a tick after each as frames
  // would run them.
  void Click(const C3DVector& point, int button = vk::kMouseLeft) {
    int x = 0, y = 0;
    ScreenPoint(Ground(point), x, y);
    vk::MouseMotionEvent(x, y);
    vk::MouseButtonEvent(button, true, x, y);
    Tick();
    vk::MouseButtonEvent(button, false, x, y);
    Tick();
  }

  // The left button held from one ground point to another for a second.
  void Drag(const C3DVector& from, const C3DVector& to) {
    int ax = 0, ay = 0, bx = 0, by = 0;
    ScreenPoint(Ground(from), ax, ay);
    ScreenPoint(Ground(to), bx, by);
    vk::MouseMotionEvent(ax, ay);
    vk::MouseButtonEvent(vk::kMouseLeft, true, ax, ay);
    Tick();
    for (int i = 1; i <= 10; ++i) {
      vk::MouseMotionEvent(ax + (bx - ax) * i / 10, ay + (by - ay) * i / 10);
      Tick();
    }
    vk::MouseButtonEvent(vk::kMouseLeft, false, bx, by);
    Tick();
  }

  void Key(uint8_t vk) {
    vk::KeyEvent(vk, true, false);
    Tick();
    vk::KeyEvent(vk, false, false);
    Tick();
  }

  CVNUnit* AddUnit(uint32_t type, const C3DVector& at) {
    auto unit = std::make_unique<CVNUnit>();
    COrientation o;
    o.SetIdentity();
    o.position = Ground(at);
    unit->Init(o, GetUnitType(*m_World->GetConstants(), type));
    CVNUnit* raw = unit.get();
    m_World->NotifyNewObject(unit.release(), kNoObjectId);
    return raw;
  }

  // The Command Center as a scenario stands it: finished at once.
  CVNStructure* AddCommandCenter(const C3DVector& at) {
    COrientation o;
    o.SetIdentity();
    o.position = at;
    const StructureConstants* type = GetStructureType(*m_World->GetConstants(), kCommandCenterType);
    const int32_t index = m_Level->GetStructureTypeIndex(type);
    CVNStructure* centre = NewStructure();
    centre->InitFromType(o, type, m_Level->GetFootprints()[size_t(index)], true);
    m_World->NotifyNewObject(centre, kNoObjectId);
    centre->Place(nullptr, -1);
    centre->SetRemainingBuildTime(0.0f);
    m_Level->GetGameLogic()->FindCommandCenter();
    return centre;
  }

  // Fire nodes on the ground whose fuel burnt, in a box of the plane.
  int Burnt(float x0, float y0, float x1, float y1) {
    std::vector<FireNode*> nodes;
    m_Level->GetFire()->GetNodesInBox(CBox(C3DVector(x0, y0, -1000.0f), C3DVector(x1, y1, 1000.0f)), nodes,
                                      false, true, false);
    int burnt = 0;
    for (const FireNode* node : nodes) {
      if (node->m_RemainingFuel + m_Level->GetFire()->GetNodeCold(node)->m_ClearedFuel <
          m_Level->GetFire()->GetNodeCold(node)->m_InitialFuel)
        ++burnt;
    }
    return burnt;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  CGameSettings m_Settings;
  std::unique_ptr<CVarnholtWorld> m_World;
  CVarnholtLevel* m_Level = nullptr;
  CCommandLayer* m_Commands = nullptr;
};

TEST_F(DemoLevelPlay, APumpTruckPicksAndSpraysASpotFireOut) {
  Open();
  const C3DVector spot = kMeadow;
  CVNUnit* truck = AddUnit(kPumpTruckType, spot + C3DVector(-12.0f, -6.0f, 0.0f));
  LookAt(spot);
  Tick();
  m_Level->GetFire()->IgniteRadius(Ground(spot), 2.0f, -1.0f, false);
  Tick(5);
  ASSERT_GT(m_Level->GetFire()->GetActiveCount(), 0u);

  // A click on the truck selects it; a right click on the fire sprays it.
  Click(truck->GetPosition());
  ASSERT_EQ(m_Commands->GetSelection().count(truck->GetId()), 1u);
  Click(spot, vk::kMouseRight);
  EXPECT_EQ(truck->GetActionKind(), kActionExtinguish);
  for (int i = 0; i < 1200 && m_Level->GetFire()->GetActiveCount() > 0; ++i) Tick();
  EXPECT_EQ(m_Level->GetFire()->GetActiveCount(), 0u) << "the spot fire is out";
  EXPECT_LT(Burnt(spot.x - 30, spot.y - 30, spot.x + 30, spot.y + 30), 200);
}

TEST_F(DemoLevelPlay, ACampPlacedBesideTheCommandCenterIsBuilt) {
  Open();
  const C3DVector base = kClearing + C3DVector(-40.0f, 0.0f, 0.0f);
  CVNStructure* centre = AddCommandCenter(base);
  const CBox area = centre->GetFootprint().GetBounds();
  const C3DVector site(area.max.x + 10.0f, base.y, 0.0f);
  CVNUnit* a = AddUnit(kCrewType, base + C3DVector(4.0f, -20.0f, 0.0f));
  CVNUnit* b = AddUnit(kCrewType, base + C3DVector(8.0f, -20.0f, 0.0f));
  LookAt(base + C3DVector(10.0f, -10.0f, 0.0f));
  Tick();

  Drag(a->GetPosition() + C3DVector(-6.0f, -6.0f, 0.0f), b->GetPosition() + C3DVector(6.0f, 6.0f, 0.0f));
  ASSERT_EQ(m_Commands->GetSelection(), (ObjectIdSet{a->GetId(), b->GetId()}));
  // 'B' asks for a structure; the cursor rests on the site, and the
  // interface's camp button starts the placement there.
  Key('B');
  ASSERT_EQ(m_Commands->GetCommandMode(), kModeBuild);
  Click(site);
  m_Commands->SetPlacement(GetStructureType(*m_World->GetConstants(), kRemoteCampType), nullptr, false);
  Tick();
  const size_t before = m_Level->GetStructureList().size();
  Click(site);
  ASSERT_EQ(m_Level->GetStructureList().size(), before + 1) << StatusText;
  CVNStructure* camp = CUnitLevel::GetStructure(m_Level->GetStructureList().back());
  ASSERT_NE(camp, nullptr);
  EXPECT_STREQ(camp->Type().Name, "Remote Camp");
  EXPECT_NEAR((camp->GetFootprint().GetBounds().min.x + camp->GetFootprint().GetBounds().max.x) * 0.5f,
              site.x, 8.0f);
  EXPECT_GT(camp->GetRemainingBuildTime(), 0.0f);
  // The two crews walk over and build it.
  for (int i = 0; i < 3000 && camp->GetRemainingBuildTime() > 0.0f; ++i) Tick();
  EXPECT_LE(camp->GetRemainingBuildTime(), 0.0f);
  Tick();
  EXPECT_TRUE(camp->IsOperational());
}

TEST_F(DemoLevelPlay, CrewsSelectedByADragDigALineTheFireStopsAt) {
  Open();
  // A line from north to south through the meadow; the fire is lit east of
  // it.
  const float lineX = kMeadow.x, midY = kMeadow.y;
  const C3DVector from(lineX, midY - 30.0f, 0.0f), to(lineX, midY + 30.0f, 0.0f);
  CVNUnit* a = AddUnit(kCrewType, C3DVector(lineX + 8.0f, midY - 20.0f, 0.0f));
  CVNUnit* b = AddUnit(kCrewType, C3DVector(lineX + 12.0f, midY - 20.0f, 0.0f));
  LookAt(C3DVector(lineX, midY - 5.0f, 0.0f));
  Tick();

  Drag(a->GetPosition() + C3DVector(-6.0f, -6.0f, 0.0f), b->GetPosition() + C3DVector(6.0f, 6.0f, 0.0f));
  ASSERT_EQ(m_Commands->GetSelection(), (ObjectIdSet{a->GetId(), b->GetId()}));
  Key('D');
  ASSERT_EQ(m_Commands->GetCommandMode(), kModeNarrowLine);
  Click(from);
  Click(to);
  EXPECT_EQ(m_Commands->GetCommandMode(), kModeNone);
  ASSERT_EQ(a->GetActionKind(), kActionBuildLine);
  ASSERT_EQ(b->GetActionKind(), kActionBuildLine);
  for (int i = 0;
       i < 6000 && (a->GetActionKind() == kActionBuildLine || b->GetActionKind() == kActionBuildLine); ++i)
    Tick();
  EXPECT_NE(a->GetActionKind(), kActionBuildLine);
  EXPECT_NE(b->GetActionKind(), kActionBuildLine);

  // A fire east of the line: once it has reached the line, the ground
  // beside the line's middle on the far side stays unburnt.
  m_Level->GetFire()->IgniteRadius(Ground(C3DVector(lineX + 15.0f, midY, 0.0f)), 3.0f, -1.0f, false);
  for (int i = 0; i < 3000 && Burnt(lineX + 1.0f, midY - 5.0f, lineX + 5.0f, midY + 5.0f) == 0; ++i) Tick();
  ASSERT_GT(Burnt(lineX + 1.0f, midY - 5.0f, lineX + 5.0f, midY + 5.0f), 0) << "the fire reached the line";
  // Without the line the fire is across within twenty seconds.
  Tick(300);
  EXPECT_GT(Burnt(lineX + 1.0f, midY - 10.0f, lineX + 8.0f, midY + 10.0f), 20);
  EXPECT_EQ(Burnt(lineX - 8.0f, midY - 10.0f, lineX - 1.0f, midY + 10.0f), 0);
}

// The same level with the game's display over it, built from the shipped
// art sets as the program builds it.
class DemoLevelPurchase : public DemoLevelPlay {
 protected:
  CHUD& H() {
    auto* hud = dynamic_cast<CHUD*>(m_Level->GetHUD());
    EXPECT_NE(hud, nullptr);
    return *hud;
  }
  // A press and a release at a screen point, a tick after each.
  void ClickScreen(int x, int y) {
    vk::MouseMotionEvent(x, y);
    Tick();
    vk::MouseButtonEvent(vk::kMouseLeft, true, x, y);
    Tick();
    vk::MouseButtonEvent(vk::kMouseLeft, false, x, y);
    Tick();
  }
  // A click in the middle of a shown button of the display whose panel sits
  // at (originX, originY).
  void ClickButton(int32_t id, int originX = 0, int originY = 0) {
    auto* button = dynamic_cast<CUIButton*>(H().FindElement(id));
    ASSERT_NE(button, nullptr) << id;
    ASSERT_NE(button->m_State, kUIHidden) << id;
    ASSERT_NE(button->m_Sprite, nullptr) << id;
    button->SetPosition(button->m_X, button->m_Y);
    int32_t rect[4];
    button->m_Sprite->GetRect(rect);
    const int x = (rect[0] + rect[2]) / 2, y = (rect[1] + rect[3]) / 2;
    ASSERT_TRUE(button->HitTest(x, y)) << id;
    ClickScreen(originX + x, originY + y);
  }
};

TEST_F(DemoLevelPurchase, ACrewIsBoughtDeliveredPickedOnTheTrayAndOrderedByACommandButton) {
  Open();
  ASSERT_NE(m_Level->GetHUD(), nullptr);
  const C3DVector base = kClearing + C3DVector(-40.0f, 0.0f, 0.0f);
  AddCommandCenter(base);
  CGameLogic& logic = *m_Level->GetGameLogic();
  const UnitConstants* crew = GetUnitType(*m_World->GetConstants(), kCrewType);
  ASSERT_NE(crew, nullptr);
  logic.SetPool(kCrewType, 2, 2, false);
  logic.AddMoney(1000.0f, 0.0f, 0.0f, true);
  LookAt(base + C3DVector(0.0f, -10.0f, 0.0f));
  Tick(2);

  // The crew row's button, where the display laid it out.
  ASSERT_TRUE(H().m_Ticked) << "the world ticks the display";
  const int32_t row = H().FindTrayRecord(0);
  ASSERT_GE(row, 0);
  const CHUD::UnitButtonRecord& record = H().GetPurchaseRecords()[size_t(row)];
  ASSERT_EQ(record.unitType, int32_t(kCrewType));
  const size_t before = m_Level->GetUnitList().size();
  // The purchase buttons sit in the top panel.
  ClickButton(record.buttonId, H().GetTopPanel()->m_OffsetX, H().GetTopPanel()->m_OffsetY);
  for (int i = 0; i < 20 && m_Level->GetUnitList().size() == before; ++i) Tick();
  ASSERT_EQ(m_Level->GetUnitList().size(), before + 1) << "the crew is delivered";
  EXPECT_FLOAT_EQ(logic.GetMoney(), 1000.0f - crew->ResourceCost);
  EXPECT_EQ(logic.GetAvailableUnitCount(kCrewType), 1u);
  CVNUnit* bought = CUnitLevel::GetUnit(m_Level->GetUnitList().back());
  ASSERT_NE(bought, nullptr);
  EXPECT_EQ(&bought->Type(), crew);

  // The crew walks to its rally point. A drag picks it and a pump truck
  // beside it; the tray then shows both types, and a click on the crews'
  // icon keeps the crew alone.
  for (int i = 0; i < 600 && bought->GetActionKind() != kActionIdle; ++i) Tick();
  CVNUnit* truck = AddUnit(kPumpTruckType, bought->GetPosition() + C3DVector(6.0f, 0.0f, 0.0f));
  LookAt(bought->GetPosition());
  Tick();
  Drag(bought->GetPosition() + C3DVector(-5.0f, -5.0f, 0.0f),
       truck->GetPosition() + C3DVector(5.0f, 5.0f, 0.0f));
  ASSERT_EQ(m_Commands->GetSelection(), (ObjectIdSet{bought->GetId(), truck->GetId()}));
  Tick();
  ClickButton(kHudFirstIcon);
  ASSERT_EQ(m_Commands->GetSelection(), ObjectIdSet{bought->GetId()});

  // The narrow-line button, then the line's two ends on the ground.
  Tick();
  ClickButton(kHudFirstCommand + CHUD::GetCommandButtonRow(kModeNarrowLine, 0));
  ASSERT_EQ(m_Commands->GetCommandMode(), kModeNarrowLine);
  const C3DVector from = base + C3DVector(-10.0f, -20.0f, 0.0f), to = base + C3DVector(10.0f, -20.0f, 0.0f);
  Click(from);
  Click(to);
  EXPECT_EQ(m_Commands->GetCommandMode(), kModeNone);
  EXPECT_EQ(bought->GetActionKind(), kActionBuildLine);
}

}  // namespace

// The pointer resting on a purchase button: after a fifth of a second the
// button's tooltip shows beside the pointer in the display's message box,
// and it goes once the pointer leaves the button.
TEST_F(DemoLevelPurchase, AHoveredButtonsTooltipShowsBesideThePointer) {
  Open();
  ASSERT_NE(m_Level->GetHUD(), nullptr);
  m_Level->GetGameLogic()->SetPool(kCrewType, 2, 2, false);
  Tick(2);
  const int32_t row = H().FindTrayRecord(0);
  ASSERT_GE(row, 0);
  auto* button = dynamic_cast<CUIButton*>(H().FindElement(H().GetPurchaseRecords()[size_t(row)].buttonId));
  ASSERT_NE(button, nullptr);
  ASSERT_FALSE(button->m_TooltipText.empty());
  CUIListBox* box = H().GetCursorMessageBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetNumItems(), 0);
  int32_t rect[4];
  button->m_Sprite->GetRect(rect);
  const int x = H().GetTopPanel()->m_OffsetX + (rect[0] + rect[2]) / 2;
  const int y = H().GetTopPanel()->m_OffsetY + (rect[1] + rect[3]) / 2;
  vk::MouseMotionEvent(x, y);
  Tick(5);
  ASSERT_GT(box->GetNumItems(), 0);
  std::string shown;
  for (int i = 0; i < box->GetNumItems(); ++i) shown += box->GetItem(i);
  EXPECT_NE(shown.find(button->m_TooltipText.substr(0, 4)), std::string::npos) << shown;
  // Its text is not drawn over the button it names.
  const int textTop = box->m_Rect[1] + box->m_MarginY;
  const int textBottom = textTop + box->GetNumItems() * box->GetRowHeight();
  const int buttonTop = H().GetTopPanel()->m_OffsetY + rect[1];
  const int buttonBottom = H().GetTopPanel()->m_OffsetY + rect[3];
  EXPECT_TRUE(textBottom <= buttonTop || textTop >= buttonBottom)
      << "text rows " << textTop << ".." << textBottom << ", button " << buttonTop << ".." << buttonBottom;
  vk::MouseMotionEvent(400, 300);
  Tick(3);
  EXPECT_EQ(box->GetNumItems(), 0);
}

// A scooper ordered to drop over the clearing: while it pours its load over
// the line, the water drops of its belly are in the air; none fall before.
TEST_F(DemoLevelPlay, WaterDropsFallFromAScooperPouringItsLoad) {
  Open();
  const size_t before = m_Level->GetUnitList().size();
  m_Commands->OrderScooperDrop(Ground(kClearing + C3DVector(-20.0f, 0.0f, 0.0f)),
                               Ground(kClearing + C3DVector(20.0f, 0.0f, 0.0f)));
  ASSERT_EQ(m_Level->GetUnitList().size(), before + 1);
  CVNUnit* scooper = CUnitLevel::GetUnit(m_Level->GetUnitList().back());
  ASSERT_NE(scooper, nullptr);
  ASSERT_EQ(scooper->GetActionKind(), kActionAirDrop);
  LookAt(kClearing);
  auto* drop = dynamic_cast<CAirDropAction*>(scooper->GetAction());
  ASSERT_NE(drop, nullptr);
  size_t effects = 0;
  for (CAttachObject* object : scooper->GetAttachObjects())
    effects += dynamic_cast<CAttachParticleSystem*>(object) != nullptr ? 1 : 0;
  ASSERT_EQ(effects, 1u) << "the scooper carries its water drops";
  // On the approach nothing falls; over the line the drops do.
  for (int i = 0; i < 6000 && !drop->IsDropping(); ++i) {
    for (CAttachObject* object : scooper->GetAttachObjects()) {
      if (auto* effect = dynamic_cast<CAttachParticleSystem*>(object); effect && effect->GetSystem()) {
        ASSERT_EQ(effect->GetSystem()->GetLiveCount(), 0u) << "water fell before the line";
      }
    }
    Tick();
  }
  ASSERT_TRUE(drop->IsDropping());
  EXPECT_GT(DropsInTheAir(scooper, "waterdrops", 50), 0u) << "no water drop fell";
}

// Helicopters ordered onto a spot fire pour their buckets over it: the
// helicopter's water, the heavy helicopter's red retardant.
TEST_F(DemoLevelPlay, HelicoptersPuttingOutAFirePourTheirBuckets) {
  Open();
  const struct {
    uint32_t type;
    const char* kind;
  } cases[] = {{kChinookType, "retardant"}, {kHelicopterType, "waterdrops"}};
  const C3DVector spot = kMeadow;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CVNUnit* aircraft = AddUnit(c.type, spot + C3DVector(-30.0f, -10.0f, 0.0f));
    ASSERT_TRUE(aircraft->IsAircraft());
    LookAt(spot);
    Tick();
    m_Level->GetFire()->IgniteRadius(Ground(spot), 3.0f, -1.0f, false);
    Tick(5);
    ASSERT_GT(m_Level->GetFire()->GetActiveCount(), 0u);
    Click(aircraft->GetPosition());
    ASSERT_EQ(m_Commands->GetSelection(), ObjectIdSet{aircraft->GetId()});
    Click(spot, vk::kMouseRight);
    ASSERT_EQ(aircraft->GetActionKind(), kActionExtinguish);
    EXPECT_GT(DropsInTheAir(aircraft, c.kind, 1500), 0u) << "nothing fell from the bucket";
    m_Level->GetFire()->ClearAllFire();
    aircraft->MarkDead();
    Tick(2);
  }
}

// A ground vehicle rolling over dirt raises dust where it goes and nowhere
// else; standing, or rolling over grass, it raises none.
TEST_F(DemoLevelPlay, AVehicleRaisesDustWhereItRollsOnDirt) {
  Open();
  CContactParticles* contacts = m_Level->m_ContactParticles.get();
  ASSERT_NE(contacts, nullptr);
  ASSERT_EQ(contacts->GetNumSystems(), 1u);
  CParticleSystem* dust = contacts->GetSystem(0);
  // Stretches of the demo level's ground, each of one material.
  const struct {
    C3DVector from, to;
    const char* material;
    bool dusty;
  } cases[] = {
      {kClearing + C3DVector(-15.0f, 0.0f, 0.0f), kClearing + C3DVector(15.0f, 0.0f, 0.0f), "DIRT", true},
      {kMeadow + C3DVector(-15.0f, 0.0f, 0.0f), kMeadow + C3DVector(15.0f, 0.0f, 0.0f), "GRASS", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    for (float f = 0.0f; f <= 1.0f; f += 0.1f) ASSERT_EQ(MaterialUnder(c.from + (c.to - c.from) * f), c.material);
    dust->ResetSlots();
    CVNUnit* truck = AddUnit(kPumpTruckType, c.from);
    LookAt(c.from);
    Tick(20);
    EXPECT_EQ(dust->GetLiveCount(), 0u) << "dust from a vehicle at rest";
    Click(truck->GetPosition());
    ASSERT_EQ(m_Commands->GetSelection(), ObjectIdSet{truck->GetId()});
    Click(c.to, vk::kMouseRight);
    ASSERT_EQ(truck->GetActionKind(), kActionMoveTo);
    std::vector<C3DVector> path;
    uint32_t most = 0;
    for (int i = 0; i < 300 && truck->GetActionKind() == kActionMoveTo; ++i) {
      Tick();
      path.push_back(truck->GetPosition());
      most = std::max(most, dust->GetLiveCount());
      // Every puff rose from where the truck has been.
      for (const C3DVector& puff : Particles(dust)) {
        float nearest = 1e9f;
        for (const C3DVector& at : path) {
          const C3DVector d = puff - at;
          nearest = std::min(nearest, std::sqrt(d.x * d.x + d.y * d.y));
        }
        ASSERT_LT(nearest, 8.0f) << "a puff away from the truck's way: " << puff.x << ", " << puff.y;
      }
    }
    EXPECT_NE(truck->GetActionKind(), kActionMoveTo) << "the truck did not arrive";
    if (c.dusty) {
      EXPECT_GT(most, 10u) << "no dust behind the truck";
    } else {
      EXPECT_EQ(most, 0u);
    }
    truck->MarkDead();
    Tick(2);
  }
}

// Sparks thrown by a bulldozer's blade while it digs a line look for what
// lies where they fly, in the level's spatial index: the box around them
// while the camera looks on from close by, an empty box at the origin when
// the camera is far away.
TEST_F(DemoLevelPlay, ABulldozersSparksLookForTheGroundOnlyWhileTheCameraIsNear) {
  Open();
  const C3DVector from = kClearing + C3DVector(-20.0f, 10.0f, 0.0f), to = kClearing + C3DVector(20.0f, 10.0f, 0.0f);
  CVNUnit* dozer = AddUnit(kBulldozerType, from + C3DVector(0.0f, -8.0f, 0.0f));
  LookAt(dozer->GetPosition());
  Tick();
  Click(dozer->GetPosition());
  ASSERT_EQ(m_Commands->GetSelection(), ObjectIdSet{dozer->GetId()});
  Key('D');
  Click(from);
  Click(to);
  ASSERT_EQ(dozer->GetActionKind(), kActionBuildLine);
  CParticleSystem* sparks = nullptr;
  for (int i = 0; i < 1500 && (sparks == nullptr || sparks->GetLiveCount() == 0); ++i) {
    Tick();
    for (CAttachObject* object : dozer->GetAttachObjects())
      if (auto* effect = dynamic_cast<CAttachParticleSystem*>(object);
          effect != nullptr && effect->GetFileName().find("sparks") != std::string::npos)
        sparks = effect->GetSystem();
  }
  ASSERT_NE(sparks, nullptr) << "the blade threw no sparks";
  ASSERT_GT(sparks->GetLiveCount(), 0u);
  const CParticleModule* collision = nullptr;
  for (size_t i = 0; i < sparks->GetNumModules(); ++i)
    if (std::string(sparks->GetModule(i)->GetName()) == "ParticleCollision") collision = sparks->GetModule(i);
  ASSERT_NE(collision, nullptr);

  // Seen from close by, the query spans every spark and finds the ground.
  COrientation& eye = m_Level->GetCurrentCamera()->m_Orientation;
  const C3DVector blade = dozer->GetPosition();
  eye.position = blade + C3DVector(-4.0f, 0.0f, 3.0f);
  eye.LookAt(blade, true);
  CBox box;
  uint32_t mask = 0;
  size_t found = 0;
  int seen = 0;
  for (int i = 0; i < 30; ++i) {
    Tick();
    ASSERT_TRUE(particles::GetCollisionQuery(collision, box, mask, found));
    EXPECT_EQ(mask, 0x100000u) << "terrain only";
    const std::vector<C3DVector> live = Particles(sparks);
    if (live.empty()) continue;
    ++seen;
    for (const C3DVector& p : live) {
      EXPECT_TRUE(p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y &&
                  p.z >= box.min.z && p.z <= box.max.z);
    }
    EXPECT_GT(found, 0u) << "nothing of the ground under the sparks";
  }
  EXPECT_GT(seen, 0);

  // From far above the valley nothing near the camera is visible: the box
  // is empty, at the origin.
  eye.position = blade + C3DVector(-300.0f, 0.0f, 300.0f);
  eye.LookAt(blade, true);
  for (int i = 0; i < 10; ++i) {
    Tick();
    ASSERT_TRUE(particles::GetCollisionQuery(collision, box, mask, found));
    EXPECT_EQ(box.min, C3DVector());
    EXPECT_EQ(box.max, C3DVector());
  }
}
