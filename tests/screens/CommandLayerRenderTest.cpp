// The command layer's drawing over a recording renderer: rings and their
// fades, the drag frame, the pending order's line, and the status bars and
// icons above units and structures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "CommandLayerFixture.h"
#include "RecordingRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "units/UnitAction.h"

namespace {

using namespace vntest;

// An action of a chosen kind, for the alert and rescued icons.
class KindAction : public CUnitAction {
 public:
  explicit KindAction(int32_t kind) : m_Kind(kind) {}
  // The overlay pass picks its alert and rescued icons by this number, so a test can put a unit in
  // any such state without playing out a real action.
  int32_t GetKind() override { return m_Kind; }
  const char* GetName() const override { return "Kind"; }

 private:
  int32_t m_Kind;
};

// Tests set the command layer's fields directly, call Render or a single overlay pass, and read
// back the recorded batches. CommandLayerFixture is a base, so the world, level and command layer
// already exist when this constructor fills in textures and markers.
class CommandLayerRenderTest : public ::testing::Test, public CommandLayerFixture {
 protected:
  CommandLayerRenderTest() : m_Scene(C3DVector(0, 0, 10)) {
    // Each overlay slot gets a texture of its own, so the texture pointer of a recorded batch
    // tells which bar or icon was drawn. The texture numbers in the tests below are these slots.
    for (int i = 0; i < CCommandLayer::kOverlayTextureCount; ++i)
      m_Commands->m_OverlayTextures[i] = &m_Textures[i];
    // Rings and building boxes use separate instances, so a test can read the colour or transform
    // of one without the other overwriting it.
    m_Commands->m_SelectedMarker = Marker();
    m_Commands->m_SelectedBuildingMarker = Marker();
    // The level's camera and the scene's agree: at (0, 0, 10) looking along +x.
    Aim(C3DVector(0, 0, 10), C3DVector(1, 0, 0));
  }

  std::unique_ptr<CMeshInstance> Marker() {
    auto instance = std::make_unique<CMeshInstance>();
    instance->Init(&m_Box, nullptr, nullptr);
    return instance;
  }

  // A unit in front of the camera, on the overlay list.
  CVNUnit* Overlaid(uint32_t typeIndex, uint32_t id, const C3DVector& at = C3DVector(40, 0, 0)) {
    CVNUnit* unit = AddUnit(typeIndex, at, id);
    // Replaces the whole list, so units left in the world by earlier rounds of a loop are not
    // drawn again.
    m_Commands->m_OverlayObjects.assign(1, id);
    return unit;
  }

  void Render() {
    // Clears the recorder first, so that the batches afterwards come from this one call.
    m_Scene.rasterizer.Reset();
    m_Commands->Render(m_Scene.context);
  }

  // The batches drawn with a texture, in order.
  std::vector<const CRecordingRasterizer::Batch*> Drawn(int texture) const {
    // The result points into the recorder's own list: use it before anything more is drawn or the
    // recorder is reset.
    std::vector<const CRecordingRasterizer::Batch*> out;
    for (const auto& batch : m_Scene.rasterizer.m_Batches)
      if (batch.texture == &m_Textures[texture]) out.push_back(&batch);
    return out;
  }

  // Where the overlays of an object stand on the screen.
  void Anchor(CVNBaseObject& object, float lift, float& sx, float& sy) {
    // The lift is in world units and is added before projecting. It must match the pass under
    // test: 0 for the bars, 0.2 for cargo icons and 1 for the state icons.
    C3DVector point = object.GetWorldTransform().position;
    point.z += object.GetOverlayHeight() + lift;
    ASSERT_TRUE(ProjectToScreen(m_Scene.context, point, sx, sy));
  }

  CTexture m_Textures[CCommandLayer::kOverlayTextureCount];
  CRecordingScene m_Scene;
};

TEST_F(CommandLayerRenderTest, RingsTakeTheGroupColourNoGroupWhiteHighGroupsShareTheLast) {
  // Group -1 stands for no group. Groups 9 and 10 expect the same colour, which pins the clamp to
  // the last entry for high numbers.
  struct Case {
    int32_t group;
    float r, g, b;
  } cases[] = {
      {-1, 1, 1, 1}, {0, 0, 1, 1}, {3, 1, 0, 0}, {9, 0, 128.0f / 255, 0}, {10, 0, 128.0f / 255, 0},
  };
  uint32_t id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    CVNUnit* unit = Overlaid(kCrew, ++id);
    unit->SetGroupNumber(c.group);
    unit->SetSelected(true);
    // One second is more than the half-second ramp, so the ring has reached full alpha.
    unit->Tick(1.0f);
    Render();
    const float* colour = m_Commands->m_SelectedMarker->GetColor();
    EXPECT_FLOAT_EQ(colour[0], c.r);
    EXPECT_FLOAT_EQ(colour[1], c.g);
    EXPECT_FLOAT_EQ(colour[2], c.b);
    EXPECT_FLOAT_EQ(colour[3], 1.0f);
    ASSERT_EQ(m_Commands->m_DrawObjects.size(), 1u);
    EXPECT_EQ(m_Commands->m_DrawObjects[0], unit);
  }
}

