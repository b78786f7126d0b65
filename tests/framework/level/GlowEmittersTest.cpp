// Glow emitters made from the glow markers of level meshes: which marker
// texts make one, the scan order over attached instances, what an emitter
// reads, how it fades in and out and how it is drawn, and that it leaves
// with the level.

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "../camera/CameraFixture.h"
#include "core/math/RayInfo.h"
#include "framework/level/GlowEmitters.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/VisibilityNetwork.h"
#include "tests/support/RecordingRasterizer.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace vntest;

// The match is a case-blind substring search: "afterglow=1" passes because "glow=" may start
// anywhere, while a space before the equals sign breaks it. A null text is a legal input and
// answers false.
TEST(GlowMarker, TextMustHoldGlowEqualsInAnyCase) {
  const struct {
    const char* text;
    bool glow;
  } cases[] = {{"glow=flare.tga", true},
               {"GLOW=flare.tga", true},
               {"size=2\r\ngLoW=x", true},
               {"afterglow=1", true},
               {"glow = flare.tga", false},
               {"glow", false},
               {"glo=", false},
               {"", false},
               {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(IsGlowMarkerText(c.text), c.glow) << (c.text ? c.text : "(null)");
}

class GlowEmittersTest : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    m_Dir = std::make_unique<ScopedTempDir>();
    std::filesystem::create_directories("data/textures");
    // Empty files are enough, since an emitter only needs its texture file to exist here; a name
    // without a file makes no emitter.
    for (const char* name : {"a.tga", "b.tga", "c.tga"}) WriteText(std::string("data/textures/") + name, "");
    SizeOctree();
  }
  void TearDown() override {
    // The ray test is global and a test's lambda captures its locals by reference, so it must be
    // gone before the next test runs.
    SetGlowRayTest(nullptr);
    LevelFixture::TearDown();
    m_Dir.reset();
  }

  // A joint's index is its place in m_JointRecords, so the order of AddJoint calls decides the
  // m_Joint values the tests expect. The name is the text's first word; for an empty text it is
  // empty too.
  static void AddJoint(CShadedMesh& mesh, uint32_t type, const std::string& text, float x) {
    CMeshJoint joint;
    joint.m_Type = type;
    joint.m_Text = text;
    joint.m_Name = text.substr(0, text.find_first_of(" \t\r\n"));
    joint.m_Transform.position.Set(x, 0, 0);
    mesh.m_JointRecords.push_back(joint);
  }

  std::vector<std::string> Textures() const {
    std::vector<std::string> out;
    for (const CGlowEmitter* emitter : GetGlowEmitters()) out.push_back(emitter->m_Texture);
    return out;
  }

  // One emitter of the marker text at x on a fresh mesh of the level.
  CGlowEmitter* MakeEmitter(const std::string& text, float x = 50.0f) {
    // Held by pointer so that the mesh's address, which the instance keeps using, survives growth
    // of the vector.
    m_Meshes.push_back(std::make_unique<CShadedMesh>());
    AddJoint(*m_Meshes.back(), kGlowMarkerJoint, text, x);
    auto* parent = new CMeshInstance();
    parent->Init(m_Meshes.back().get(), nullptr, nullptr);
    m_Level->m_EnvironmentMeshes.push_back(parent);
    m_Level->ScanGlowMarkers(parent);
    // Emitters of earlier calls stay in the list, so the newest is the last. Null comes back only
    // when the list is empty.
    return GetGlowEmitters().empty() ? nullptr : GetGlowEmitters().back();
  }

  // A glow pass at the world time, the emitter seen (or not) this frame.
  void Pass(CGlowEmitter& emitter, double seconds, bool seen = true) {
    // The clock moves first, because the update fades by the time since the previous pass; the
    // mark must also precede the update that reads it.
    static_cast<CameraWorld*>(m_World.get())->SetGameTime(seconds);
    if (seen) emitter.MarkVisible(Context());
    UpdateGlowEmitters(Context());
  }

  // The camera at the origin looking along +x (the emitters lie ahead).
  void LookAlongX(float x = 0.0f) {
    CCamera camera;
    camera.m_Orientation.position.Set(x, 0, 0);
    camera.SetFov(1.5f);
    // The 800 is the width in pixels that the drawn-size test computes with.
    const float viewport[6] = {0, 0, 0, 800, 600, 1};
    Context()->SetCamera(camera, viewport);
  }

  std::unique_ptr<ScopedTempDir> m_Dir;
  std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
  CShadedMesh m_Parent;
  CShadedMesh m_Child;
};

