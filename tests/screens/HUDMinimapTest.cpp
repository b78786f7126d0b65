// The display's minimap on the command layer's small level (a flat 160 m
// square from the origin, path squares of 16 m): the turning quads, the
// projection between the world and either map and back, the overlay alpha,
// the filter buttons, the refresh timing, the markers, the fire layer's
// bands and the burnables layer, and the clicks on the map.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "HUDFixture.h"
#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "fire/FuelMatrix.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "units/MoveToAction.h"

using namespace vntest;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float W = 800.0f;

class HUDMinimapTest : public HUDFixture, public ::testing::Test {
 protected:
  void SetHeading(float heading) {
    H().GetMinimap().m_CameraHeading = heading;
    H().ComputeMapQuads();
  }
  // Ticks the display by the seconds, then draws it once.
  void TickAndDraw(float seconds) {
    H().Tick(seconds);
    H().Render(m_World->GetRenderContext(), nullptr);
  }
  // Runs one map refresh.
  void Refresh() { TickAndDraw(CHUD::kMapRefreshSeconds + 0.01f); }
  static uint32_t Texel(CTexture* texture, int x, int y) {
    uint32_t colour = 0;
    std::memcpy(&colour, texture->GetBitmap()->GetPixelPtr(x, y), 4);
    return colour;
  }
  // A burning node at the point.
  void Burn(const C3DVector& at) {
    CFireMatrix* fire = m_Level->GetFire();
    fire->IgniteRadius(at, 1.0f, -1.0f, false);
    FireNode* node = fire->GetNodeAt(at, 0);
    ASSERT_NE(node, nullptr);
    node->m_Intensity = 0.5f;
    node->m_Heat = 300.0f;
  }
  // The fire layer's texel over a world point (columns along x, rows along
  // y, 2.5 m a texel).
  uint32_t FireAt(float x, float y) {
    return Texel(H().GetFireLayer(), int(x / 2.5f), int(y / 2.5f));
  }
  static void MoveTo(CVNUnit* unit, const C3DVector& at) {
    COrientation o;
    o.SetIdentity();
    o.position = at;
    unit->SetTransform(o);
  }
  static bool IsFlame(uint32_t c) {
    return (c >> 24) == 0xFF && ((c >> 16) & 0xFF) == 0xFF && (c & 0xFF) == 0;
  }
};

TEST_F(HUDMinimapTest, TheScreenAngleOfADirection) {
  const struct {
    C3DVector direction;
    float angle;
  } cases[] = {
      {{1, 1, 0}, 0.0f},           {{1, -1, 0}, kPi / 2},  {{-1, -1, 0}, kPi},
      {{-1, 1, 0}, -kPi / 2},      {{1, 0, 0}, kPi / 4},   {{0, 3, 7}, -kPi / 4},
  };
  for (const auto& c : cases) {
    const float a = H().GetScreenAngle(c.direction, false);
    // Any angle equal modulo a turn will do: the quads use sine and cosine.
    EXPECT_NEAR(std::cos(a), std::cos(c.angle), 1e-5f) << c.direction.x << "," << c.direction.y;
    EXPECT_NEAR(std::sin(a), std::sin(c.angle), 1e-5f) << c.direction.x << "," << c.direction.y;
  }
  // Turned into the camera's frame: a camera looking along +y sees +y ahead.
  Aim(C3DVector(0, 0, 10), C3DVector(0, 1, 0));
  const float ahead = H().GetScreenAngle(C3DVector(0, 1, 0), true);
  EXPECT_NEAR(std::cos(ahead), std::cos(kPi / 4), 1e-5f);
  EXPECT_NEAR(std::sin(ahead), std::sin(kPi / 4), 1e-5f);
}