TEST_F(CommandLayerRenderTest, MarkersFadeOutOverHalfASecondAndSnapWhileTheGameIsHalted) {
  CVNUnit* unit = Overlaid(kCrew, 7);
  unit->SetSelected(true);
  unit->SetSelected(false);
  // Halfway through the half-second fade the ring's alpha is 0.5, while the fade kept for the
  // overlays is its square, 0.25.
  unit->Tick(0.25f);
  ASSERT_FLOAT_EQ(unit->GetSelectionTime(), 0.25f);
  Render();
  EXPECT_FLOAT_EQ(m_Commands->m_SelectedMarker->GetColor()[3], 0.5f);
  ASSERT_EQ(m_Commands->m_DrawFades.size(), 1u);
  EXPECT_FLOAT_EQ(m_Commands->m_DrawFades[0], 0.25f);

  // The second quarter second ends the fade. The unit is still on the overlay list, but it no
  // longer enters the draw lists.
  unit->Tick(0.25f);
  Render();
  EXPECT_TRUE(m_Commands->m_DrawObjects.empty());
  EXPECT_TRUE(m_Commands->m_DrawFades.empty());

  // Halted: a selected unit at once fully shown, an unselected one gone at
  // once, a structure still on its ramp.
  CVNUnit* selected = AddUnit(kCrew, C3DVector(40, 5, 0), 8);
  // Neither unit is ticked after its selection changes, so their ramps have not moved: under the
  // halt the selected flag alone decides between a fade of 1 and no entry.
  selected->SetSelected(true);
  CVNUnit* leaving = AddUnit(kCrew, C3DVector(40, -5, 0), 9);
  leaving->SetSelected(true);
  leaving->SetSelected(false);
  CVNStructure* camp = AddStructure("Camp", C3DVector(50, -2, 0), C3DVector(54, 2, 0), 10);
  camp->SetSelected(true);
  camp->SetSelected(false);
  camp->Tick(0.25f);
  // The draw lists keep this order, so with unit 9 dropped the camp moves up to index 1. Its
  // quarter second of ticking gives 0.5 squared, 0.25.
  m_Commands->m_OverlayObjects = {8, 9, 10};
  GetGameLogic()->SetHalted(true);
  Render();
  ASSERT_EQ(m_Commands->m_DrawObjects.size(), 2u);
  EXPECT_EQ(m_Commands->m_DrawObjects[0], selected);
  EXPECT_FLOAT_EQ(m_Commands->m_DrawFades[0], 1.0f);
  EXPECT_EQ(m_Commands->m_DrawObjects[1], camp);
  EXPECT_FLOAT_EQ(m_Commands->m_DrawFades[1], 0.25f);
}

