// Trigger values by id, the trigger kinds, marker texts and the level
// trigger file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "framework/triggers/Trigger.h"
#include "framework/triggers/TriggerManager.h"
#include "tests/framework/triggers/TriggerTestSupport.h"

using namespace vntest;

namespace {

// As a marker box this is relative to the joint: with the joint at (10, 0, 0) it covers x from 9
// to 11. Given to CreateManualTrigger, the same numbers are world coordinates.
const CBox kUnitBox{C3DVector(-1, -1, -1), C3DVector(1, 1, 1)};

// The environment is declared before the manager that is pointed at it, so it is destroyed after
// the manager. Tests that loop over cases build their own manager instead, so that triggers of one
// case cannot add to the value of the next.
class TriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Manager.SetEnvironment(&m_Env);
    // The counter is static and outlives each manager, so it is reset here. Otherwise the updates
    // run by earlier tests would shift the phase at which masked triggers are updated.
    CTriggerManager::SetUpdateCounter(0);
  }
  TestTriggerEnvironment m_Env;
  CTriggerManager m_Manager;
};

// The value of an id is the maximum over its enabled triggers and 0 when there are none. Id -1 is
// special and answers 1 without looking at triggers: the case with a -1 trigger holding 0.25 still
// expects 1.
TEST_F(TriggerTest, ValueOfAnIdIsTheLargestOfItsEnabledTriggers) {
  struct Trig {
    int32_t id;
    float value;
    bool enabled;
  };
  struct Case {
    const char* name;
    std::vector<Trig> triggers;
    int32_t query;
    float expected;
  };
  const Case cases[] = {
      {"largest of two", {{4, 0.3f, true}, {4, 0.8f, true}}, 4, 0.8f},
      {"order does not matter", {{4, 0.8f, true}, {4, 0.3f, true}}, 4, 0.8f},
      {"disabled one not counted", {{4, 0.3f, true}, {4, 0.8f, false}}, 4, 0.3f},
      {"all disabled", {{4, 0.3f, false}, {4, 0.8f, false}}, 4, 0.0f},
      {"id -1 with no triggers", {}, -1, 1.0f},
      {"id -1 even when a trigger carries it", {{-1, 0.25f, true}}, -1, 1.0f},
      {"unknown id", {{4, 0.5f, true}}, 5, 0.0f},
      {"other ids apart", {{4, 0.5f, true}, {5, 0.9f, true}}, 4, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTriggerManager manager;
    for (const Trig& t : c.triggers) {
      // Plain manual triggers keep whatever value they are given.
      CTrigger* trigger = manager.CreateManualTrigger(kManualTriggerPlain, t.id, kUnitBox);
      ASSERT_NE(trigger, nullptr);
      // The value is set before Update, so the check also shows that updating a plain trigger does
      // not overwrite it.
      trigger->m_Value = t.value;
      trigger->m_Enabled = t.enabled;
    }
    manager.Update();
    EXPECT_FLOAT_EQ(manager.GetTriggerValue(c.query), c.expected);
  }
}

// An inverse trigger gives 1 minus its target's value from the update before, so it lags one
// update behind. The target is listed first in the marker, yet its fresh value must not be seen in
// the same update.
TEST_F(TriggerTest, InverseSeesThePreviousUpdate) {
  MarkerMesh level(
      kTriggerMarkerJointType, C3DVector(10, 0, 0),
      TriggerMarker(kUnitBox, 2.0f, {"id = 5\ntype = prox_cam", "id = 6\ntype = inverse\ntargetID = 5"}));
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
  ASSERT_EQ(m_Manager.GetTriggers().size(), 2u);

  m_Env.m_HasCamera = true;
  m_Env.m_Camera = C3DVector(10, 0, 0);
  const C3DVector outside(50, 0, 0);
  struct Step {
    C3DVector camera;
    float proximity;
    float inverse;
  };
  // Traced: the target reads 1, 1, 0, 0 over the four updates, so the inverse works from 0, 1, 1,
  // 0 and gives 1, 0, 0, 1.
  const Step steps[] = {
      {C3DVector(10, 0, 0), 1.0f, 1.0f},  // nothing read yet: 1 - 0
      {C3DVector(10, 0, 0), 1.0f, 0.0f},
      {outside, 0.0f, 0.0f},  // still the previous 1.0
      {outside, 0.0f, 1.0f},
  };
  for (const Step& step : steps) {
    m_Env.m_Camera = step.camera;
    m_Manager.Update();
    EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(5), step.proximity);
    EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(6), step.inverse);
  }
}