TEST_F(HUDMinimapTest, TheSmallMapTurnsWithTheHeadingAndTheCompassWithIt) {
  // Heading pi/4 (the camera along +x): an upright square, vertex 3 top
  // right; heading 0 (along (1, 1)): a diamond, vertex 3 at the right.
  SetHeading(kPi / 4);
  const ScreenPolygonVertex* q = H().GetSmallMapQuad();
  const float d = 80.0f * std::sqrt(0.5f);
  const float upright[4][2] = {{W - 140 + d, 110 + d}, {W - 140 - d, 110 + d}, {W - 140 - d, 110 - d},
                               {W - 140 + d, 110 - d}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i].x, upright[i][0], 1e-3f) << i;
    EXPECT_NEAR(q[i].y, upright[i][1], 1e-3f) << i;
  }
  SetHeading(0.0f);
  const float diamond[4][2] = {{W - 140, 190}, {W - 220, 110}, {W - 140, 30}, {W - 60, 110}};
  const float compass[4][2] = {{W - 62, 237}, {W - 105, 194}, {W - 62, 151}, {W - 19, 194}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i].x, diamond[i][0], 1e-3f) << i;
    EXPECT_NEAR(q[i].y, diamond[i][1], 1e-3f) << i;
    EXPECT_NEAR(H().GetCompassQuad()[i].x, compass[i][0], 1e-3f) << i;
    EXPECT_NEAR(H().GetCompassQuad()[i].y, compass[i][1], 1e-3f) << i;
  }
  // The texture follows the path grid's corner squares: (8, 8) at vertex
  // 0, along +y to vertex 1, along +x to vertex 3.
  const float uv[4][2] = {{0.05f, 0.05f}, {0.05f, 0.95f}, {0.95f, 0.95f}, {0.95f, 0.05f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(q[i].tu0, uv[i][0], 1e-5f) << i;
    EXPECT_NEAR(q[i].tv0, uv[i][1], 1e-5f) << i;
    EXPECT_EQ(q[i].colour, 0xFFFFFFFFu) << i;
  }
  // The large map adds a hundredth on its first vertices.
  EXPECT_NEAR(H().GetLargeMapQuad()[0].tu0, 0.06f, 1e-5f);
  EXPECT_NEAR(H().GetLargeMapQuad()[0].tv0, 0.06f, 1e-5f);
  EXPECT_NEAR(H().GetLargeMapQuad()[2].tu0, 0.95f, 1e-5f);
}

TEST_F(HUDMinimapTest, AWorldPointGoesToEitherMapAndComesBack) {
  H().GetMinimap().m_LargeMapShown = 1;
  for (float heading : {0.0f, kPi / 4, 1.0f, -2.5f}) {
    SetHeading(heading);
    // The terrain's corners land on the quad's vertices.
    float x = 0, y = 0;
    H().WorldToMinimap(C3DVector(0, 0, 0), x, y);
    EXPECT_NEAR(x, H().GetSmallMapQuad()[0].x, 1e-3f);
    EXPECT_NEAR(y, H().GetSmallMapQuad()[0].y, 1e-3f);
    H().WorldToMinimap(C3DVector(160, 0, 0), x, y);
    EXPECT_NEAR(x, H().GetSmallMapQuad()[3].x, 1e-3f);
    EXPECT_NEAR(y, H().GetSmallMapQuad()[3].y, 1e-3f);
    H().WorldToMinimap(C3DVector(0, 160, 0), x, y);
    EXPECT_NEAR(x, H().GetSmallMapQuad()[1].x, 1e-3f);
    EXPECT_NEAR(y, H().GetSmallMapQuad()[1].y, 1e-3f);
    for (const C3DVector& p : {C3DVector(20, 30, 5), C3DVector(150, 10, 0), C3DVector(80, 80, 0)}) {
      for (bool large : {false, true}) {
        float sx = 0, sy = 0;
        large ? H().WorldToBigMap(p, sx, sy) : H().WorldToMinimap(p, sx, sy);
        C3DVector back;
        ASSERT_TRUE(H().MinimapToWorld(sx, sy, back)) << heading << " " << p.x << "," << p.y << " " << large;
        EXPECT_NEAR(back.x, p.x, 0.01f);
        EXPECT_NEAR(back.y, p.y, 0.01f);
        EXPECT_EQ(back.z, 0.0f) << "the terrain's lowest height";
      }
    }
  }
  C3DVector out;
  // The small map's box corner is inside the box but off the turned map;
  // off both maps nothing answers.
  EXPECT_FALSE(H().MinimapToWorld(W - 220, 30, out));
  EXPECT_FALSE(H().MinimapToWorld(10, 590, out));
  // The large map answers only while it is shown.
  float sx = 0, sy = 0;
  H().WorldToBigMap(C3DVector(40, 40, 0), sx, sy);
  EXPECT_TRUE(H().MinimapToWorld(sx, sy, out));
  H().GetMinimap().m_LargeMapShown = 0;
  EXPECT_FALSE(H().MinimapToWorld(sx, sy, out));
}

TEST_F(HUDMinimapTest, TheOverlayAlphaTintsBothMapsOnly) {
  H().SetMapOverlayAlpha(128);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(H().GetSmallMapQuad()[i].colour, 0x80FFFFFFu) << i;
    EXPECT_EQ(H().GetLargeMapQuad()[i].colour, 0x80FFFFFFu) << i;
    EXPECT_EQ(H().GetCompassQuad()[i].colour, 0xFFFFFFFFu) << i;
  }
  H().SetMapOverlayAlpha(255);
  EXPECT_EQ(H().GetSmallMapQuad()[2].colour, 0xFFFFFFFFu);
}