TEST_F(CommandLayerRenderTest, TheDragFrameIsFourCyanStripsOnlyInModeZeroAndWhenWideEnough) {
  // Picks out the frame's strips as untextured quads in opaque cyan, each given as left, top,
  // right, bottom from two opposite corners. Everything else that Render draws is ignored.
  const auto frames = [&]() {
    std::vector<std::array<float, 4>> strips;
    for (const auto& batch : m_Scene.rasterizer.m_Batches) {
      if (batch.texture != nullptr || batch.vertices.size() != 4 || batch.vertices[0].diffuse != 0xFF00FFFFu)
        continue;
      strips.push_back({batch.vertices[0].x, batch.vertices[0].y, batch.vertices[2].x, batch.vertices[2].y});
    }
    return strips;
  };
  m_Commands->m_PressTime = 0.5f;
  m_Commands->m_PressPoint.Set(40, 10, 0);
  // Both points lie at x = 40 and the camera looks along x, so the frame gets its screen width
  // from y and its height from z. The cases below shrink one of these at a time.
  m_Commands->m_CursorPoint.Set(40, -10, 5);
  Render();
  float ax, ay, bx, by;
  ASSERT_TRUE(ProjectToScreen(m_Scene.context, m_Commands->m_PressPoint, ax, ay));
  ASSERT_TRUE(ProjectToScreen(m_Scene.context, m_Commands->m_CursorPoint, bx, by));
  // The corners are floored to whole pixels, which is what lets the strips be compared exactly
  // further down.
  const float l = std::floor(std::min(ax, bx)), r = std::floor(std::max(ax, bx));
  const float t = std::floor(std::min(ay, by)), b = std::floor(std::max(ay, by));
  // Left, top, right and bottom strips, in drawing order, each 2 pixels thick and overlapping at
  // the corners.
  const std::vector<std::array<float, 4>> expected = {
      {l, t, l + 2, b}, {l, t, r, t + 2}, {r - 2, t, r, b}, {l, b - 2, r, b}};
  EXPECT_EQ(frames(), expected);

  // Each case breaks a single condition and leaves the others met: for instance 10.05 against the
  // press point's 10 is only 0.05 wide. The loop sets all three fields every time, so nothing
  // carries over from the case before.
  struct Case {
    const char* what;
    float pressTime;
    C3DVector cursor;
    int32_t mode;
  } none[] = {
      {"held too briefly", 0.25f, C3DVector(40, -10, 5), kModeNone},
      {"too narrow", 0.5f, C3DVector(40, 10.05f, 5), kModeNone},
      {"too low", 0.5f, C3DVector(40, -10, 0.05f), kModeNone},
      {"another mode", 0.5f, C3DVector(40, -10, 5), kModeMove},
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.what);
    m_Commands->m_PressTime = c.pressTime;
    m_Commands->m_CursorPoint = c.cursor;
    m_Commands->m_CommandMode = c.mode;
    Render();
    EXPECT_TRUE(frames().empty());
  }
}

TEST_F(CommandLayerRenderTest, AnUnanchoredPendingOrderRunsFromTheCursorAlongXClampedInLength) {
  // Without an anchor the line is 1 long before clamping: a minimum of 5 stretches it to 5 and a
  // maximum of 0.5 cuts it to 0.5. Anchored, it spans the press point to the cursor, 40 - 30 = 10.
  struct Case {
    bool anchored;
    float minimum, maximum, length;
  } cases[] = {
      {false, 0, CCommandLayer::kNoMaxOrderLength, 1},
      {false, 5, 50, 5},
      {false, 0, 0.5f, 0.5f},
      {true, 0, CCommandLayer::kNoMaxOrderLength, 10},  // from the press point
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minimum);
    m_Commands->m_CommandMode = kModeSpray;
    m_Commands->m_OrderRadius = 2.0f;
    m_Commands->m_MinOrderLength = c.minimum;
    m_Commands->m_MaxOrderLength = c.maximum;
    m_Commands->m_LineAnchored = c.anchored;
    m_Commands->m_PressPoint.Set(30, 3, 0);
    m_Commands->m_CursorPoint.Set(40, 3, 0);
    m_Commands->m_PressTime = -1.0f;
    Render();
    // The band reaches the order's radius beyond both ends of the line, and
    // with nobody selected every cell is red.
    float low = 1e9f, high = -1e9f;
    size_t cells = 0, red = 0;
    // The band's cells are recognised by textures 6 to 8, and their screen vertices are taken back
    // to world space to measure the band's extent along x.
    for (const auto& batch : m_Scene.rasterizer.m_Batches) {
      if (batch.texture != &m_Textures[6] && batch.texture != &m_Textures[7] && batch.texture != &m_Textures[8])
        continue;
      ++cells;
      // The mask drops the alpha, so a cell counts as red however transparent it is.
      if ((batch.vertices[0].diffuse & 0x00FFFFFFu) == 0x00FF0000u) ++red;
      for (const CTLVertex& v : batch.vertices) {
        const C3DVector world = UnprojectToWorld(m_Scene.context, v);
        low = std::min(low, world.x), high = std::max(high, world.x);
      }
    }
    ASSERT_GT(cells, 0u);
    EXPECT_EQ(red, cells);
    // The radius of 2 at both ends adds 4: a line of length 5 gives a band 9 long.
    EXPECT_NEAR(high - low, c.length + 4.0f, 0.05f);
    EXPECT_NEAR(high + 4.0f, c.anchored ? 42.0f : 40.0f + c.length + 2.0f, 0.05f);
  }
}