// Without "moving" the marker box is tested and points on its faces count as inside. With "moving"
// the test is a sphere of the marker's radius, 2 here, and a point exactly at the radius is
// outside.
TEST_F(TriggerTest, CameraProximityByBoxAndBySphere) {
  struct Case {
    const char* name;
    CBox markerBox;
    const char* text;
    C3DVector camera;
    float expected;
  };
  // Min and max are swapped on each axis. The box must still behave like kUnitBox, so the corners
  // have to be put in order before the test; a plain min/max comparison would let no point in.
  const CBox reversed{C3DVector(1, 1, 1), C3DVector(-1, -1, -1)};
  // The last case tells the two shapes apart: offset (0, 1.5, 1) has length of about 1.80, under
  // the radius of 2, although y is past the box face at 1.
  const Case cases[] = {
      {"centre", kUnitBox, "id=1\ntype=prox_cam", C3DVector(10, 0, 0), 1.0f},
      {"on a face", kUnitBox, "id=1\ntype=prox_cam", C3DVector(11, 0, 0), 1.0f},
      {"on a corner", kUnitBox, "id=1\ntype=prox_cam", C3DVector(9, -1, 1), 1.0f},
      {"just outside", kUnitBox, "id=1\ntype=prox_cam", C3DVector(11.01f, 0, 0), 0.0f},
      {"reversed corners", reversed, "id=1\ntype=prox_cam", C3DVector(10, 0.5f, -0.5f), 1.0f},
      {"reversed corners, outside", reversed, "id=1\ntype=prox_cam", C3DVector(10, 1.5f, 0), 0.0f},
      {"sphere inside", kUnitBox, "id=1\ntype=prox_cam\nmoving", C3DVector(11.99f, 0, 0), 1.0f},
      {"sphere exactly at the radius", kUnitBox, "id=1\ntype=prox_cam\nmoving", C3DVector(12, 0, 0), 0.0f},
      {"sphere beyond the box is inside", kUnitBox, "id=1\ntype=prox_cam\nmoving", C3DVector(10, 1.5f, 1.0f),
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MarkerMesh level(kTriggerMarkerJointType, C3DVector(10, 0, 0),
                     TriggerMarker(c.markerBox, 2.0f, {c.text}));
    CTriggerManager manager;
    manager.SetEnvironment(&m_Env);
    manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
    m_Env.m_HasCamera = true;
    m_Env.m_Camera = c.camera;
    manager.Update();
    EXPECT_FLOAT_EQ(manager.GetTriggerValue(1), c.expected);
  }
  // No camera: nothing is inside.
  MarkerMesh level(kTriggerMarkerJointType, C3DVector(10, 0, 0),
                   TriggerMarker(kUnitBox, 2.0f, {"id=1\ntype=prox_cam"}));
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
  // The camera position stays at the centre of the box, so the expected 0 can come only from the
  // missing camera and not from a stale position.
  m_Env.m_HasCamera = false;
  m_Env.m_Camera = C3DVector(10, 0, 0);
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(1), 0.0f);
}

// The box is fixed in the world when the trigger is created, while the sphere takes its centre
// from the joint at update time. Moving the level by 100 therefore leaves the box at x 9 to 11 and
// puts the sphere around x = 110.
TEST_F(TriggerTest, BoxStaysWhereTheMarkerWasWhileTheSphereFollowsTheJoint) {
  MarkerMesh level(kTriggerMarkerJointType, C3DVector(10, 0, 0),
                   TriggerMarker(kUnitBox, 2.0f, {"id=1\ntype=prox_cam", "id=2\ntype=prox_cam\nmoving"}));
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
  level.instance.SetLocalTransform(vntest::PlacedAt(C3DVector(100, 0, 0)));
  m_Env.m_HasCamera = true;
  m_Env.m_Camera = C3DVector(10, 0, 0);
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(1), 1.0f);
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(2), 0.0f);
  m_Env.m_Camera = C3DVector(110, 0, 0);
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(1), 0.0f);
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(2), 1.0f);
}

