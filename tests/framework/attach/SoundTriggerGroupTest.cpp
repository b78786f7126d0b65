// Animation sound triggers: when they fire as animations play and wrap, and
// when their sounds stop.

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "framework/sound/SoundTriggerGroup.h"
#include "sound/SoundMan.h"
#include "tests/framework/WorldTestSupport.h"
#include "tests/framework/attach/AttachTestSupport.h"

using namespace vntest;

namespace {

class SoundTriggerGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText("step.wav", "RIFF");
    m_Sounds = m_World.GetSoundMan();
    m_Walk.m_Name = "walk";
    m_Walk.m_PlayMode = kPlayLoop;
    m_Walk.m_Length = 1.0f;
    m_Run.m_Name = "run";
    m_Run.m_PlayMode = kPlayLoop;
    m_Run.m_Length = 1.0f;
    m_Carrier.m_Values[3] = 1.0f;
  }
  SoundTrigger Record(float time) {
    SoundTrigger record;
    record.m_WavFilename = "step.wav";
    record.m_AnimationName = "walk";
    record.m_LocalAnimationTriggerTime = time;
    record.m_bStackablePlayedSound = true;
    return record;
  }
  CSoundTriggerGroup* Load(const std::vector<SoundTrigger>& records) {
    m_Mesh.mesh.m_SoundTriggers = records;
    m_Carrier.LoadAttachEffects(&m_Mesh.instance);
    return dynamic_cast<CSoundTriggerGroup*>(m_Carrier.GetAttachObjects().back());
  }
  XFormOp& PushSequence(CKeySequenceXForm* sequence, float elapsed = 0.0f) {
    m_Mesh.instance.GetOpStack()->Push({kXFormOpKeySequence, sequence, elapsed, 1.0f});
    return m_Mesh.instance.GetOpStack()->m_Ops.back();
  }
  // Plays started at each of the elapsed times.
  std::vector<float> FiresAt(CSoundTriggerGroup* group, int32_t op, const std::vector<float>& times) {
    std::vector<float> fired;
    for (float t : times) {
      m_Mesh.instance.GetOpStack()->m_Ops[static_cast<size_t>(op)].m_Elapsed = t;
      const uint32_t before = m_Sounds->m_PlayCount;
      group->Tick(0.1f);
      if (m_Sounds->m_PlayCount != before) fired.push_back(t);
    }
    return fired;
  }

  ScopedTempDir m_Dir;
  Journal m_Journal;
  TestWorld m_World{&m_Journal};
  CSoundMan* m_Sounds = nullptr;
  // The mesh and the animations outlive the carrier: its effects read their
  // records until they are deleted.
  EffectMesh m_Mesh{"crew.mesh"};
  CKeySequenceXForm m_Walk, m_Run;
  TestCarrier m_Carrier;
};

TEST_F(SoundTriggerGroupTest, FiresWhenTheTimeIsCrossedAndAgainAfterAWrap) {
  CSoundTriggerGroup* group = Load({Record(0.5f)});
  ASSERT_NE(group, nullptr);
  PushSequence(&m_Walk);
  // Elapsed time of a looping one-second walk.
  EXPECT_EQ(FiresAt(group, 0, {0.4f, 0.6f, 0.7f, 1.0f, 1.2f, 1.55f, 1.9f, 2.45f, 2.5f}),
            (std::vector<float>{0.6f, 1.55f, 2.5f}));
}