TEST_F(CommandLayerRenderTest, OnlySelectedStructuresGetAFlatFullyOpaqueBox) {
  CVNStructure* camp = AddStructure("Camp", C3DVector(50, -2, 0), C3DVector(54, 2, 0), 20);
  CVNUnit* crew = AddUnit(kCrew, C3DVector(40, 0, 0), 21);
  m_Commands->SelectObject(camp->GetId());
  // The crew is selected after the camp. There is one building marker and it keeps its last
  // placement, so a box put round the crew as well could leave it at x = 40 instead of 52.
  m_Commands->SelectObject(crew->GetId());
  // An odd opacity beforehand proves that Render sets the value itself.
  m_Commands->m_SelectedBuildingMarker->SetOpacityRecursive(0.1f, true);
  // With the overlay list empty the box can come only from the selection.
  m_Commands->m_OverlayObjects.clear();
  Render();
  const COrientation& box = m_Commands->m_SelectedBuildingMarker->GetLocalTransform();
  EXPECT_FLOAT_EQ(box.position.x, 52.0f);
  EXPECT_FLOAT_EQ(box.position.z, 0.2f);
  // The scale follows the mesh and not the bounds that AddStructure sets, which are 4 wide and
  // would give 2.
  EXPECT_FLOAT_EQ(box.rows[0].x, 1.0f);  // the box mesh is 2 wide: half extent 1
  // A zero third row squashes the box's height to nothing, leaving a flat sheet.
  EXPECT_FLOAT_EQ(box.rows[2].Length(), 0.0f);
  EXPECT_FLOAT_EQ(m_Commands->m_SelectedBuildingMarker->GetColor()[3], 255.0f);
}

TEST_F(CommandLayerRenderTest, BarsShowHealthAndWaterCroppedAndFadedWithTheSquaredFade) {
  CVNUnit* truck = Overlaid(kPumpTruck, 30);
  ASSERT_TRUE(truck->UsesWater());
  truck->SetSelected(true);
  truck->Tick(1.0f);
  truck->SetEnergy(0.5f);
  truck->SetWater(truck->Type().MaxSecondsOfWaterAvailable * 0.25f);
  // Fills the draw lists that RenderOverlays reads. The fade is overwritten only afterwards, since
  // Render would compute it anew.
  Render();
  m_Commands->m_DrawFades[0] = 0.6f;
  m_Scene.rasterizer.Reset();
  m_Commands->RenderOverlays(m_Scene.context);
  float sx, sy;
  Anchor(*truck, 0.0f, sx, sy);
  // Bars are 60 pixels wide, from sx - 30 to sx + 30. Energy of 0.5 ends the health fill at sx,
  // and a quarter of the water ends its fill at sx - 30 + 15. The right edge and u shrink
  // together, so the texture is cropped and not squeezed. The water bar lies 2 pixels below the
  // health bar.
  struct Bar {
    int texture;
    float right, u, lower, upper;
  } bars[] = {
      {0, sx, 0.5f, sy + 4, sy - 4},
      {1, sx + 30, 1.0f, sy + 4, sy - 4},
      {4, sx - 30 + 15, 0.25f, sy + 14, sy + 6},
      {5, sx + 30, 1.0f, sy + 14, sy + 6},
  };
  for (const Bar& bar : bars) {
    SCOPED_TRACE(bar.texture);
    const auto drawn = Drawn(bar.texture);
    ASSERT_EQ(drawn.size(), 1u);
    const auto& v = drawn[0]->vertices;
    ASSERT_EQ(v.size(), 4u);
    EXPECT_NEAR(v[0].x, sx - 30, 1e-3);
    EXPECT_NEAR(v[1].x, bar.right, 1e-3);
    EXPECT_NEAR(v[0].y, bar.lower, 1e-3);
    EXPECT_NEAR(v[2].y, bar.upper, 1e-3);
    EXPECT_FLOAT_EQ(v[0].u0, 0.0f);
    EXPECT_FLOAT_EQ(v[1].u0, bar.u);
    EXPECT_FLOAT_EQ(v[0].v0, 0.0f);
    EXPECT_FLOAT_EQ(v[2].v0, 1.0f);
    EXPECT_EQ(v[0].diffuse >> 24, 153u);  // int(0.6 x 255)
  }
}

