// The shadow set over a small world: box-shaped casters standing on a flat
// ground mesh under a sun, seen by a camera looking along +x. No renderer:
// the records' pictures are never drawn, but the pairing of casters and
// lights, the hand-out of the textures, the colours and the layers laid on
// the ground are all the set's own.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/spatial/Octree.h"
#include "render/device/Texture.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/WorldLights.h"

namespace {

// An environment whose game clock the test sets.
class ClockedEnvironment : public CEnvironmentContext {
 public:
  double GetGameTime() const override { return m_Time; }
  double m_Time = 0.0;
};

struct Caster {
  CMeshInstance instance;
  CBoundedObject object;
};

class ShadowSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetShadowIntensity(0.75f);
    m_Octree.Init(CBox(C3DVector(-1000, -1000, -1000), C3DVector(1000, 1000, 1000)));
    m_GroundMesh = vntest::MakeGroundMesh(200.0f, 0.0f);
    m_Ground.Init(m_GroundMesh.get(), nullptr, nullptr);
    m_GroundObject.m_Bounds = CBox(C3DVector(-200, -200, -1), C3DVector(200, 200, 1));
    m_GroundObject.m_Flags = kShadowReceiverMask;
    m_GroundObject.m_RenderInstance = &m_Ground;
    m_Octree.Add(&m_GroundObject, false);
    m_BoxMesh = std::make_unique<CShadedMesh>();
    vntest::BuildBoxMesh(*m_BoxMesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));

    m_Environment.m_pLights = &m_Lights;
    m_Context.SetEnvironment(&m_Environment);
    m_Context.m_Camera.m_Orientation.SetIdentity();
    m_Context.m_Camera.m_Orientation.position.Set(-30.0f, 0.0f, 10.0f);
    m_Context.m_Camera.SetFov(1.0f);
  }
  void TearDown() override {
    m_Set.Clear();
    for (auto& caster : m_Casters) m_Octree.Remove(&caster->object);
    m_Octree.Remove(&m_GroundObject);
    SetShadowIntensity(0.75f);
  }

  // A sun straight down, of the grey.
  void AddSun(float grey) {
    m_Lights.AddLight(vntest::MakeSunLight(grey, grey, grey, C3DVector(0, 0, -1), kLightFlagLights | kLightFlagShadows));
  }
  Caster& AddCaster(const C3DVector& at) {
    m_Casters.push_back(std::make_unique<Caster>());
    Caster& caster = *m_Casters.back();
    caster.instance.Init(m_BoxMesh.get(), nullptr, nullptr);
    caster.object.m_Flags = kShadowCasterMask;
    caster.object.m_RenderInstance = &caster.instance;
    Place(caster, at);
    m_Octree.Add(&caster.object, true);
    return caster;
  }
  static void Place(Caster& caster, const C3DVector& at) {
    caster.instance.SetLocalTransform(vntest::PlacedAt(at));
    caster.object.NotifyHierarchy(CBox(at + C3DVector(-1, -1, 0), at + C3DVector(1, 1, 2)));
  }
  // counts[i]: records of 2^i texels.
  void Init(std::vector<int32_t> counts) {
    counts.resize(kShadowSizeCount, 0);
    m_Set.Init(&m_Context, &m_Octree, counts, 40.0f);
  }
  const CShadowTexture* RecordOf(const Caster& caster) const {
    for (const auto& record : m_Set.GetRecords())
      if (record->GetCaster() == &caster.object) return record.get();
    return nullptr;
  }
  // The middle of the shadow's polygons on the ground, in world x and y.
  C3DVector ShadowCentre(const CShadowTexture& record) {
    C3DVector sum;
    int n = 0;
    for (const auto& layer : record.GetLayers()) {
      for (const MeshLayerPolygon& polygon : layer->m_Polygons) {
        C3DVector p[3], normal;
        m_Ground.GetFaceCorners(polygon.face, p, normal);
        for (uint32_t i = polygon.first; i < polygon.end; ++i) {
          const MeshLayerVertex& v = layer->m_Vertices[i];
          sum += p[0] + (p[1] - p[0]) * v.a + (p[2] - p[0]) * v.b;
          ++n;
        }
      }
    }
    return n > 0 ? sum * (1.0f / float(n)) : sum;
  }

  COctree m_Octree;
  std::unique_ptr<CShadedMesh> m_GroundMesh, m_BoxMesh;
  CMeshInstance m_Ground;
  CBoundedObject m_GroundObject;
  CLightList m_Lights{nullptr};
  ClockedEnvironment m_Environment;
  CRenderContext m_Context;
  std::vector<std::unique_ptr<Caster>> m_Casters;
  CShadowSet m_Set;
};

