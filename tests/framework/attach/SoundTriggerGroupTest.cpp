// Animation sound triggers: when they fire as animations play and wrap, and
// when their sounds stop.

#include <gtest/gtest.h>

#include <filesystem>

#include "AnimationFixtures.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "WaveFixtures.h"
#include "framework/attach/SoundTriggerGroup.h"
#include "render/device/KeyTrack.h"
#include "render/scene/KeySequenceXForm.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SoundTrigger.h"
#include "render/scene/XFormAutoBlendOperation.h"
#include "platform/audio/null/NullAudio.h"
#include "sound/SoundMan.h"
#include "sound/VorbisActiveSound.h"
#include "core/resources/ResourceTable.h"
#include "tests/framework/WorldTestSupport.h"
#include "tests/framework/attach/AttachTestSupport.h"

using namespace vntest;

namespace {

// Drives a sound trigger group through an animated mesh and checks on a null audio device which
// sounds it starts and stops. Load puts trigger records on the mesh and lets the carrier build the
// group from them, Play puts a key sequence on the mesh's node, and FiresAt sets that sequence's
// time by hand, ticks the group and watches the device's play count. The group reads records that
// the mesh owns, so a test that loads a second time deletes the carrier's effects first. The
// weight test needs no group and builds its own operation stacks.
class SoundTriggerGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWave("step.wav");
    m_Sounds = m_World.GetSoundMan();
    // Slot 3 of the carrier's trigger values starts fully on; a record listens to it by setting
    // m_EventID to 3.
    m_Carrier.m_Values[3] = 1.0f;
    // A node with a key track blends one sequence into the next.
    m_Track.m_HasKeys = 1;
    Node()->SetKeyTrack(&m_Track);
  }
  SoundTrigger Record(float time) {
    SoundTrigger record;
    record.m_WavFilename = "step.wav";
    record.m_AnimationName = "walk";
    record.m_LocalAnimationTriggerTime = time;
    record.m_bStackablePlayedSound = true;
    return record;
  }
  // Clearing destroys the records of the previous load, so a group made from them must be gone by
  // then. The cast gives null if the last effect on the carrier is not a sound trigger group.
  CSoundTriggerGroup* Load(const std::vector<SoundTrigger>& records) {
    m_Mesh.mesh.m_SoundTriggers.clear();
    for (const SoundTrigger& record : records)
      m_Mesh.mesh.m_SoundTriggers.push_back(std::make_unique<SoundTrigger>(record));
    m_Carrier.LoadAttachEffects(&m_Mesh.instance);
    return dynamic_cast<CSoundTriggerGroup*>(m_Carrier.GetAttachObjects().back());
  }
  CXFormNode* Node() { return &m_Mesh.instance; }
  plat::audio::NullDevice* Output() { return dynamic_cast<plat::audio::NullDevice*>(m_Sounds->GetAudioDevice()); }
  // Sounds started on the output.
  size_t Plays() { return Output()->CountCalls(plat::audio::AudioCall::Play); }
  // With blend 0 the new sequence replaces what plays; with a longer one a blend operation goes on
  // top of the stack and the old sequence stays in the mix. The sequence is handed pointers into
  // the table, so the table must outlive it.
  CKeySequenceXForm* Play(const CAnimSequenceTable& table, size_t record, float blend = 0.0f) {
    return Node()->AddKeySequence(&table, &table.m_Records[record], 0.0f, blend, false, 1.0f);
  }
  // Nothing plays any more; the operations go at once.
  void Clear() {
    Node()->ClearOperands(true);
    Node()->AdvanceOperations(0.0f);
  }
  // Plays started at each of the sequence's times.
  std::vector<float> FiresAt(CSoundTriggerGroup* group, CKeySequenceXForm* sequence,
                             const std::vector<float>& times) {
    // The time is written straight into the sequence, so the group sees exactly the listed steps.
    // A time is listed once even if several sounds start in its tick.
    std::vector<float> fired;
    for (float t : times) {
      sequence->m_Time = t;
      const size_t before = Plays();
      group->Tick(0.1f);
      if (Plays() != before) fired.push_back(t);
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
  CKeyTrack m_Track;
  // Looping one-second walk (record 0), run (2) and idle (4).
  const CAnimSequenceTable m_Table = MakeSequenceTable({{"walk", 1}, {"run", 1}, {"idle", 1}});
  TestCarrier m_Carrier;
};

TEST_F(SoundTriggerGroupTest, FiresWhenTheTimeIsCrossedAndAgainAfterAWrap) {
  CSoundTriggerGroup* group = Load({Record(0.5f)});
  ASSERT_NE(group, nullptr);
  // The times below run on past one second, so 1.55 is 0.55 into the second pass. The step from
  // 1.9 to 2.45 wraps from 0.9 to 0.45 and passes no trigger, and 2.5 lands exactly on 0.5, which
  // already counts as crossed.
  CKeySequenceXForm* walk = Play(m_Table, 0);
  // Time of a looping one-second walk.
  EXPECT_EQ(FiresAt(group, walk, {0.4f, 0.6f, 0.7f, 1.0f, 1.2f, 1.55f, 1.9f, 2.45f, 2.5f}),
            (std::vector<float>{0.6f, 1.55f, 2.5f}));
}

TEST_F(SoundTriggerGroupTest, FiringByPlayMode) {
  struct Case {
    const char* name;
    uint32_t mode;
    float trigger;
    std::vector<float> times;
    std::vector<float> fired;
  };
  // A looping walk would reach 0.5 again at 1.5; in the run-once case the time is held at the last
  // frame, beyond the trigger, so there is no second sound.
  const Case cases[] = {
      {"time 0 fires on the first tick", 1, 0.0f, {0.0f, 0.3f}, {0.0f}},
      // Backwards the time runs 1 - t: 0.8, 0.6 (crosses 0.7), 0.45, wrap, 0.65.
      {"backwards", 3, 0.7f, {0.2f, 0.4f, 0.55f, 1.05f, 1.35f, 1.45f}, {0.4f, 1.35f}},
      // Clamped to the last frame, 1 - 1/30 s.
      {"once forwards stops at the end", 0, 0.5f, {0.4f, 0.6f, 1.5f, 2.6f}, {0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CAnimSequenceTable table = MakeSequenceTable({{"walk", c.mode}});
    Clear();
    // The old group goes before Load clears the records it reads.
    m_Carrier.DeleteAttachObjects();
    CSoundTriggerGroup* group = Load({Record(c.trigger)});
    EXPECT_EQ(FiresAt(group, Play(table, 0), c.times), c.fired);
    // The sequence points into this pass's table, so it has to leave the node before the table is
    // destroyed.
    Clear();
  }
}

TEST_F(SoundTriggerGroupTest, NonStackableDoesNotFireWhileItsSoundPlays) {
  SoundTrigger record = Record(0.5f);
  record.m_bStackablePlayedSound = false;
  CSoundTriggerGroup* group = Load({record});
  // The second pass crosses 0.5 between 1.2 and 1.6, but the sound from 0.6 is still playing and
  // the crossing is dropped.
  CKeySequenceXForm* walk = Play(m_Table, 0);
  EXPECT_EQ(FiresAt(group, walk, {0.4f, 0.6f, 1.2f, 1.6f}), (std::vector<float>{0.6f}));
  // Once its sound has ended the next crossing fires again.
  Output()->AdvanceClock(1.0);
  EXPECT_EQ(FiresAt(group, walk, {2.2f, 2.6f}), (std::vector<float>{2.6f}));
}

TEST_F(SoundTriggerGroupTest, LocalTriggerGatesTheVolume) {
  SoundTrigger record = Record(0.5f);
  record.m_EventID = 3;
  record.m_VolumeScalar = 0.8f;
  CSoundTriggerGroup* group = Load({record});
  CKeySequenceXForm* walk = Play(m_Table, 0);
  // A trigger value of 0 keeps the crossing of 0.5 silent. With the value at 0.5 the same crossing
  // one pass later starts one sound, at volume 0.8 x 0.5 = 0.4.
  m_Carrier.m_Values[3] = 0.0f;
  EXPECT_TRUE(FiresAt(group, walk, {0.4f, 0.6f}).empty());
  m_Carrier.m_Values[3] = 0.5f;
  EXPECT_EQ(FiresAt(group, walk, {1.4f, 1.6f}).size(), 1u);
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
  FiresAt(group, Play(m_Table, 0), {0.0f, 0.2f});
  const SoundTriggerEntry* entry = group->GetEntries().front();
  ASSERT_TRUE(entry->HasSounds());
  EXPECT_TRUE(m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc.m_Loop);

  // Replaced on the stack: the entry fades, its sound stops, its time resets.
  Play(m_Table, 2);
  // One tick takes the entry all the way: its sound is gone and the fading list is empty again.
  // The last time of -1 lies before time 0, so an early trigger is crossed anew when the walk
  // returns.
  group->Tick(0.1f);
  EXPECT_FALSE(entry->HasSounds());
  EXPECT_TRUE(group->GetFadingEntries().empty());
  EXPECT_FLOAT_EQ(entry->m_LastTime, -1.0f);

  // Blended over by the run: kept while the walk still shows, stopped once
  // the blend has taken it out completely.
  Clear();
  FiresAt(group, Play(m_Table, 0), {0.0f, 0.2f});
  ASSERT_TRUE(entry->HasSounds());
  Play(m_Table, 2, 1.0f);
  // The blend operation sits on top of the stack, above both sequences. Setting its elapsed time
  // by hand leaves the walk a share at 0.7 of the one-second blend and none at 1.0.
  auto* blend = dynamic_cast<CXFormAutoBlendOperation*>(Node()->m_OpStack.m_Operands.back().m_pOp);
  ASSERT_NE(blend, nullptr);
  blend->m_Elapsed = 0.7f;
  group->Tick(0.1f);
  EXPECT_TRUE(entry->HasSounds());
  blend->m_Elapsed = 1.0f;
  group->Tick(0.1f);
  EXPECT_FALSE(entry->HasSounds());
}

// A blend joins the two results below it, the newer with its weight w and the older with 1 - w,
// and an animation's weight is the product of its shares on the way up. An absent animation gives
// -1, which keeps it apart from one blended out to 0.
TEST_F(SoundTriggerGroupTest, EffectiveWeightOfAnAnimation) {
  // A sequence by its record in the table, or a blend (-1) of a weight.
  struct Op {
    int record;
    float weight;
  };
  struct Case {
    const char* name;
    std::vector<Op> bottomFirst;
    float expected;
  };
  // In the nested case walk and idle blend at 0.5, then the run comes in at 0.2 and leaves the
  // walk 0.5 x 0.8 = 0.4. In the last case the blend takes just the run and idle above the walk,
  // which keeps 1.
  const Case cases[] = {
      {"alone", {{0, 0}}, 1.0f},
      {"missing", {{2, 0}}, -1.0f},
      {"newer input of a blend", {{2, 0}, {0, 0}, {-1, 0.25f}}, 0.25f},
      {"older input of a blend", {{0, 0}, {2, 0}, {-1, 0.25f}}, 0.75f},
      {"fully blended out", {{0, 0}, {2, 0}, {-1, 1.0f}}, 0.0f},
      {"nested blends", {{0, 0}, {4, 0}, {-1, 0.5f}, {2, 0}, {-1, 0.2f}}, 0.8f * 0.5f},
      {"finished blend above", {{0, 0}, {2, 0}, {4, 0}, {-1, 0.9f}}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXFormNode node;
    for (const Op& op : c.bottomFirst) {
      std::unique_ptr<CXFormControlOp> added;
      if (op.record < 0) {
        // A duration of one second and a curve from 0 to 1 make the elapsed time equal to the
        // weight.
        auto blend = std::make_unique<CXFormAutoBlendOperation>(1.0f, std::vector<float>{0.0f, 1.0f});
        blend->m_Elapsed = op.weight;
        added = std::move(blend);
      } else {
        added =
            std::make_unique<CKeySequenceXForm>(&m_Table, &m_Table.m_Records[size_t(op.record)], 0.0f, 1.0f);
      }
      // The operand takes the bare pointer first, because moving the operation into the node
      // empties added.
      node.AddOperand(added.get(), -1, false, false);
      node.PushControlOp(std::move(added));
    }
    EXPECT_FLOAT_EQ(GetEffectiveAnimationWeight(node.m_OpStack, "walk"), c.expected);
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
  // Without fading, the minimum and maximum distance are both 1000000, and the record's radii of 6
  // and 30 do not count.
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
    Clear();
    // The pass before left the mesh 40 units away; the sound has to start at the origin again, in
    // range and where the position check expects it.
    m_Mesh.instance.SetLocalTransform(vntest::PlacedAt(C3DVector()));
    m_Carrier.DeleteAttachObjects();
    CSoundTriggerGroup* group = Load({record});
    CKeySequenceXForm* walk = Play(m_Table, 0);
    ASSERT_EQ(FiresAt(group, walk, {0.4f, 0.6f}).size(), 1u);
    const SoundTriggerEntry* entry = group->GetEntries().front();
    ASSERT_TRUE(entry->HasSounds());
    // This reference points into the active sound. The tick after the move may end that sound, so
    // the later check looks it up again by its handle.
    const ActiveSoundDesc& d = m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc;
    EXPECT_EQ(d.GetPosition(), C3DVector(0, 0, 2));
    EXPECT_FLOAT_EQ(d.m_3D.maxDistance, c.maxDistance);
    EXPECT_FLOAT_EQ(d.m_3D.minDistance, c.fades ? 6.0f : 1000000.0f);
    // 40 is beyond the range of 30 but far within 1000000. The step to 0.7 crosses no trigger, so
    // that tick can only move or stop the sound already playing.
    m_Mesh.instance.SetLocalTransform(vntest::PlacedAt(C3DVector(40, 0, 0)));
    FiresAt(group, walk, {0.7f});
    EXPECT_EQ(entry->HasSounds(), c.keptFarAway);
    if (entry->HasSounds()) {
      EXPECT_EQ(m_Sounds->GetActiveSound(entry->m_Handles.front())->m_Desc.GetPosition(), C3DVector(40, 0, 2));
    }
  }
}

// The records come from the mesh's side file: the group plays what the file
// says, for the animation it names, at the joint the loader added.
TEST_F(SoundTriggerGroupTest, PlaysTheTriggersOfTheMeshsSideFile) {
  // The second block leaves out most of the fields and must load all the same.
  WriteText("crew.sndt",
            "SOUND_TRIGGER_VERSION = 1.8\nNumTriggers = 2\n"
            "----\nm_WavFilename = \"C:\\game\\data\\step.wav\"\nm_AnimationName = \"walk\"\n"
            "m_TriggerNameReference = \"\"\nm_JointName = \"\"\nm_bOnScreenOnly = false\n"
            "m_AttachPosition = 0, 0, 2\nm_LocalAnimationTriggerTime = 0.5\nm_bLooping = false\n"
            "m_bFadesWithDistance = false\nm_bPositionalSound = true\nm_bEndWithAnimation = false\n"
            "m_bStackablePlayedSound = true\nm_VolumeScalar = 1\nm_OrthoRadius = 60\n"
            "m_PerspectiveRadius = 60\nm_MinOrthoRadius = 5\nm_MinPerspectiveRadius = 5\nm_EventID = 0\n"
            "----\nm_WavFilename = \"step.wav\"\nm_AnimationName = \"run\"\n"
            "m_LocalAnimationTriggerTime = 0.2\nm_bStackablePlayedSound = true\nm_VolumeScalar = 1\n");
  // Only the shortened path leads to a sound.
  std::filesystem::create_directories("data");
  WriteWave("data/step.wav");
  LoadSoundTriggers(&m_Mesh.mesh);
  ASSERT_EQ(m_Mesh.mesh.m_SoundTriggers.size(), 2u);
  EXPECT_EQ(m_Mesh.mesh.m_SoundTriggers[0]->m_WavFilename, "data\\step.wav");
  m_Carrier.LoadAttachEffects(&m_Mesh.instance);
  auto* group = dynamic_cast<CSoundTriggerGroup*>(m_Carrier.GetAttachObjects().back());
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->GetEntries().size(), 2u);
  // Only the walk plays, so the step from 0.1 to 0.3 passes the run's trigger at 0.2 without a
  // sound.
  CKeySequenceXForm* walk = Play(m_Table, 0);
  EXPECT_EQ(FiresAt(group, walk, {0.1f, 0.3f, 0.6f, 0.9f}), (std::vector<float>{0.6f}));
}

// The shipped bulldozer's side file plays the spark as its blade digs: a
// sound from an Ogg file, streamed, started by the trigger as "Dig" begins.
TEST_F(SoundTriggerGroupTest, TheShippedBulldozerPlaysItsOggSparkAsItDigs) {
  const std::filesystem::path shipped = std::filesystem::path(VN_BUILD_DIR) / "data";
  std::filesystem::create_directories("data/sounds/effects");
  std::filesystem::create_directories("data/sounds/vehicles");
  for (const char* file : {"sounds/effects/spark.ogg", "sounds/vehicles/bulldozer_engine.wav"})
    std::filesystem::copy_file(shipped / file, std::filesystem::path("data") / file);
  // Copied under the test mesh's name, crew, because that is where the loader looks for the
  // triggers of crew.mesh.
  std::filesystem::copy_file(shipped / "objects/units/bulldozer/bulldozer.sndt", "crew.sndt");
  LoadSoundTriggers(&m_Mesh.mesh);
  ASSERT_EQ(m_Mesh.mesh.m_SoundTriggers.size(), 4u);
  m_Carrier.LoadAttachEffects(&m_Mesh.instance);
  auto* group = dynamic_cast<CSoundTriggerGroup*>(m_Carrier.GetAttachObjects().back());
  ASSERT_NE(group, nullptr);
  const CAnimSequenceTable table = MakeSequenceTable({{"Dig", 1}});
  CKeySequenceXForm* dig = Play(table, 0);
  dig->m_Time = 0.1f;
  const size_t before = Plays();
  group->Tick(0.1f);
  EXPECT_GT(Plays(), before);
  const int32_t spark = GetResourceTable()->Register("data/sounds/effects/spark.ogg");
  EXPECT_EQ(GetResourceTable()->GetType(spark), 8u);
  size_t streamed = 0;
  // A handle without a sound gives null, which the cast passes on as null, so just the streamed
  // sounds are counted.
  for (SoundHandle handle = 1; handle < 64; ++handle)
    if (dynamic_cast<CVorbisActiveSound*>(m_Sounds->GetActiveSound(handle)) != nullptr) ++streamed;
  EXPECT_EQ(streamed, 1u);
}

}  // namespace