TEST_F(CommandLayerRenderTest, AStructureBeingBuiltShowsOnlyItsConstructionBarSelectedOrNot) {
  CVNStructure* camp = AddStructure("Camp", C3DVector(30, -2, 0), C3DVector(34, 2, 0), 40);
  camp->SetRemainingBuildTime(5.0f);
  m_Commands->m_OverlayObjects = {40};
  Render();
  // Render only prepares the lists; the bars come from this separate call. The recorder is not
  // reset in between, so a count of one also shows that Render drew no bar itself.
  m_Commands->RenderOverlays(m_Scene.context);
  EXPECT_EQ(Drawn(2).size(), 1u);
  EXPECT_EQ(Drawn(3).size(), 1u);
  EXPECT_TRUE(Drawn(0).empty());

  camp->SetSelected(true);
  camp->Tick(1.0f);
  // Set again after the tick, so that the structure is under construction with the same time left
  // as in the first half.
  camp->SetRemainingBuildTime(5.0f);
  Render();
  // The camp is now in the draw list, so the missing health bar is due to the construction and not
  // to a lack of selection.
  ASSERT_EQ(m_Commands->m_DrawObjects.size(), 1u);
  m_Commands->RenderOverlays(m_Scene.context);
  EXPECT_EQ(Drawn(2).size(), 1u);
  EXPECT_TRUE(Drawn(0).empty());
  EXPECT_TRUE(Drawn(1).empty());
}

TEST_F(CommandLayerRenderTest, CargoIconsFillRowsOfFourOrShowOneSummary) {
  Type(kHelicopter).CarryCapacity = 6;
  Type(kCrew).CargoClass = 1;
  CVNUnit* carrier = Overlaid(kHelicopter, 50);
  CVNUnit* rider = AddUnit(kCrew, C3DVector(60, 0, 0), 51);
  // This one crew fills two of the six places, hence two full icons below.
  carrier->LoadCargo(rider->GetId());
  m_Commands->m_OverlayObjects = {50};
  carrier->SetSelected(true);
  carrier->Tick(1.0f);
  Render();
  m_Scene.rasterizer.Reset();
  // Calling the cargo pass alone keeps bars and state icons out of the recording, so the batches
  // can be counted exactly.
  m_Commands->RenderOverlayPass3(m_Scene.context, m_Commands->m_DrawObjects, m_Commands->m_DrawFades);
  float sx, sy;
  Anchor(*carrier, 0.2f, sx, sy);
  // Two full, then four empty; the fifth starts a second row 9 px lower.
  const float xs[6] = {-18, -8, 2, 12, -18, -8};
  const float ys[6] = {-19, -19, -19, -19, -10, -10};
  // A reference to the recorder's list, so it shows the new batches after each later reset and
  // draw.
  const auto& batches = m_Scene.rasterizer.m_Batches;
  ASSERT_EQ(batches.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(batches[i].texture, &m_Textures[i < 2 ? 10 : 9]);
    EXPECT_NEAR(batches[i].vertices[0].x, sx + xs[i], 1e-3);
    EXPECT_NEAR(batches[i].vertices[0].y, sy + ys[i], 1e-3);
    EXPECT_NEAR(batches[i].vertices[2].y, sy + ys[i] - 8, 1e-3);
  }

  // The second case goes back to capacity 6, which drew six icons above, so the reservation alone
  // causes the summary. It comes last because the carrier keeps the reservation.
  struct Case {
    const char* what;
    int32_t capacity;
    bool reserve;
  } summary[] = {{"capacity 10", 10, false}, {"a reservation", 6, true}};
  for (const Case& c : summary) {
    SCOPED_TRACE(c.what);
    Type(kHelicopter).CarryCapacity = c.capacity;
    if (c.reserve) {
      CVNUnit* waiting = AddUnit(kCrew, C3DVector(60, 5, 0), 52);
      ASSERT_TRUE(carrier->Reserve(waiting->GetId()));
    }
    m_Scene.rasterizer.Reset();
    m_Commands->RenderOverlayPass3(m_Scene.context, m_Commands->m_DrawObjects, m_Commands->m_DrawFades);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, &m_Textures[9]);
    EXPECT_NEAR(batches[0].vertices[0].x, sx - 5, 1e-3);
    EXPECT_NEAR(batches[0].vertices[0].y, sy - 19, 1e-3);
  }
}

