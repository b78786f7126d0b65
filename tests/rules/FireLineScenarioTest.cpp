// Two crews dig a fire line across a grass fire's path on the real fire,
// and the finished line becomes a route that vehicles prefer.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <sstream>

#include "TestSupport.h"
#include "core/params/StringParamDef.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/Octree.h"
#include "render/device/bitmap/QWFileReaders.h"
#include "rules/FireActionServices.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtWorld.h"
#include "tests/fire/FireTestFixture.h"
#include "tests/units/ScopedUnitsHost.h"
#include "tests/units/UnitFixture.h"
#include "units/BuildLineAction.h"
#include "units/RootPath.h"
#include "units/SplineManager.h"
#include "units/SplineSection.h"
#include "units/UnitConstDef.h"
#include "units/WorkRecord.h"

namespace firetest {
void FireWorld::CStringParamDefSetName(FuelRecord* fuel, const char* name) {
  CStringParamDef::Set(reinterpret_cast<uint8_t*>(fuel) + offsetof(FuelRecord, Name), name);
}
}  // namespace firetest

namespace {

using namespace firetest;

// A route-making trail type: the actions read its fade count and whether it
// becomes a route through the services.
class ScenarioServices : public CFireActionServices {
 public:
  ScenarioServices(CFireMatrix* fire, CSplineManager* splines, std::list<WorkRecord>* records)
      : CFireActionServices(Sources{[fire] { return fire; }, nullptr, [splines] { return splines; },
                                    [records](int32_t line) -> WorkRecord* {
                                      for (WorkRecord& record : *records)
                                        if (record.plannedLine == line) return &record;
                                      return nullptr;
                                    },
                                    nullptr, nullptr}) {}
  float GetWorkSpacing() override { return 2.0f; }
  uint32_t GetTrailFadeCount(int32_t trailType) override {
    (void)trailType;
    return 3;
  }
  bool IsTrailRoute(int32_t trailType) override { return trailType == 3; }
};

TEST(FireLineScenario, TwoCrewsDigALineTheFireDoesNotCrossAndVehiclesPreferIt) {
  vntest::ScopedTempDir dir;  // the fire's coverage cache
  vntest::LogCapture log;
  FireWorld fire;
  fire.BuildGrassland(128, 128);
  // The demo data's fire under a light wind.
  std::ifstream in(std::string(VN_SOURCE_DIR) + "/data-src/Fire.ini", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  CParamDef* def = GetFireConstantsDef();
  auto* k = static_cast<FireConstants*>(GetParamManager()->ReadParamText(def, text.str().c_str(), false));
  ASSERT_NE(k, nullptr);
  fire.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), 0.3f);
  auto owned = std::make_unique<CFireMatrix>(&fire.Terrain(), k, "");
  CFireMatrix& matrix = *owned;
  // The line is wider than the fire's reach across it: the widest spread, a
  // diagonal node and the downwind shift.
  const float width = 12.0f;
  const float reach =
      k->Spread.SpreadFactorMax + 0.707f * k->Node.NodeResolution + 0.3f * k->Spread.WindSpreadFactor;
  ASSERT_GT(width, reach);

  vntest::UnitFixture f;
  f.BuildGrid();
  // Route graphs find each other and the grid's regions through the spatial
  // hierarchy.
  COctree tree;
  tree.Init(CBox(C3DVector(-256, -256, -256), C3DVector(256, 256, 256)));
  CSplineManager splines(nullptr, f.m_Grid.terrain.get());
  std::list<WorkRecord> records;
  ScenarioServices services(&matrix, &splines, &records);
  std::optional<vntest::ScopedUnitsHost<CActionServices*>> installed(std::in_place,
                                                                     &UnitsHost::actionServices, &services);

  // The planned line runs north to south through x = 64 across the whole
  // grassland and beyond it, one point every 4 m; its record as the rules
  // make it.
  std::vector<C3DVector> points;
  for (int i = 0; i <= 36; ++i) points.emplace_back(64.0f, 4.0f * float(i) - 8.0f, 0.0f);
  WorkRecord* record = &records.emplace_back();
  record->plannedLine = splines.CreateTrail(points, width * 0.5f, 0, 3, f.m_PathGrid.get(), true, 36);
  record->trailLine = splines.CreateTrailAlongLine(record->plannedLine, 1, width * 0.5f);
  splines.SetLineProgress(record->trailLine, 0, 3, 0.0f, 1.0f);
  record->trailType = 3;
  record->lineLength = splines.GetLineLength(record->plannedLine);
  record->lineWidth = splines.GetLineWidth(record->plannedLine);
  record->progressStep = record->lineWidth / record->lineLength;