TEST_F(TriggerTest, AvatarAndManualProximity) {
  MarkerMesh level(kTriggerMarkerJointType, C3DVector(0, 0, 0),
                   TriggerMarker(kUnitBox, 1.0f, {"id=3\ntype=prox_avatar"}));
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
  // A manual trigger has no joint, so its box is in world space. The later avatar position (6, 5,
  // 5.5) lies on two of its faces and still counts as inside.
  m_Manager.CreateManualTrigger(kManualProximityTrigger, 4, CBox(C3DVector(5, 5, 5), C3DVector(6, 6, 6)));

  m_Manager.Update();  // no avatar
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(3), 0.0f);
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(4), 0.0f);

  m_Env.m_HasAvatar = true;
  m_Env.m_Avatar = C3DVector(0.5f, 0, 0);
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(3), 1.0f);
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(4), 0.0f);

  m_Env.m_Avatar = C3DVector(6, 5, 5.5f);
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(3), 0.0f);
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(4), 1.0f);
}

// The mask 0x10 is tested against the update counter, so the trigger runs while bit 4 is set:
// counters 16 to 31, then 48 to 63. In between it keeps from asking the octree, which spreads out
// the cost of the query.
TEST_F(TriggerTest, ObjectProximityUpdatesOnSixteenOfEveryThirtyTwo) {
  MarkerMesh level(kTriggerMarkerJointType, C3DVector(0, 0, 0),
                   TriggerMarker(kUnitBox, 1.0f, {"id=7\ntype=prox_object"}));
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
  ASSERT_EQ(m_Manager.GetTriggers().size(), 1u);
  EXPECT_EQ(m_Manager.GetTriggers()[0]->m_UpdateMask, 0x10u);
  std::vector<uint32_t> updatedAt;
  for (int i = 0; i < 64; ++i) {
    const int before = m_Env.m_OctreeAsks;
    m_Manager.Update();
    // The environment counts octree queries, so a changed count means the trigger ran in this
    // update. The counter is read after Update and must be the value the mask was tested with: 15
    // has bit 4 clear, 16 has it set.
    if (m_Env.m_OctreeAsks != before) updatedAt.push_back(CTriggerManager::GetUpdateCounter());
  }
  std::vector<uint32_t> expected;
  for (uint32_t c = 16; c < 32; ++c) expected.push_back(c);
  for (uint32_t c = 48; c < 64; ++c) expected.push_back(c);
  EXPECT_EQ(updatedAt, expected);
}

// The trigger spends one update on finding its camera and reads the time only from the next one
// on. That is why the value is still 0 after the second update, although time 2.0 is already
// inside the window.
TEST_F(TriggerTest, ScriptTriggerFindsItsCameraFirstThenReadsTheWindow) {
  MarkerMesh level(kTriggerMarkerJointType, C3DVector(),
                   TriggerMarker(kUnitBox, 1.0f, {"id=8\ntype=script\ncamID=4\nstart=1.5\nend=3"}));
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
  m_Manager.Update();  // no camera: keeps looking, value stays 0
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(8), 0.0f);
  TestScriptCam camera(4);
  camera.m_Time = 2.0f;
  m_Env.m_ScriptCam = &camera;
  m_Manager.Update();  // found; value not changed in this update
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(8), 0.0f);
  // Both ends of the window from 1.5 to 3 are included. The values also fall back to 0, so the
  // trigger does not latch once it has been on.
  const std::pair<float, float> times[] = {
      {2.0f, 1.0f}, {1.5f, 1.0f}, {3.0f, 1.0f}, {3.01f, 0.0f}, {1.0f, 0.0f}};
  for (auto [time, expected] : times) {
    camera.m_Time = time;
    m_Manager.Update();
    EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(8), expected) << "time " << time;
  }
}

TEST_F(TriggerTest, GameWorldTriggerAnswersTheLevelsValueLive) {
  m_Manager.CreateGameWorldTrigger(1000);
  // The wind is set after the trigger is made and changed again between updates, so a value copied
  // at creation would fail here.
  m_Env.m_Wind = 0.4f;
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(1000), 0.4f);
  m_Env.m_Wind = 0.7f;
  m_Manager.Update();
  EXPECT_FLOAT_EQ(m_Manager.GetTriggerValue(1000), 0.7f);
}