TEST_F(CommandLayerRenderTest, IconsSayRescuedAlertOrNeedRestInThatOrder) {
  // Health of 0.09 alone calls for the rest icon and 0.5 does not. The low health in the first,
  // third and fourth cases therefore shows that the rescued and alert icons win over rest, and the
  // second that a picked-up crew gets no rescued icon.
  struct Case {
    const char* what;
    uint32_t type;
    int32_t kind;
    float health;
    int texture;  // -1: none
  } cases[] = {
      {"civilian picked up", kCivilian, kActionCargoPickup, 0.09f, 15},
      {"crew picked up", kCrew, kActionCargoPickup, 0.5f, -1},
      {"stranded", kCrew, kActionStranded, 0.09f, 13},
      {"in danger", kCrew, kActionDanger, 0.09f, 13},
      {"worn out", kCrew, kActionCargoPickup, 0.09f, 14},
      {"well", kCrew, kActionCargoPickup, 0.5f, -1},
  };
  // The rescued icon asks for the type named exactly so (the constants own
  // and free their names: the original goes back at the end).
  // The guard holds the packed record, not a reference to its misaligned field.
  auto* civilian = &Type(kCivilian);
  // A failed ASSERT returns from the test at once. Restoring the name in a destructor covers that
  // way out too, so the constants never free the local array below.
  struct NameGuard {
    decltype(civilian) type;
    char* const own;
    ~NameGuard() { type->Name = own; }
  } guard{civilian, civilian->Name};
  char civilianName[] = "Civilian";
  Type(kCivilian).Name = civilianName;
  uint32_t id = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CVNUnit* unit = Overlaid(c.type, ++id);
    unit->SetActionScript(std::make_unique<KindAction>(c.kind), false);
    unit->SetEnergy(c.health);
    m_Scene.rasterizer.Reset();
    // Both draw lists are empty and no unit is selected: these icons are taken from the overlay
    // list, whatever the selection.
    m_Commands->RenderOverlayPass4(m_Scene.context, {}, {});
    const auto& batches = m_Scene.rasterizer.m_Batches;
    if (c.texture < 0) {
      EXPECT_TRUE(batches.empty());
      continue;
    }
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].texture, &m_Textures[c.texture]);
    float sx, sy;
    Anchor(*unit, 1.0f, sx, sy);
    EXPECT_NEAR(batches[0].vertices[0].x, sx - 20, 1e-3);
    // The rest icon, texture 14, hangs 20 pixels lower than the others.
    EXPECT_NEAR(batches[0].vertices[0].y, c.texture == 14 ? sy + 20 : sy, 1e-3);
    unit->MarkDead();
  }
}

TEST_F(CommandLayerRenderTest, AnObjectBehindTheCameraDrawsNoBarsOrIcons) {
  // The camera stands at x = 0 and looks along +x, so x = -40 is behind it. Selection, low energy
  // and the danger action would otherwise call for both bars and an icon.
  CVNUnit* unit = Overlaid(kPumpTruck, 70, C3DVector(-40, 0, 0));
  unit->SetSelected(true);
  unit->Tick(1.0f);
  unit->SetEnergy(0.05f);
  unit->SetActionScript(std::make_unique<KindAction>(kActionDanger), false);
  Render();
  // Being in the draw list rules out the trivial reason for an empty recording: the overlays are
  // dropped because of where the unit stands.
  ASSERT_EQ(m_Commands->m_DrawObjects.size(), 1u);
  m_Scene.rasterizer.Reset();
  m_Commands->RenderOverlays(m_Scene.context);
  EXPECT_TRUE(m_Scene.rasterizer.m_Batches.empty());
}

TEST_F(CommandLayerRenderTest, TheSceneRefillsTheOverlayListWithWhatItDrawsButNotCarriedUnits) {
  Type(kHelicopter).CarryCapacity = 6;
  CVNUnit* carrier = AddUnit(kHelicopter, C3DVector(40, 0, 0), 80);
  CVNUnit* rider = AddUnit(kCrew, C3DVector(40, 4, 0), 81);
  CVNStructure* camp = AddStructure("Camp", C3DVector(50, -2, 0), C3DVector(54, 2, 0), 82);
  carrier->LoadCargo(rider->GetId());
  ASSERT_NE(rider->GetContainerId(), kNoObjectId);
  m_Commands->ClearOverlayObjects();
  EXPECT_TRUE(m_Commands->m_OverlayObjects.empty());
  // Drawing a body's shadow is what enters it in the overlay list, in call order. The rider is
  // drawn too, but being inside the carrier it adds no entry, which leaves 80 and 82.
  for (CBody* body : std::initializer_list<CBody*>{carrier, rider, camp}) body->RenderShadow(&m_Scene.context);
  EXPECT_EQ(m_Commands->m_OverlayObjects, (std::vector<uint32_t>{80, 82}));
}

}  // namespace