TEST_F(GlowEmittersTest, AMeshAndItsAttachedChildGiveOneEmitterPerGlowMarker) {
  AddJoint(m_Parent, kGlowMarkerJoint, "glow=a.tga\r\nfov=0.5\r\nsize=2\r\nRGBA=255,0,0,128", 10);
  AddJoint(m_Parent, 62, "glow=wrongtype.tga", 0);
  AddJoint(m_Parent, kGlowMarkerJoint, "light=1", 0);
  AddJoint(m_Parent, kGlowMarkerJoint, "", 0);
  AddJoint(m_Parent, kGlowMarkerJoint, "Glow=b.tga", 20);
  AddJoint(m_Parent, kGlowMarkerJoint, "glow=missing.tga", 30);
  AddJoint(m_Child, kGlowMarkerJoint, "glow=c.tga", 0);
  // The child mesh hangs on the parent's last joint.
  AddJoint(m_Parent, 0, "JOINT_LAMP", 0);
  m_Parent.m_Children.push_back(&m_Child);
  // Index 6 is JOINT_LAMP, the seventh parent record. Another record added before it shifts this
  // index, and possibly the 4 expected for b.tga below.
  m_Parent.m_ChildJoints.push_back(6);
  COrientation place;
  place.position.Set(100, 0, 0);
  auto* parent = new CMeshInstance();
  parent->Init(&m_Parent, &place, nullptr);
  m_Level->m_EnvironmentMeshes.push_back(parent);

  m_Level->ScanGlowMarkers(parent);
  EXPECT_EQ(Textures(), (std::vector<std::string>{"data\\textures\\a.tga", "data\\textures\\b.tga",
                                                  "data\\textures\\c.tga"}))
      << "the parent's two first, then the child's; a missing texture makes none";
  ASSERT_EQ(GetGlowEmitters().size(), 3u);
  const CGlowEmitter& first = *GetGlowEmitters()[0];
  // The marker gives fov in degrees and the emitter keeps radians: 0.5 becomes about 0.0087.
  EXPECT_FLOAT_EQ(first.m_AngularSize, 0.5f * 0.017453292f);
  EXPECT_FLOAT_EQ(first.m_Size, 2.0f);
  EXPECT_GE(first.m_TextureRef, 0);
  EXPECT_EQ(first.m_Alpha, 0);
  EXPECT_EQ(first.m_Joint, 0);
  // The instance stands at x 100 and the joint at 10 within it, which gives 110.
  EXPECT_EQ(first.m_JointTransform.position, C3DVector(110, 0, 0)) << "placed at the joint";
  EXPECT_FLOAT_EQ(first.m_Bounds.max.x - first.m_Bounds.min.x, 4.0f) << "a cube of half size 'size'";
  EXPECT_EQ(GetGlowEmitters()[1]->m_Joint, 4);
  EXPECT_TRUE(first.GetFlags() & kBoundedRegistered) << "the emitter is in the level's octree";

  m_World.reset();
  // The level went with its world, so the raw pointer is cleared before anything can use it.
  m_Level = nullptr;
  EXPECT_TRUE(GetGlowEmitters().empty()) << "the level's octree takes its emitters with it";
}

// Without an RGBA entry all three colours are white; with fewer than three, the last one given
// fills the rest, so 10 and 20 become 10, 20, 20.
TEST_F(GlowEmittersTest, ColoursCycleOverThreeFrames) {
  const struct {
    const char* text;
    float red[3];
  } cases[] = {
      {"glow=a.tga\r\nRGBA=255,0,0,255", {255, 255, 255}},
      {"glow=a.tga\r\nRGBA=10,0,0,255\r\nrgba=20,0,0,255", {10, 20, 20}},
      {"glow=a.tga\r\nRGBA=10,0,0,255\r\nRGBA=20\r\nRGBA=30,1,1,1", {10, 20, 30}},
      {"glow=a.tga", {255, 255, 255}},
  };
  for (const auto& c : cases) {
    CGlowEmitter* emitter = MakeEmitter(c.text);
    ASSERT_NE(emitter, nullptr) << c.text;
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(emitter->m_Colors[i][0], c.red[i]) << c.text << " colour " << i;
  }
  // A short entry repeats its last number.
  const CGlowEmitter& short_ = *GetGlowEmitters()[2];
  // The emitters of all cases pile up in case order, so index 2 is the third case, whose second
  // entry is just "20".
  EXPECT_FLOAT_EQ(short_.m_Colors[1][3], 20.0f);
  // Red is 255 in white as well, so only green shows that the entry was repeated and not replaced
  // by the default.
  EXPECT_FLOAT_EQ(GetGlowEmitters()[0]->m_Colors[1][1], 0.0f) << "red stays red in every frame";
}