// Five texts give three triggers: an unknown type and a missing type are skipped without
// disturbing the order of the rest. Types match in any letter case, a trailing comment is ignored
// and the id 2.9 is cut to 2.
TEST_F(TriggerTest, MarkerTextsMakeTheirKinds) {
  MarkerMesh level(
      kTriggerMarkerJointType, C3DVector(),
      TriggerMarker(kUnitBox, 1.0f,
                    {"id = 1\ntype = script\ncamID = 4 // a comment", "id = 2.9\ntype = PROX_CAM",
                     "id = 3\ntype = fog", "id = 4", "type = Inverse\ntargetID = 1"}));
  std::vector<CTrigger*> made;
  m_Manager.CreateTriggersFromMarker(&level.instance, 0, &made);
  // This has to stop the test on failure, since the lines below index made[0] to made[2].
  ASSERT_EQ(made.size(), 3u);
  EXPECT_EQ(made, m_Manager.GetTriggers());
  EXPECT_NE(dynamic_cast<CScriptTrigger*>(made[0]), nullptr);
  EXPECT_EQ(made[0]->m_Id, 1);
  EXPECT_EQ(static_cast<CScriptTrigger*>(made[0])->m_CameraId, 4);
  EXPECT_NE(dynamic_cast<CCameraProximityTrigger*>(made[1]), nullptr);
  EXPECT_EQ(made[1]->m_Id, 2);
  auto* inverse = dynamic_cast<CInverseTrigger*>(made[2]);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse->m_Id, 0);  // no id: 0
  EXPECT_EQ(inverse->m_TargetId, 1);
  EXPECT_EQ(static_cast<CAttachTrigger*>(made[1])->m_JointIndex, 0);
  EXPECT_EQ(static_cast<CAttachTrigger*>(made[1])->m_Owner, &level.instance);

  // A joint the mesh does not have makes nothing.
  m_Manager.CreateTriggersFromMarker(&level.instance, 1, &made);
  m_Manager.CreateTriggersFromMarker(&level.instance, -1, &made);
  EXPECT_EQ(made.size(), 3u);
}

// The block is a 32-byte header, with the text count at offset 28, followed by texts that each end
// in a zero byte. Reading has to stop at the end of the bytes whatever the count says, keep the
// texts already complete and log the mesh name.
TEST_F(TriggerTest, MarkerBlocksAreReadWithinTheirBytes) {
  std::vector<uint8_t> good =
      TriggerMarker(kUnitBox, 1.0f, {"id=1\ntype=prox_cam", "id=2\ntype=prox_cam", "id=3\ntype=prox_cam"});
  struct Case {
    const char* name;
    size_t keep;  // bytes of the good block kept
    uint32_t count;
    size_t expected;
    bool logged;
  };
  // Each text is 18 bytes plus its terminator, so the cut falls at 32 + 36 + 2 = 70, exactly
  // between the second and third text.
  const size_t firstTwo = 32 + 2 * std::string("id=1\ntype=prox_cam").size() + 2;
  const Case cases[] = {
      {"whole", good.size(), 3, 3, false},
      {"last text without its terminator", good.size() - 1, 3, 2, true},
      {"count beyond the texts", good.size(), 1000, 3, true},
      {"cut after two texts", firstTwo, 3, 2, true},
      {"header only", 32, 3, 0, true},
      {"shorter than the header", 31, 0, 0, true},
      {"empty", 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> block(good.begin(), good.begin() + static_cast<ptrdiff_t>(c.keep));
    // The count is overwritten only when the header is whole; for the shorter blocks the write
    // would run past the end of the vector.
    if (block.size() >= 32) std::memcpy(block.data() + 28, &c.count, 4);
    MarkerMesh level(kTriggerMarkerJointType, C3DVector(), block);
    LogCapture log;
    CTriggerManager manager;
    manager.CreateTriggersFromMarker(&level.instance, 0, nullptr);
    EXPECT_EQ(manager.GetTriggers().size(), c.expected);
    EXPECT_EQ(log.Contains("level.mesh"), c.logged) << log.Text();
  }
}

// Builds the file as a 32-bit record count, then a kind word per record. Only kind 0 carries more,
// an id and a box. The box start moves on by 10 for each box written, so skipped kinds leave no
// gap: the second box starts at x = 10.
std::vector<uint8_t> TriggerFile(const std::vector<std::pair<uint32_t, int32_t>>& records) {
  std::vector<uint8_t> out;
  Put(out, static_cast<uint32_t>(records.size()));
  float corner = 0.0f;
  for (auto [kind, id] : records) {
    Put(out, kind);
    if (kind != 0) continue;
    Put(out, id);
    PutBox(out, CBox(C3DVector(corner, 0, 0), C3DVector(corner + 1, 2, 3)));
    corner += 10.0f;
  }
  return out;
}

TEST_F(TriggerTest, TriggerFileRecordKinds) {
  const std::vector<uint8_t> bytes = TriggerFile({{0, 11}, {5, 0}, {0, 12}});
  // The kind-5 record is its kind word alone.
  ASSERT_EQ(bytes.size(), 4u + 32u + 4u + 32u);
  // The result counts the triggers made, not the records read: three records give 2. If the kind-5
  // record were taken to have a body, the reader would lose its place and miss id 12.
  EXPECT_EQ(m_Manager.LoadFromMemory(bytes.data(), bytes.size()), 2u);
  ASSERT_EQ(m_Manager.GetTriggers().size(), 2u);
  auto* first = dynamic_cast<CManualProximityTrigger*>(m_Manager.GetTriggers()[0]);
  auto* second = dynamic_cast<CManualProximityTrigger*>(m_Manager.GetTriggers()[1]);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->m_Id, 11);
  EXPECT_EQ(second->m_Id, 12);
  EXPECT_FLOAT_EQ(second->m_Box.min.x, 10.0f);
  EXPECT_FLOAT_EQ(second->m_Box.max.z, 3.0f);
  // The first box measures 1 by 2 by 3 from the origin. Its centre is (0.5, 1, 1.5), and the
  // radius of 0.5 is half the x side, here also the shortest.
  EXPECT_FLOAT_EQ(first->GetRadius(), 0.5f);
  C3DVector centre;
  first->GetPosition(centre);
  EXPECT_EQ(centre, C3DVector(0.5f, 1.0f, 1.5f));

  // The manual kinds: 0 proximity, 1 plain, others none.
  EXPECT_NE(dynamic_cast<CManualProximityTrigger*>(m_Manager.CreateManualTrigger(0, 1, kUnitBox)), nullptr);
  CTrigger* plain = m_Manager.CreateManualTrigger(1, 1, kUnitBox);
  EXPECT_TRUE(plain != nullptr && dynamic_cast<CManualProximityTrigger*>(plain) == nullptr);
  EXPECT_EQ(m_Manager.CreateManualTrigger(2, 1, kUnitBox), nullptr);
  // Two triggers came from the file and two from the manual calls; the refused kind 2 must not
  // leave an entry behind.
  EXPECT_EQ(m_Manager.GetTriggers().size(), 4u);
}

