// Glow emitters made from the glow markers of level meshes: which marker
// texts make one, the scan order over attached instances, what an emitter
// reads, how it is drawn and that it leaves with the level.

#include <memory>
#include <string>

#include "../camera/CameraFixture.h"
#include "framework/level/GlowEmitters.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/VisibilityNetwork.h"

namespace {

using namespace vntest;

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

  CShadedMesh m_Parent;
  CShadedMesh m_Child;
};

TEST_F(GlowEmittersTest, AMeshAndItsAttachedChildGiveOneEmitterPerGlowMarker) {
  SizeOctree();
  AddJoint(m_Parent, kGlowMarkerJoint, "glow=a.tga\r\nfov=0.5\r\nsize=2\r\nRGBA=255,0,0,128", 10);
  AddJoint(m_Parent, 62, "glow=wrongtype.tga", 0);
  AddJoint(m_Parent, kGlowMarkerJoint, "light=1", 0);
  AddJoint(m_Parent, kGlowMarkerJoint, "", 0);
  AddJoint(m_Parent, kGlowMarkerJoint, "Glow=b.tga", 20);
  AddJoint(m_Child, kGlowMarkerJoint, "glow=c.tga", 0);
  // The child mesh hangs on the parent's last joint.
  AddJoint(m_Parent, 0, "JOINT_LAMP", 0);
  m_Parent.m_Children.push_back(&m_Child);
  m_Parent.m_ChildJoints.push_back(5);
  COrientation place;
  place.position.Set(100, 0, 0);
  auto* parent = new CMeshInstance();
  parent->Init(&m_Parent, &place, nullptr);
  m_Level->m_EnvironmentMeshes.push_back(parent);

  m_Level->ScanGlowMarkers(parent);
  EXPECT_EQ(Textures(), (std::vector<std::string>{"data\\textures\\a.tga", "data\\textures\\b.tga",
                                                  "data\\textures\\c.tga"}))
      << "the parent's two first, then the child's";
  ASSERT_EQ(GetGlowEmitters().size(), 3u);
  const CGlowEmitter& first = *GetGlowEmitters()[0];
  EXPECT_FLOAT_EQ(first.m_Fov, 0.5f);
  EXPECT_FLOAT_EQ(first.m_Size, 2.0f);
  EXPECT_EQ(first.m_Colour, 0x80FF0000u);
  EXPECT_EQ(first.m_Joint, 0);
  EXPECT_EQ(first.m_LocalTransform.position, C3DVector(110, 0, 0)) << "placed at the joint";
  EXPECT_EQ(GetGlowEmitters()[1]->m_Joint, 4);
  EXPECT_TRUE(first.GetFlags() & kBoundedRegistered) << "the emitter is in the level's octree";

  m_World.reset();
  m_Level = nullptr;
  EXPECT_TRUE(GetGlowEmitters().empty()) << "the level's octree takes its emitters with it";
}

TEST_F(GlowEmittersTest, EmittersSeenThisFrameAreDrawnByTheGlowPass) {
  SizeOctree();
  AddJoint(m_Parent, kGlowMarkerJoint, "glow=a.tga", 0);
  auto* parent = new CMeshInstance();
  parent->Init(&m_Parent, nullptr, nullptr);
  m_Level->m_EnvironmentMeshes.push_back(parent);
  m_Level->ScanGlowMarkers(parent);
  m_Level->m_VisibilityNetwork = std::make_unique<CVisibilityNetwork>();
  m_Level->m_VisibilityNetwork->Build(m_Level->m_pOctree, {});
  std::vector<std::string> calls;
  SetStandInLog(&calls);

  m_Level->Render(Context(), nullptr, 0x1FE);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawGlow data\\textures\\a.tga"), calls.end());
  calls.clear();
  m_Level->Render(Context(), nullptr, 0x1FE & ~0x100u);
  SetStandInLog(nullptr);
  EXPECT_EQ(std::find(calls.begin(), calls.end(), "DrawGlow data\\textures\\a.tga"), calls.end())
      << "no glow pass without its flag";
  EXPECT_TRUE(GetGlowEmitters()[0]->m_SeenThisFrame)
      << "marked by the object pass, kept for the next glow pass";
}

}  // namespace
