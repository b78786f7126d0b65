// Texture animation of mesh instances: the current sequence's frame range,
// texture flips through material-animation joints, the restore of unused
// flips, and texture key tracks driven by the sequence's clip.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "AnimationFixtures.h"
#include "render/device/KeyTrack.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

using vntest::MakeSequenceRecord;

// The payload of a material-animation joint: 64 unread bytes, frame count,
// texture slot, flags, then one texture number per frame.
std::vector<uint8_t> MaterialAnimPayload(uint32_t slot, uint32_t flags, std::vector<uint32_t> textures) {
  std::vector<uint8_t> out(76 + textures.size() * 4, 0);
  const uint32_t head[3] = {uint32_t(textures.size()), slot, flags};
  std::memcpy(out.data() + 64, head, sizeof(head));
  std::memcpy(out.data() + 76, textures.data(), textures.size() * 4);
  return out;
}

// A one-face mesh with four textures of its own (the test's), and a
// sequence table the test fills.
struct AnimatedMesh {
  AnimatedMesh() {
    mesh.Init("banner", 3, 1, 0, 0, 3, 1);
    mesh.SetFilePath("banner");
    mesh.m_NumTextures = 4;
    mesh.m_Flags |= meshflags::kTexturesNotOwned;
    for (int i = 0; i < 4; ++i) mesh.m_Textures.push_back(&textures[i]);
    mesh.m_HasSequenceTable = true;
  }
  void AddFlipJoint(uint32_t slot, uint32_t flags, std::vector<uint32_t> frames) {
    const std::vector<uint8_t> payload = MaterialAnimPayload(slot, flags, std::move(frames));
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    mesh.AddJoint(rotation, C3DVector(), kJointMaterialAnim, uint32_t(payload.size()), payload.data(), false,
                  -1);
  }
  // A looping one-second composite with the sub-sequences given.
  void AddSequence(const char* name, std::vector<AnimSequenceRecord> subs) {
    std::vector<AnimSequenceRecord>& records = mesh.m_SequenceTable.m_Records;
    records.push_back(
        MakeSequenceRecord(name, kSequenceComposite, 1, 0, 30, 30.0f, 1.0f, uint32_t(subs.size())));
    records.insert(records.end(), subs.begin(), subs.end());
  }

  CTexture textures[4];
  CShadedMesh mesh;
};

// Plays the sequence from its start and evaluates the instance at the time.
void PlayTo(CMeshInstance& instance, const char* name, float seconds) {
  ASSERT_NE(instance.SetAnimation(name, true, 1.0f, 0.0f, 0.0f), nullptr);
  instance.AdvanceControlOps(seconds);
  instance.GetWorldTransform();
}

TEST(MeshInstanceTextureAnimation, FlipsPickTheFrameTextureAndRestoreWhenUnused) {
  AnimatedMesh m;
  // Entry 0 on slot 0 with frames showing textures 1, 2, 3; entry 1 on
  // slot 1 keeps its last frame when unused.
  m.AddFlipJoint(0, 0, {1, 2, 3});
  m.AddFlipJoint(1, 1, {3, 2});
  // Flips over four frames (one more than entry 0 has) and a flip naming
  // an entry that does not exist.
  m.AddSequence("flap", {MakeSequenceRecord("", kSequenceTextureFlip, 1, 0, 4, 4.0f, 1.0f, 0),
                         MakeSequenceRecord("", kSequenceTextureFlip, 1, 1, 1, 1.0f, 1.0f, 1),
                         MakeSequenceRecord("", kSequenceTextureFlip, 1, 0, 4, 4.0f, 1.0f, 7)});
  m.AddSequence("rest", {MakeSequenceRecord("", kSequenceClip, 1, 0, 30, 30.0f, 1.0f, 0)});
  CMeshInstance instance;
  instance.Init(&m.mesh, nullptr, nullptr);
  ASSERT_EQ(instance.m_MaterialAnims.size(), 2u);

  struct Case {
    float m_Time;
    CTexture* m_Slot0;
  } cases[] = {
      {0.1f, &m.textures[1]},  // frame 0
      {0.9f, &m.textures[3]},  // frame 3 held below the entry's three frames
      {0.3f, &m.textures[2]},  // frame 1
      {0.6f, &m.textures[3]},  // frame 2
  };
  for (const Case& c : cases) {
    PlayTo(instance, "flap", c.m_Time);
    EXPECT_EQ(instance.GetTexture(0), c.m_Slot0) << "at " << c.m_Time;
    // Entry 1: frame start 1 + 0 = 1 of its two.
    EXPECT_EQ(instance.GetTexture(1), &m.textures[2]) << "at " << c.m_Time;
    EXPECT_TRUE(instance.m_MaterialAnims[0].m_Used);
  }

  // Without flips, slot 0 gets its own texture back; slot 1 keeps the frame.
  PlayTo(instance, "rest", 0.2f);
  EXPECT_FALSE(instance.m_MaterialAnims[0].m_Used);
  EXPECT_EQ(instance.GetTexture(0), &m.textures[0]);
  EXPECT_EQ(instance.GetTexture(1), &m.textures[2]);
}