TEST_F(ShadowSetTest, TheLargestTextureGoesToTheMostProminentCaster) {
  AddSun(1.0f);
  Init({0, 0, 0, 0, 0, 0, 2, 0, 1});
  std::vector<uint32_t> sizes;
  for (const auto& record : m_Set.GetRecords()) sizes.push_back(record->GetSize());
  EXPECT_EQ(sizes, (std::vector<uint32_t>{256, 64, 64})) << "the largest are made first";

  Caster& a = AddCaster(C3DVector(0, -5, 0));
  Caster& b = AddCaster(C3DVector(5, 5, 0));
  // The nearer caster is the more prominent; each turn the other comes
  // nearer, so the records trade places and then their textures.
  const C3DVector nearSpot(-10, 0, 0), farSpot(5, 0, 0);
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn);
    Caster& nearer = turn % 2 == 0 ? a : b;
    Caster& farther = turn % 2 == 0 ? b : a;
    Place(nearer, nearSpot + C3DVector(0, -5, 0));
    Place(farther, farSpot + C3DVector(0, 5, 0));
    m_Set.Prepare();
    const CShadowTexture* first = RecordOf(nearer);
    const CShadowTexture* second = RecordOf(farther);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetSize(), 256u);
    EXPECT_EQ(second->GetSize(), 64u);
    EXPECT_EQ(m_Set.GetRecords()[0].get(), first) << "the most prominent pair holds the first slot";
    for (const auto& layer : first->GetLayers()) EXPECT_EQ(layer->GetTexture(), first->GetTexture());
  }
}

TEST_F(ShadowSetTest, WeakPairsCastNothing) {
  // Straight down, at full weight: strength = grey x 0.75.
  struct Case {
    float strength;
    bool casts;
  } cases[] = {{0.19f, false}, {0.21f, true}, {0.75f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.strength);
    m_Lights.Clear();
    AddSun(c.strength / 0.75f);
    Init({0, 0, 0, 0, 0, 0, 1});
    Caster& caster = AddCaster(C3DVector(0, 0, 0));
    m_Set.Prepare();
    const CShadowTexture* record = RecordOf(caster);
    EXPECT_EQ(record != nullptr, c.casts);
    EXPECT_EQ(!m_Ground.GetLayers().empty(), c.casts) << "the shadow lies on the ground";
    m_Set.Clear();
    m_Octree.Remove(&caster.object);
    m_Casters.clear();
  }
}