TEST_F(SoundTriggerGroupTest, FiringByPlayMode) {
  struct Case {
    const char* name;
    int32_t mode;
    float trigger;
    std::vector<float> times;
    std::vector<float> fired;
  };
  const Case cases[] = {
      {"time 0 fires on the first tick", kPlayLoop, 0.0f, {0.0f, 0.3f}, {0.0f}},
      // Backwards the time runs 1 - t: 0.8, 0.6 (crosses 0.7), 0.45, wrap, 0.65.
      {"backwards", kPlayLoopBackwards, 0.7f, {0.2f, 0.4f, 0.55f, 1.05f, 1.35f, 1.45f}, {0.4f, 1.35f}},
      {"once forwards stops at the end", kPlayOnceForwards, 0.5f, {0.4f, 0.6f, 1.5f, 2.6f}, {0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CKeySequenceXForm sequence;
    sequence.m_Name = "walk";
    sequence.m_PlayMode = c.mode;
    sequence.m_Length = 1.0f;
    m_Mesh.instance.GetOpStack()->Clear();
    m_Carrier.DeleteAttachObjects();
    CSoundTriggerGroup* group = Load({Record(c.trigger)});
    PushSequence(&sequence);
    EXPECT_EQ(FiresAt(group, 0, c.times), c.fired);
  }
}

TEST_F(SoundTriggerGroupTest, NonStackableDoesNotFireWhileItsSoundPlays) {
  SoundTrigger record = Record(0.5f);
  record.m_bStackablePlayedSound = false;
  CSoundTriggerGroup* group = Load({record});
  PushSequence(&m_Walk);
  EXPECT_EQ(FiresAt(group, 0, {0.4f, 0.6f, 1.2f, 1.6f}), (std::vector<float>{0.6f}));
  // Once its sound has ended the next crossing fires again.
  m_Sounds->m_Sounds.clear();
  EXPECT_EQ(FiresAt(group, 0, {2.2f, 2.6f}), (std::vector<float>{2.6f}));
}

TEST_F(SoundTriggerGroupTest, LocalTriggerGatesTheVolume) {
  SoundTrigger record = Record(0.5f);
  record.m_EventID = 3;
  record.m_VolumeScalar = 0.8f;
  CSoundTriggerGroup* group = Load({record});
  PushSequence(&m_Walk);
  m_Carrier.m_Values[3] = 0.0f;
  EXPECT_TRUE(FiresAt(group, 0, {0.4f, 0.6f}).empty());
  m_Carrier.m_Values[3] = 0.5f;
  EXPECT_EQ(FiresAt(group, 0, {1.4f, 1.6f}).size(), 1u);
  const SoundTriggerEntry* entry = group->GetEntries().front();
  ASSERT_EQ(entry->m_Handles.size(), 1u);
  EXPECT_FLOAT_EQ(m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc.m_Volume, 0.4f);
  // The trigger falling to 0 stops what plays.
  m_Carrier.m_Values[3] = 0.0f;
  group->Tick(0.1f);
  EXPECT_TRUE(entry->m_Handles.empty());
  std::set<uint32_t> ids;
  group->CollectLocalTriggerIds(ids);
  EXPECT_EQ(ids, std::set<uint32_t>{3});
}

TEST_F(SoundTriggerGroupTest, LoopingSoundStopsWhenItsAnimationLeavesOrIsBlendedOut) {
  SoundTrigger record = Record(0.1f);
  record.m_bLooping = true;
  CSoundTriggerGroup* group = Load({record});
  CXFormOpStack& stack = *m_Mesh.instance.GetOpStack();
  PushSequence(&m_Walk, 0.0f);
  FiresAt(group, 0, {0.0f, 0.2f});
  const SoundTriggerEntry* entry = group->GetEntries().front();
  ASSERT_TRUE(entry->HasSounds());
  EXPECT_TRUE(m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc.m_Loop);

  // Replaced on the stack: the entry fades, its sound stops, its time resets.
  stack.Clear();
  PushSequence(&m_Run);
  group->Tick(0.1f);
  EXPECT_FALSE(entry->HasSounds());
  EXPECT_TRUE(group->GetFadingEntries().empty());
  EXPECT_FLOAT_EQ(entry->m_LastTime, -1.0f);

  // Under a blend: kept while it still shows, stopped at weight 0.
  stack.Clear();
  PushSequence(&m_Walk, 0.0f);
  stack.Push({kXFormOpBlend, nullptr, 0.0f, 0.3f});
  FiresAt(group, 0, {0.0f, 0.2f});
  ASSERT_TRUE(entry->HasSounds());
  stack.m_Ops[1].m_Weight = 0.0f;
  group->Tick(0.1f);
  EXPECT_FALSE(entry->HasSounds());
}

TEST_F(SoundTriggerGroupTest, EffectiveWeightOfAnAnimation) {
  CKeySequenceXForm idle;
  idle.m_Name = "idle";
  struct Op {
    int32_t kind;
    CKeySequenceXForm* sequence;
    float weight;
  };
  struct Case {
    const char* name;
    std::vector<Op> bottomFirst;
    float expected;
  };
  const Case cases[] = {
      {"alone", {{3, &m_Walk, 1}}, 1.0f},
      {"missing", {{3, &m_Run, 1}}, -1.0f},
      {"nearer operand of a blend", {{3, &m_Run, 1}, {3, &m_Walk, 1}, {4, nullptr, 0.25f}}, 0.25f},
      {"farther operand of a blend", {{3, &m_Walk, 1}, {3, &m_Run, 1}, {5, nullptr, 0.25f}}, 0.75f},
      {"fully blended out", {{3, &m_Walk, 1}, {3, &m_Run, 1}, {4, nullptr, 1.0f}}, 0.0f},
      {"nested blends",
       {{3, &m_Walk, 1}, {3, &idle, 1}, {4, nullptr, 0.5f}, {3, &m_Run, 1}, {4, nullptr, 0.2f}},
       0.8f * 0.5f},
      {"finished blend above", {{3, &m_Walk, 1}, {3, &m_Run, 1}, {3, &idle, 1}, {4, nullptr, 0.9f}}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXFormOpStack stack;
    for (const Op& op : c.bottomFirst) stack.Push({op.kind, op.sequence, 0.0f, op.weight});
    EXPECT_FLOAT_EQ(GetEffectiveAnimationWeight(stack, "walk"), c.expected);
  }
}

TEST_F(SoundTriggerGroupTest, PositionalSoundsFollowTheJointAndFadeOutOfRange) {
  MeshJointRecord joint;
  joint.m_Transform.position = C3DVector(0, 0, 2);
  m_Mesh.mesh.m_JointRecords.push_back(joint);
  struct Case {
    const char* name;
    bool looping;
    bool fades;
    float maxDistance;
    bool keptFarAway;
  };
  const Case cases[] = {
      {"not looping: stopped out of range", false, true, 30.0f, false},
      {"looping: keeps playing", true, true, 30.0f, true},
      {"no fading: range 1000000", false, false, 1000000.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundTrigger record = Record(0.5f);
    record.m_bPositionalSound = true;
    record.m_bLooping = c.looping;
    record.m_bFadesWithDistance = c.fades;
    record.m_PerspectiveRadius = 30.0f;
    record.m_MinPerspectiveRadius = 6.0f;
    record.m_JointIndex = 0;
    m_Mesh.instance.GetOpStack()->Clear();
    m_Mesh.instance.SetLocalTransform(vntest::PlacedAt(C3DVector()));
    m_Sounds->m_ListenerPosition = C3DVector();
    m_Carrier.DeleteAttachObjects();
    CSoundTriggerGroup* group = Load({record});
    PushSequence(&m_Walk);
    ASSERT_EQ(FiresAt(group, 0, {0.4f, 0.6f}).size(), 1u);
    const SoundTriggerEntry* entry = group->GetEntries().front();
    ASSERT_TRUE(entry->HasSounds());
    const ActiveSoundDesc& d = m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc;
    EXPECT_EQ(d.m_Position, C3DVector(0, 0, 2));
    EXPECT_FLOAT_EQ(d.m_MaxDistance, c.maxDistance);
    EXPECT_FLOAT_EQ(d.m_MinDistance, c.fades ? 6.0f : 1000000.0f);
    m_Mesh.instance.SetLocalTransform(vntest::PlacedAt(C3DVector(40, 0, 0)));
    FiresAt(group, 0, {0.7f});
    EXPECT_EQ(entry->HasSounds(), c.keptFarAway);
    if (entry->HasSounds()) {
      EXPECT_EQ(m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc.m_Position, C3DVector(40, 0, 2));
    }
  }
}

}  // namespace