TEST(MeshInstanceTextureAnimation, FrameRangeSetsTheVertexAnimationFrame) {
  AnimatedMesh m;
  // Ten frames from frame 5 over one second.
  m.AddSequence("melt", {MakeSequenceRecord("", kSequenceFrameRange, 1, 5, 10, 10.0f, 1.0f, 0)});
  m.AddSequence("rest", {MakeSequenceRecord("", kSequenceClip, 1, 0, 30, 30.0f, 1.0f, 0)});
  CMeshInstance instance;
  instance.Init(&m.mesh, nullptr, nullptr);
  PlayTo(instance, "melt", 0.35f);
  EXPECT_EQ(instance.GetAnimFrame(), 8u);
  // The loop maps 1.25 s back to 0.25 s.
  PlayTo(instance, "melt", 1.25f);
  EXPECT_EQ(instance.GetAnimFrame(), 7u);
  // Another sequence without a frame range leaves the frame alone.
  PlayTo(instance, "rest", 0.5f);
  EXPECT_EQ(instance.GetAnimFrame(), 7u);
}

TEST(MeshInstanceTextureAnimation, TextureTracksFollowTheClip) {
  AnimatedMesh m;
  // Slot 2's texture moves its coordinates one unit along x per second of
  // track time.
  auto track = std::make_unique<CKeyTrack>();
  track->m_PositionKeys.push_back({0.0f, 0.1f, {0.0f, 0.0f, 0.0f}});
  track->m_PositionKeys.push_back({10.0f, 0.0f, {10.0f, 0.0f, 0.0f}});
  track->m_FramesPerSecond = 30.0f;
  track->m_SecondsPerFrame = 1.0f / 30.0f;
  track->m_HasKeys = 1;
  track->UpdateLength();
  m.textures[2].SetExtraBlock(std::move(track));
  // The clip starts at frame 15, half a second into the track.
  m.AddSequence("scroll", {MakeSequenceRecord("", kSequenceClip, 1, 15, 30, 30.0f, 1.0f, 0)});
  m.AddSequence("still", {MakeSequenceRecord("", kSequenceFrameRange, 1, 0, 1, 1.0f, 1.0f, 0)});
  CMeshInstance instance;
  instance.Init(&m.mesh, nullptr, nullptr);
  EXPECT_EQ(instance.m_TextureAnimSlots, std::vector<uint32_t>{2});

  PlayTo(instance, "scroll", 0.25f);
  const COrientation* moved = instance.GetTextureTransform(2);
  ASSERT_NE(moved, nullptr);
  EXPECT_NEAR(moved->position.x, 0.75f, 1e-4f);
  // A slot without a track keeps the identity.
  EXPECT_EQ(instance.GetTextureTransform(1)->position.x, 0.0f);

  // Without a clip the transform goes back to the identity.
  PlayTo(instance, "still", 0.25f);
  EXPECT_EQ(instance.GetTextureTransform(2)->position.x, 0.0f);
}

TEST(MeshInstanceTextureAnimation, OnlyTheTextureAnimationRootAnimates) {
  // The child has no table of its own: it shows its owner's textures, and
  // evaluating it changes nothing of its own.
  AnimatedMesh m;
  m.AddFlipJoint(0, 0, {1, 2, 3});
  m.AddSequence("flap", {MakeSequenceRecord("", kSequenceTextureFlip, 1, 0, 3, 3.0f, 1.0f, 0),
                         MakeSequenceRecord("", kSequenceFrameRange, 1, 4, 10, 10.0f, 1.0f, 0)});
  CShadedMesh child;
  child.Init("pennant", 3, 1, 0, 0, 3, 1);
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint32_t joint = m.mesh.AddJoint(rotation, C3DVector(), 1, 0, nullptr, false, -1);
  m.mesh.m_Children.push_back(&child);
  m.mesh.m_ChildJoints.push_back(joint);
  child.m_Parent = &m.mesh;
  child.m_Root = &m.mesh;

  CMeshInstance instance;
  instance.Init(&m.mesh, nullptr, nullptr);
  CMeshInstance* attached = instance.m_Attached.at(0).m_pInstance;
  ASSERT_NE(attached, nullptr);
  EXPECT_EQ(attached->m_pTextureAnimRoot, &instance);
  PlayTo(instance, "flap", 0.5f);
  attached->GetWorldTransform();
  EXPECT_EQ(instance.GetAnimFrame(), 9u);
  EXPECT_EQ(attached->GetAnimFrame(), 0u);
  EXPECT_EQ(instance.GetTexture(0), &m.textures[2]);
  EXPECT_EQ(attached->GetTexture(0), &m.textures[2]);
  EXPECT_TRUE(attached->m_TextureOverrides.empty());
  m.mesh.m_Children.clear();  // the child is the test's
}

}  // namespace