TEST_F(HUDMinimapTest, EachFilterFollowsItsLatchedButtonAtTheNextTick) {
  WarmUp();
  const struct {
    int32_t button;
    uint8_t CHUDMinimap::*filter;
    uint8_t latched;
  } cases[] = {
      {50, &CHUDMinimap::m_ShowMarkers, 0},
      {51, &CHUDMinimap::m_ShowFire, 0},
      {52, &CHUDMinimap::m_HideBurnables, 0},  // a latched button 52 shows the burnables
      {53, &CHUDMinimap::m_ShowBaseMap, 0},
  };
  for (const auto& c : cases) {
    CUIElement* button = H().FindElement(c.button);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(H().GetMinimap().*c.filter, 1) << c.button;
    button->m_State = kUIClicked;
    EXPECT_EQ(H().GetMinimap().*c.filter, 1) << c.button << ": nothing before the tick";
    H().Tick(0.033f);
    EXPECT_EQ(H().GetMinimap().*c.filter, c.latched) << c.button;
    EXPECT_EQ(button->m_State, kUIClicked) << c.button << " stays down";
    button->m_State = kUINormal;
    H().Tick(0.033f);
    EXPECT_EQ(H().GetMinimap().*c.filter, 1) << c.button;
  }
}

TEST_F(HUDMinimapTest, NoMapBeforeTheFirstRefreshAndTheRefreshRestartsItsClock) {
  WarmUp();
  TickAndDraw(1.3f);
  EXPECT_EQ(H().GetMinimap().m_MapDrawing, 0);
  TickAndDraw(0.2f);
  EXPECT_EQ(H().GetMinimap().m_MapDrawing, 1);
  EXPECT_EQ(H().GetMinimap().m_MapRefreshTime, 0.0f);
  // A level without a folder keeps no picture of itself.
  EXPECT_TRUE(H().GetMinimapPath().empty());
}

TEST_F(HUDMinimapTest, MarkersFollowTheirUnitsAndThoseOfDeletedObjectsGo) {
  CVNUnit* crew = AddUnit(kCrew, C3DVector(50, 60, 0), 300);
  AddUnit(kCrew, C3DVector(20, 20, 0), 301);
  ASSERT_EQ(H().GetMarkers().size(), 2u);
  EXPECT_EQ(crew->m_AlertFlag, 1);
  MoveTo(crew, C3DVector(70, 90, 0));
  // Deleted without taking its marker away.
  CVNBaseObject* other = CUnitLevel::GetVNObject(301);
  other->m_AlertFlag = 0;
  m_World->RemoveObject(301);
  EXPECT_EQ(H().GetMarkers().size(), 2u);
  H().UpdateMinimapLayers();
  ASSERT_EQ(H().GetMarkers().size(), 1u);
  EXPECT_EQ(H().GetMarkers()[0].id, 300u);
  EXPECT_EQ(H().GetMarkers()[0].x, 70.0f);
  EXPECT_EQ(H().GetMarkers()[0].y, 90.0f);
  // With the markers filter off they stay where they were.
  H().GetMinimap().m_ShowMarkers = 0;
  MoveTo(crew, C3DVector(10, 10, 0));
  H().UpdateMinimapLayers();
  EXPECT_EQ(H().GetMarkers()[0].x, 70.0f);
  H().RemoveAlert(300);
  EXPECT_TRUE(H().GetMarkers().empty());
  EXPECT_EQ(crew->m_AlertFlag, 0);
}

TEST_F(HUDMinimapTest, TheFireLayerFillsWholeThenRefreshesABandOfSixteenRowsAtATime) {
  Burn(C3DVector(40, 100, 0));
  H().UpdateMinimapLayers();
  EXPECT_TRUE(IsFlame(FireAt(40, 100))) << std::hex << FireAt(40, 100);
  EXPECT_EQ(FireAt(100, 40), 0u) << "columns run along x, rows along y";
  EXPECT_EQ(FireAt(10, 10), 0u);
  // A fire in row 56 shows at the fourth band refresh, not before.
  Burn(C3DVector(120, 140, 0));
  for (int band = 0; band < 3; ++band) {
    H().UpdateMinimapLayers();
    EXPECT_EQ(FireAt(120, 140), 0u) << "band " << band;
  }
  H().UpdateMinimapLayers();
  EXPECT_TRUE(IsFlame(FireAt(120, 140)));
  // Burnt-out ground is black; after a restart the layer is empty and the
  // next refresh fills it whole again.
  FireNode* node = m_Level->GetFire()->GetNodeAt(C3DVector(40, 100, 0), 0);
  ASSERT_NE(node, nullptr);
  node->m_Intensity = 0.0f;
  m_Level->GetFire()->GetNodeCold(node)->m_InitialFuel = 1.0f;
  m_Level->GetFire()->GetNodeCold(node)->m_ClearedFuel = 0.0f;
  node->m_RemainingFuel = 0.1f;
  ASSERT_GT(m_Level->GetFire()->GetBurntFractionAt(C3DVector(40, 100, 0), true, false), 0.8f);
  H().Reset();
  EXPECT_EQ(FireAt(120, 140), 0u);
  H().UpdateMinimapLayers();
  EXPECT_EQ(FireAt(40, 100), 0xFF000000u);
  EXPECT_TRUE(IsFlame(FireAt(120, 140)));
  // With the fire filter off the layer is left alone.
  H().GetMinimap().m_ShowFire = 0;
  Burn(C3DVector(10, 10, 0));
  for (int i = 0; i < 4; ++i) H().UpdateMinimapLayers();
  EXPECT_EQ(FireAt(10, 10), 0u);
}