TEST_F(ShadowSetTest, ANewShadowFadesInOverASecond) {
  AddSun(1.0f);
  Init({0, 0, 0, 0, 0, 0, 1});
  ASSERT_FLOAT_EQ(m_Set.m_FadeInRate, 1.0f);
  AddCaster(C3DVector(0, 0, 0));
  // Full: 0.75 of white, each channel 191.
  struct Step {
    double time;
    uint32_t colour;
  } steps[] = {{10.0, 0xFF000000u}, {10.5, 0xFF5F5F5Fu}, {11.0, 0xFFBFBFBFu}, {12.0, 0xFFBFBFBFu}};
  m_Environment.m_Time = 10.0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.time);
    m_Environment.m_Time = step.time;
    m_Set.Prepare();
    const CShadowTexture& record = *m_Set.GetRecords()[0];
    EXPECT_EQ(record.m_AssignTime, 10.0);
    EXPECT_EQ(record.m_Colour, step.colour);
    // The layers carry it, less towards the far end of the shadow's depth.
    ASSERT_FALSE(record.GetLayers().empty());
    for (const auto& layer : record.GetLayers())
      for (const MeshLayerVertex& v : layer->m_Vertices) {
        EXPECT_LE(v.colour & 0xFF, step.colour & 0xFF);
        EXPECT_EQ(v.colour & 0xFF, uint32_t(float(step.colour & 0xFF) * (1.0f - v.fade))) << v.fade;
      }
  }
}

// A projected shadow reaches one and a half of its diameters past its near
// plane: the depth factor an instance is made with.
TEST_F(ShadowSetTest, TheShadowIsOneAndAHalfDiametersDeep) {
  AddSun(1.0f);
  Init({0, 0, 0, 0, 0, 0, 1});
  Caster& caster = AddCaster(C3DVector(0, 0, 0));
  EXPECT_EQ(caster.instance.m_ShadowDepthFactor, 1.5f);
  m_Environment.m_Time = 1.0;
  m_Set.Prepare();
  ASSERT_FALSE(m_Set.GetRecords().empty());
  const CCamera& camera = m_Set.GetRecords()[0]->GetCamera();
  // Near plane r, far plane r + 2 r x 1.5.
  const float r = camera.m_Near;
  EXPECT_NEAR(camera.m_Far - camera.m_Near, 3.0f * r, 1e-3f * r);
}

TEST_F(ShadowSetTest, TheShadowFollowsItsCasterAndLeavesWithIt) {
  AddSun(1.0f);
  Init({0, 0, 0, 0, 0, 0, 1});
  Caster& caster = AddCaster(C3DVector(0, 0, 0));
  m_Set.Prepare();
  const CShadowTexture* record = RecordOf(caster);
  ASSERT_NE(record, nullptr);
  C3DVector at = ShadowCentre(*record);
  EXPECT_NEAR(at.x, 0.0f, 0.1f);
  EXPECT_NEAR(at.y, 0.0f, 0.1f);

  Place(caster, C3DVector(5, 3, 0));
  m_Set.Prepare();
  at = ShadowCentre(*record);
  EXPECT_NEAR(at.x, 5.0f, 0.1f);
  EXPECT_NEAR(at.y, 3.0f, 0.1f);

  // Hidden, it is no longer a caster: its shadow goes from the ground.
  caster.instance.m_bHidden = 1;
  m_Set.Prepare();
  EXPECT_EQ(RecordOf(caster), nullptr);
  EXPECT_TRUE(m_Ground.GetLayers().empty());
}

// A new object can take the place of a deleted caster in memory; with
// another picture it is a new caster, served afresh, not the old record's.
TEST_F(ShadowSetTest, AnObjectWithAnotherPictureAtACastersPlaceIsANewCaster) {
  AddSun(1.0f);
  Init({0, 0, 0, 0, 0, 0, 1});
  Caster& caster = AddCaster(C3DVector(0, 0, 0));
  m_Set.Prepare();
  ASSERT_NE(RecordOf(caster), nullptr);
  EXPECT_EQ(RecordOf(caster)->GetCasterInstance(), &caster.instance);

  CMeshInstance other;
  other.Init(m_BoxMesh.get(), nullptr, nullptr);
  other.SetLocalTransform(vntest::PlacedAt(C3DVector(0, 0, 0)));
  caster.object.m_RenderInstance = &other;
  m_Set.Prepare();
  const CShadowTexture* record = RecordOf(caster);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetCasterInstance(), &other);
  m_Set.Clear();
  caster.object.m_RenderInstance = &caster.instance;
}

}  // namespace