TEST_F(TriggerTest, TruncatedTriggerFileKeepsWhatCameBeforeTheCut) {
  const std::vector<uint8_t> whole = TriggerFile({{0, 11}, {5, 0}, {0, 12}});
  struct Case {
    const char* name;
    size_t keep;
    uint32_t count;
    uint32_t expected;
  };
  // The whole file is 4 + 32 + 4 + 32 = 72 bytes. Keeping 40 leaves the first box and the kind-5
  // word, hence one trigger. With the huge count the loop has to end when the bytes run out, not
  // when the count does.
  const Case cases[] = {
      {"cut inside the last record", whole.size() - 1, 3, 1},
      {"cut after the kind-5 record", 40, 3, 1},
      {"cut inside the first record", 20, 3, 0},
      {"count only", 4, 3, 0},
      {"shorter than the count", 3, 3, 0},
      {"count larger than the records", whole.size(), 0xFFFFFFFFu, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.keep));
    if (bytes.size() >= 4) std::memcpy(bytes.data(), &c.count, 4);
    LogCapture log;
    CTriggerManager manager;
    // The returned number and the stored list must agree, so a record cut short may not leave a
    // half-read trigger in the manager.
    EXPECT_EQ(manager.LoadFromMemory(bytes.data(), bytes.size()), c.expected);
    EXPECT_EQ(manager.GetTriggers().size(), c.expected);
    EXPECT_TRUE(log.Contains("CTriggerManager: trigger file")) << log.Text();
  }
}

TEST_F(TriggerTest, TriggerFileFromDiskAndMissing) {
  ScopedTempDir dir;
  WriteBytes("level_triggers.bin", TriggerFile({{0, 3}}));
  EXPECT_TRUE(m_Manager.Load("level_triggers.bin"));
  EXPECT_EQ(m_Manager.GetTriggers().size(), 1u);

  LogCapture log;
  EXPECT_FALSE(m_Manager.Load("other_triggers.bin"));
  EXPECT_TRUE(log.Contains("Error Loading File: 'other_triggers.bin' - Check Path and File Exists!"));
  // A failed load leaves the triggers of the earlier file in place; clearing them is a separate
  // step.
  EXPECT_EQ(m_Manager.GetTriggers().size(), 1u);
  m_Manager.DeleteAllTriggers();
  EXPECT_TRUE(m_Manager.GetTriggers().empty());
}

}  // namespace