TEST_F(HUDMinimapTest, TheBurnablesLayerIsBuiltOnceWhenFirstShown) {
  CFireMatrix* fire = m_Level->GetFire();
  const FireConstants* k = fire->GetConstants();
  ASSERT_NE(k, nullptr);
  ASSERT_GE(GetNumFuels(*k), 4u);
  ASSERT_EQ(k->NullFuel, 0);
  // Ground fuel 2 over the west half of the level's south strip, canopy fuel
  // 3 over its western quarter.
  CFuelMatrix* fuel = fire->GetFuelMatrix();
  ASSERT_NE(fuel, nullptr);
  const float cell = fuel->GetCellSize();
  for (float y = 0.0f; y < 40.0f; y += cell) {
    for (float x = 0.0f; x < 80.0f; x += cell) {
      const auto column = uint32_t(x / cell), row = uint32_t(y / cell);
      fuel->SetCellAt(column, row, 0, FuelCell{2, 255, 0, 1});
      if (x < 40.0f) fuel->SetCellAt(column, row, 1, FuelCell{3, 255, 5, 20});
    }
  }
  ASSERT_EQ(fire->GetFuelTypeAt(C3DVector(60, 20, 0), 0), 2);
  const uint32_t ground = GetFuelRecord(*k, 2)->FuelColor, canopy = GetFuelRecord(*k, 3)->FuelColor;
  ASSERT_NE(ground, canopy);

  CTexture* layer = H().GetBurnablesLayer();
  H().UpdateMinimapLayers();
  EXPECT_EQ(Texel(layer, 100, 30), 0u) << "hidden: not built";
  H().GetMinimap().m_HideBurnables = 0;
  H().UpdateMinimapLayers();
  // 0.625 m a texel: columns along x, rows along y.
  const struct {
    float x, y;
    uint32_t colour;
  } cases[] = {
      {60, 20, ground},       // ground fuel only
      {20, 20, canopy},       // the canopy's fuel first
      {20, 60, 0xFF000000u},  // bare
      {120, 20, 0xFF000000u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Texel(layer, int(c.x / 0.625f), int(c.y / 0.625f)), c.colour) << c.x << "," << c.y;
  // Built once: a texel written over stays.
  const uint32_t mark = 0x12345678u;
  std::memcpy(layer->GetBitmap()->GetPixelPtr(0, 0), &mark, 4);
  H().UpdateMinimapLayers();
  EXPECT_EQ(Texel(layer, 0, 0), mark);
}

TEST_F(HUDMinimapTest, ARightClickOnTheMapOrdersTheSelectionThere) {
  WarmUp();
  CVNUnit* crew = AddUnit(kCrew, C3DVector(30, 30, 0), 400);
  m_Commands->SelectObject(400);
  SetHeading(0.3f);
  float sx = 0, sy = 0;
  H().WorldToMinimap(C3DVector(100, 120, 0), sx, sy);
  UIInputEvent event;
  event.control = kRawMouseRightDown;
  event.x = sx;
  event.y = sy;
  H().HandleInput(event);
  EXPECT_NE(event.flags & kInputHandled, 0);
  auto* move = dynamic_cast<CMoveToAction*>(crew->GetAction());
  ASSERT_NE(move, nullptr);
  EXPECT_NEAR(move->GetTarget().x, 100.0f, 0.01f);
  EXPECT_NEAR(move->GetTarget().y, 120.0f, 0.01f);
  // Off the map the click is not the map's.
  UIInputEvent away;
  away.control = kRawMouseRightDown;
  away.x = 300;
  away.y = 300;
  H().HandleInput(away);
  EXPECT_EQ(away.flags & kInputHandled, 0);
}

}  // namespace