  UnitConstants* type = f.Crew();
  // The fire counts some 500 units of fuel in a grass node: a crew of two
  // clears an 8 m step in a few seconds.
  type->FuelClearRate = 1000.0f;
  CVNUnit* a = f.AddUnit(type, C3DVector(56, 8, 0));
  CVNUnit* b = f.AddUnit(type, C3DVector(52, 4, 0));
  a->SetActionScript(std::make_unique<CBuildLineAction>(record->plannedLine), true);
  b->SetActionScript(std::make_unique<CBuildLineAction>(record->plannedLine), true);
  for (int i = 0; i < 40000 && record->progress < 1.0f; ++i) f.TickUnits(0.1f);
  ASSERT_EQ(record->progress, 1.0f);
  // Both have finished and left the record.
  EXPECT_TRUE(record->crew.empty());
  EXPECT_TRUE(record->assigned.empty());

  // Every node within the dug band holds no fuel.
  std::vector<FireNode*> nodes;
  matrix.GetNodesInBox(matrix.GetGridBox(), nodes, false, true, true);
  for (FireNode* node : nodes) {
    if (std::fabs(node->m_Position.x - 64.0f) < 1.0f) {
      EXPECT_EQ(node->m_RemainingFuel, 0.0f);
    }
  }

  // A grass fire west of the line burns out against it.
  matrix.IgniteRadius(C3DVector(30, 64, 0), 3.0f, -1.0f, false);
  for (int i = 0; i < 6000 && matrix.GetActiveCount() > 0; ++i) matrix.Tick(0.1f, false);
  int westBurnt = 0, eastBurnt = 0;
  for (FireNode* node : nodes) {
    // Fuel the crews cleared does not count as burnt.
    if (node->m_RemainingFuel + matrix.GetNodeCold(node)->m_ClearedFuel >=
        matrix.GetNodeCold(node)->m_InitialFuel)
      continue;
    if (node->m_Position.x < 56.0f) ++westBurnt;
    if (node->m_Position.x > 72.0f) ++eastBurnt;
  }
  EXPECT_GT(westBurnt, 200);
  EXPECT_EQ(eastBurnt, 0);

  // The crew leaves; the rules end the record, and the dug line becomes a
  // route of cost class 64 that a vehicle's search takes.
  a->SetActionScript(nullptr, true);
  b->SetActionScript(nullptr, true);
  record->Cancel();
  std::vector<CSplineSection*> trail;
  splines.GetLineSections(record->trailLine, trail);
  ASSERT_FALSE(trail.empty());
  for (const CSplineSection* section : trail) EXPECT_TRUE(section->HasRoute());
  // A vehicle's search (fire lines at half cost) runs along the line; one
  // that finds fire lines dear keeps to the open ground.
  CRootPath* root = f.m_PathGrid->GetRootPath();
  for (float factor : {0.5f, 50.0f}) {
    PathRequest request;
    request.EdgeKindFactor[6] = factor;
    PathResult* route = root->FindPath(C3DVector(64, 10, 0), C3DVector(64, 118, 0), request);
    ASSERT_NE(route, nullptr);
    NavPoint point;
    int onLine = 0;
    while (route->GetNextWaypoint(point)) onLine += point.type == kCostClassFireLine ? 1 : 0;
    root->ReleasePath(route);
    EXPECT_EQ(onLine > 0, factor < 1.0f) << factor;
  }
  installed.reset();
  owned.reset();
  def->ReleaseParamValue(reinterpret_cast<void**>(&k));
}

}  // namespace

namespace {

// The shipped trail types: their textures are the Targa files the data
// build writes, and the two route-making lines are wider than the shipped
// fire's reach in a full wind.
TEST(FireLineDemoData, TrailTexturesExistAndTheRouteLinesOutreachTheFire) {
  vntest::ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  const VarnholtGameConstants* k = world->GetConstants();
  const FireConstants* fireK = world->GetFireConstants();
  ASSERT_NE(k, nullptr);
  ASSERT_NE(fireK, nullptr);
  const float reach = fireK->Spread.SpreadFactorMax + 0.707f * fireK->Node.NodeResolution +
                      1.0f * fireK->Spread.WindSpreadFactor;
  std::vector<int32_t> textures = {k->General.FirelinePendingTexture};
  ASSERT_EQ(GetNumTrailTypes(*k), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    // The record is packed: its fields are read out as values before the
    // assertions (and push_back) bind them by reference.
    const TrailConstants* trail = GetTrailType(*k, i);
    const int32_t texture = trail->TextureFilename;
    const float spacing = trail->SegmentSpacing;
    const float width = trail->Width;
    textures.push_back(texture);
    EXPECT_GT(spacing, 0.0f) << i;
    EXPECT_EQ(trail->UseFinalAsPathfindingRoute != 0, i >= 2) << i;
    if (i >= 2) {
      EXPECT_GT(width, reach) << i;
    }
  }
  for (int32_t texture : textures) {
    const char* path = GetResourceTable()->GetPath(texture);
    ASSERT_NE(path, nullptr);
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QWBitmapHandle bitmap = QWReadTarga(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(static_cast<bool>(bitmap)) << path;
  }
}

}  // namespace