TEST_F(GlowEmittersTest, SeenEmittersFadeInByTheFrameTimeAndDropWhenUnseen) {
  CGlowEmitter& emitter = *MakeEmitter("glow=a.tga\r\nfov=5");
  LookAlongX();
  Pass(emitter, 1.0, false);  // sets the pass's clock
  std::vector<int32_t> alphas;
  for (int frame = 1; frame <= 10; ++frame) {
    Pass(emitter, 1.0 + 0.03 * frame);
    alphas.push_back(emitter.m_Alpha);
  }
  // Alpha gains one step per millisecond: 0.03 s adds 30, and 240 + 30 is capped at 255.
  EXPECT_EQ(alphas, (std::vector<int32_t>{30, 60, 90, 120, 150, 180, 210, 240, 255, 255}));
  EXPECT_EQ(emitter.m_TargetAlpha, 255);
  Pass(emitter, 1.5, false);
  // The 0.2 s since the last pass would leave 55 if this were a fade.
  EXPECT_EQ(emitter.m_Alpha, 0) << "out of view drops at once";
}

TEST_F(GlowEmittersTest, ABlockedRayFadesTheGlowOut) {
  CGlowEmitter& emitter = *MakeEmitter("glow=a.tga\r\nfov=5\r\nsize=2");
  LookAlongX();
  std::vector<C3DVector> ends;
  bool blocked = false;
  SetGlowRayTest([&](RayInfo& ray, uint32_t mask) {
    EXPECT_EQ(mask, 0x400u);
    EXPECT_EQ(ray.flags, 0x2A1u);
    ends.push_back(ray.end);
    return blocked;
  });
  Pass(emitter, 1.0);
  Pass(emitter, 1.3);
  EXPECT_EQ(emitter.m_Alpha, 255);
  ASSERT_EQ(ends.size(), 2u);
  // The glow is at x 50 with size 2, so the ray ends at 48.
  EXPECT_NEAR(ends[0].x, 48.0f, 1e-4f) << "the ray stops 'size' short of the glow";
  blocked = true;
  Pass(emitter, 1.4);
  // Only 0.1 s has passed since the ray at 1.3, so its clear answer still holds although the way
  // is now blocked.
  EXPECT_EQ(ends.size(), 2u) << "at most one ray a quarter second";
  EXPECT_EQ(emitter.m_Alpha, 255);
  Pass(emitter, 1.6);
  EXPECT_EQ(emitter.m_TargetAlpha, 0);
  // The new ray at 1.6 is blocked, and the 0.2 s since the pass at 1.4 takes 200 from 255.
  EXPECT_EQ(emitter.m_Alpha, 55);
  Pass(emitter, 1.7);
  // Another 0.1 s would take 100 from 55; the alpha stops at zero.
  EXPECT_EQ(emitter.m_Alpha, 0);
}

TEST_F(GlowEmittersTest, DrawnSizeFollowsFovAndAlphaAndNothingBehindTheCamera) {
  CRecordingRasterizer recorder;
  Context()->SetRasterizer(&recorder);
  CGlowEmitter& wide = *MakeEmitter("glow=a.tga\r\nfov=10\r\nRGBA=255,0,0,255");
  CGlowEmitter& none = *MakeEmitter("glow=b.tga\r\nfov=0", 60.0f);
  LookAlongX();
  for (double t : {1.0, 2.0}) {
    // Pass marks only the emitter it is given, yet its update runs over both, so this one is
    // marked by hand.
    none.MarkVisible(Context());
    Pass(wide, t);
  }
  ASSERT_EQ(wide.m_Alpha, 255);
  ASSERT_EQ(none.m_Alpha, 255);
  Context()->Flush();
  float widest = 0.0f, narrowest = 1e9f;
  for (const auto& batch : recorder.m_Batches) {
    float lo = 1e9f, hi = -1e9f;
    for (const CTLVertex& v : batch.vertices) {
      lo = std::min(lo, v.x);
      hi = std::max(hi, v.x);
      // 65025 / 256 is just over 254, which is 0xFE in the top byte.
      EXPECT_EQ(v.diffuse >> 24, 0xFEu) << "alpha 255 * 255 / 256";
    }
    widest = std::max(widest, hi - lo);
    narrowest = std::min(narrowest, hi - lo);
  }
  // Ten degrees are about 0.1745 radians, so the half width is about 139 pixels and the full width
  // about 278.
  const float expectedHalf = 800.0f * 10.0f * 0.017453292f * 255.0f / 256.0f;
  EXPECT_NEAR(widest, 2.0f * expectedHalf, 0.5f);
  EXPECT_FLOAT_EQ(narrowest, 0.0f) << "fov 0: nothing visible";

  LookAlongX(100.0f);  // both glows now lie behind the eye
  Pass(wide, 3.0);
  // Pass still marks the emitter as seen, so the zero comes from its place behind the eye.
  EXPECT_EQ(wide.m_Alpha, 0);
  // The recorder is a local, so the fixture's rasterizer must be back before it goes out of scope.
  Context()->SetRasterizer(m_Rasterizer);
}

}  // namespace
