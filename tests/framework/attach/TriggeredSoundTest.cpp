// Triggered sounds of effect markers: choice of files, repeats, counts, cuts
// and the shape of their play requests.

#include <gtest/gtest.h>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "WaveFixtures.h"
#include "core/text/KeyValueParser.h"
#include "framework/attach/TriggeredSound.h"
#include "platform/rand/Rand.h"
#include "platform/audio/null/NullAudio.h"
#include "sound/SoundMan.h"
#include "tests/framework/WorldTestSupport.h"
#include "tests/framework/attach/AttachTestSupport.h"

using namespace vntest;

namespace {

// Builds binary sound records, hangs them on a marker of a test mesh and ticks the triggered sound
// the carrier makes from them. SoundSpec holds a record's values in readable form, SoundRecord
// lays them out as bytes, Load turns those into an effect, and Run ticks it and lists the file
// index of each play. Plays are counted by the effect itself; what really sounds is checked
// through the sound manager and its null device. The last two tests work without the carrier: one
// turns authoring text into bytes and reads them back, the other reads damaged bytes.
struct SoundSpec {
  Ref ref{0, 1, 0};
  int32_t category = 0;
  float volume = 1.0f;
  float height = 0.0f;
  float maxRadius = 0.0f;
  float minRadius = 0.0f;
  float inner = 360.0f;
  float outer = 360.0f;
  bool looping = false;
  bool moving = false;
  float playTime = -1.0f;
  uint32_t maxCount = 0xFFFFFFFFu;
  bool random = false;
  uint32_t version = 1002;
  // name, probability, delay
  std::vector<std::tuple<std::string, float, float>> files = {{"a.wav", 1.0f, 0.0f}};
};

// Writes a packed layout: a 75-byte header, then 12 bytes per file (name offset, probability,
// delay), then the names with their terminators. The order and widths of the writes are the
// format, so a change here also moves the offsets that RecordsAreReadWithinTheirBytes patches.
std::vector<uint8_t> SoundRecord(const SoundSpec& s) {
  std::vector<uint8_t> out;
  Put(out, s.version);
  PutRef(out, s.ref);
  Put(out, s.category);
  Put(out, s.volume);
  Put(out, s.height);
  Put(out, s.maxRadius);
  Put(out, s.minRadius);
  Put(out, s.inner);
  Put(out, s.outer);
  Put(out, static_cast<uint8_t>(s.looping));
  Put(out, static_cast<uint8_t>(s.moving));
  Put(out, s.playTime);
  Put(out, s.maxCount);
  Put(out, static_cast<uint32_t>(s.files.size()));
  Put(out, static_cast<uint8_t>(s.random));
  float sum = 0.0f;
  for (const auto& f : s.files) sum += std::get<1>(f);
  Put(out, sum);
  // Offsets count from the start of the record. With a.wav and b.wav the names begin at 75 + 24 =
  // 99, and the second, after five characters and a terminator, at 105.
  uint32_t offset = 75 + 12 * static_cast<uint32_t>(s.files.size());
  for (const auto& f : s.files) {
    Put(out, offset);
    Put(out, std::get<1>(f));
    Put(out, std::get<2>(f));
    offset += static_cast<uint32_t>(std::get<0>(f).size() + 1);
  }
  for (const auto& f : s.files) PutBytes(out, std::get<0>(f).c_str(), std::get<0>(f).size() + 1);
  return out;
}

class TriggeredSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) WriteWave(name);
    m_Carrier.m_Values[1] = 1.0f;
    m_Sounds = m_World.GetSoundMan();
  }
  // Loads from the joint of the marker just added, the last in the mesh, so the effect at the back
  // of the carrier is the one made from this spec.
  CTriggeredSound* Load(const SoundSpec& spec, const C3DVector& at = C3DVector()) {
    m_Mesh.AddMarker(EffectMarker({{"sound", SoundRecord(spec)}}), at);
    m_Carrier.LoadAttachEffectsFromJoint(&m_Mesh.instance,
                                         static_cast<int32_t>(m_Mesh.mesh.m_JointRecords.size()) - 1);
    return dynamic_cast<CTriggeredSound*>(m_Carrier.GetAttachObjects().back());
  }
  // The file index of every play started while ticking.
  std::vector<int32_t> Run(CTriggeredSound* sound, int ticks, float seconds) {
    std::vector<int32_t> played;
    for (int i = 0; i < ticks; ++i) {
      // The play count also rises for a play that finds no sound to start, so such plays are
      // listed too, with the index that was chosen.
      const uint32_t before = sound->GetPlayCount();
      sound->Tick(seconds);
      if (sound->GetPlayCount() != before) played.push_back(sound->GetFileIndex());
    }
    return played;
  }

  ScopedTempDir m_Dir;
  Journal m_Journal;
  TestWorld m_World{&m_Journal};
  CSoundMan* m_Sounds = nullptr;
  plat::audio::NullDevice* Output() { return dynamic_cast<plat::audio::NullDevice*>(m_Sounds->GetAudioDevice()); }
  TestCarrier m_Carrier;
  EffectMesh m_Mesh{"bell.mesh"};
};

TEST_F(TriggeredSoundTest, FilesInTurn) {
  SoundSpec spec;
  spec.looping = true;
  spec.playTime = 1.0f;  // each play cut after a second, then re-armed at once
  spec.files = {{"a.wav", 1, 0}, {"b.wav", 1, 0}, {"c.wav", 1, 0}};
  CTriggeredSound* sound = Load(spec);
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->HasRecord());
  // A play, 1.25 s to pass the play time, one tick to re-arm: seven ticks.
  EXPECT_EQ(Run(sound, 43, 0.25f), (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
  // 43 is six rounds of seven ticks and one more, so the last tick has just started the seventh
  // play and its handle is live.
  const CActiveSound* playing = m_Sounds->GetActiveSound(sound->GetHandle());
  ASSERT_NE(playing, nullptr);
  EXPECT_TRUE(playing->m_Desc.m_Loop);
  EXPECT_TRUE(playing->m_Desc.m_PersistentLoop);
  EXPECT_FALSE(playing->m_Desc.m_Positional);
}

TEST_F(TriggeredSoundTest, RandomChoiceFollowsTheGeneratorAndTheWeights) {
  SoundSpec spec;
  spec.looping = true;
  spec.playTime = 0.5f;
  spec.random = true;
  spec.files = {{"a.wav", 1, 0}, {"b.wav", 0, 0}, {"c.wav", 3, 0}};
  CTriggeredSound* sound = Load(spec);
  // Seed 1 draws 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962:
  // each play takes one draw for its choice (r = draw x 4 / 32767 against the
  // running sums 1, 1, 4) and the sound manager the next for the file's
  // variant, so the choices see 41, 6334, 19169, 11478, 26962.
  plat::rand::Srand(1);
  // A play takes four ticks: the start, 0.3 s, 0.6 s which is past 0.5, and one to re-arm, so
  // twenty ticks make five plays. Draw 6334 gives r = 0.77, below the first sum, so file 0; draw
  // 11478 gives 1.40, beyond both sums of 1, so file 2.
  EXPECT_EQ(Run(sound, 20, 0.3f), (std::vector<int32_t>{0, 0, 2, 2, 2}));

  plat::rand::Srand(2026);
  // Four slots for three files, because the top draw gives an index one past the last.
  std::vector<int32_t> counts(4, 0);
  for (int32_t index : Run(sound, 3000, 0.3f)) ++counts[static_cast<size_t>(index)];
  EXPECT_EQ(counts[1], 0);
  EXPECT_GT(counts[2], 2 * counts[0]);
  EXPECT_GT(counts[0], 0);
}

TEST_F(TriggeredSoundTest, TopDrawOfTheGeneratorSpendsAPlayWithoutSound) {
  // With a sum of 1 only the draw 32767 gives r = 1, which no running sum
  // exceeds: the choice falls past the last file.
  SoundSpec spec;
  spec.looping = true;
  spec.random = true;
  spec.files = {{"a.wav", 1, 0}};
  CTriggeredSound* sound = Load(spec);
  uint32_t seed = 0;
  for (;; ++seed) {
    plat::rand::Srand(seed);
    if (plat::rand::Rand() == 32767) break;
    ASSERT_LT(seed, 1000000u);
  }
  // The search used up the draw, so the same seed is set again and the effect's choice gets 32767.
  plat::rand::Srand(seed);
  sound->Tick(0.1f);
  EXPECT_EQ(sound->GetPlayCount(), 1u);
  EXPECT_EQ(sound->GetFileIndex(), 1);
  EXPECT_EQ(sound->GetHandle(), -1);
  EXPECT_LT(sound->GetTimer(), 0.0f);  // still armed
  // The spent play costs neither play time nor a tick to re-arm, so the very next tick chooses
  // again and, with a lower draw, finds the file.
  sound->Tick(0.1f);
  EXPECT_EQ(sound->GetPlayCount(), 2u);
  EXPECT_NE(sound->GetHandle(), -1);
}

TEST_F(TriggeredSoundTest, PlayCountLimitAndNonLoopingPlaysOnce) {
  struct Case {
    const char* name;
    bool looping;
    uint32_t maxCount;
    size_t plays;
  };
  const Case cases[] = {{"looping, two at most", true, 2, 2}, {"not looping", false, 0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSpec spec;
    spec.looping = c.looping;
    spec.maxCount = c.maxCount;
    spec.playTime = 1.0f;
    CTriggeredSound* sound = Load(spec);
    std::vector<int32_t> played;
    // The trigger is on in rounds 0, 2 and 4, each 3 s long. The looping sound uses up both its
    // plays in round 0, at ticks 1 and 8; later rises of the trigger must not start another in
    // either case.
    for (int round = 0; round < 6; ++round) {
      m_Carrier.m_Values[1] = (round % 2 == 0) ? 1.0f : 0.0f;
      for (int32_t i : Run(sound, 12, 0.25f)) played.push_back(i);
    }
    EXPECT_EQ(played.size(), c.plays);
    m_Carrier.m_Values[1] = 1.0f;
  }
}

TEST_F(TriggeredSoundTest, LoopingStopsWhenTheTriggerFallsToZeroAndIsCutByItsPlayTime) {
  SoundSpec unlimited;
  unlimited.looping = true;
  CTriggeredSound* sound = Load(unlimited);
  Run(sound, 20, 0.5f);
  EXPECT_EQ(sound->GetPlayCount(), 1u);  // loops inside the manager
  const int32_t handle = sound->GetHandle();
  ASSERT_NE(m_Sounds->GetActiveSound(handle), nullptr);
  m_Carrier.m_Values[1] = 0.5f;
  sound->Tick(0.1f);
  EXPECT_FLOAT_EQ(m_Sounds->GetActiveSound(handle)->m_Desc.m_Volume, 0.5f);  // follows the trigger
  m_Carrier.m_Values[1] = 0.0f;
  sound->Tick(0.1f);
  EXPECT_EQ(m_Sounds->GetActiveSound(handle), nullptr);
  EXPECT_EQ(sound->GetHandle(), -1);

  m_Carrier.m_Values[1] = 1.0f;
  SoundSpec cut;
  cut.looping = true;
  cut.playTime = 5.0f;
  cut.files = {{"b.wav", 1, 2.0f}};
  CTriggeredSound* timed = Load(cut);
  // The 2 s delay is not waited for before the first play; it counts once the sound has been cut.
  // Steps of 0.5 add up without rounding, so ten of them give exactly 5.0, which is not yet more
  // than the play time.
  timed->Tick(0.5f);
  const int32_t first = timed->GetHandle();
  ASSERT_NE(first, -1);
  Run(timed, 10, 0.5f);  // timer 5.0: not yet past
  EXPECT_NE(m_Sounds->GetActiveSound(first), nullptr);
  timed->Tick(0.5f);  // 5.5 > 5: cut
  EXPECT_EQ(m_Sounds->GetActiveSound(first), nullptr);
  Run(timed, 3, 0.5f);  // 1.5 s of its 2 s delay
  EXPECT_EQ(timed->GetPlayCount(), 1u);
  Run(timed, 2, 0.5f);  // delay passed: re-armed, then plays
  EXPECT_EQ(timed->GetPlayCount(), 2u);
}

TEST_F(TriggeredSoundTest, PlainSoundPlaysToItsEnd) {
  CTriggeredSound* sound = Load(SoundSpec{});
  sound->Tick(0.1f);
  const int32_t handle = sound->GetHandle();
  ASSERT_NE(handle, -1);
  // A sound that does not loop ignores the trigger once it has started: at 0 it neither stops nor
  // loses volume.
  m_Carrier.m_Values[1] = 0.0f;
  Run(sound, 10, 0.1f);
  ASSERT_NE(m_Sounds->GetActiveSound(handle), nullptr);
  EXPECT_FLOAT_EQ(m_Sounds->GetActiveSound(handle)->m_Desc.m_Volume, 1.0f);
  // It ends, and the manager's next tick erases it.
  Output()->AdvanceClock(1.0);
  m_Sounds->Tick(0.1f, nullptr, 0.0);
  EXPECT_EQ(m_Sounds->GetActiveSound(handle), nullptr);
  // The effect learns of the end on its own next tick, when its handle no longer leads to a sound.
  sound->Tick(0.1f);
  EXPECT_EQ(sound->GetHandle(), -1);
  m_Carrier.m_Values[1] = 1.0f;
  Run(sound, 10, 0.1f);
  EXPECT_EQ(sound->GetPlayCount(), 1u);
}

TEST_F(TriggeredSoundTest, PositionalRequestShapes) {
  struct Case {
    const char* name;
    float height, inner, outer;
    uint32_t shape;
  };
  const Case cases[] = {
      {"point", 0.0f, 360.0f, 360.0f, kSoundShapePoint},
      {"cone", 0.0f, 60.0f, 120.0f, kSoundShapeCone},
      {"cone with fractional angles", 0.0f, 60.9f, 120.5f, kSoundShapeCone},
      {"line", 5.0f, 360.0f, 360.0f, kSoundShapeSegment},
  };
  // The joint turned so that its first axis is the world's y and its third
  // the world's z.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SoundSpec spec;
    spec.height = c.height;
    // The record has no flag for a positional sound; its radii make it one.
    spec.maxRadius = 80.0f;
    spec.minRadius = 20.0f;
    spec.inner = c.inner;
    spec.outer = c.outer;
    CTriggeredSound* sound = Load(spec, C3DVector(10, 0, 0));
    // Turned after loading and before the first tick: the request takes the joint as it stands
    // when the play starts.
    m_Mesh.mesh.m_JointRecords.back().m_Transform.rows[0] = C3DVector(0, 1, 0);
    m_Mesh.mesh.m_JointRecords.back().m_Transform.rows[1] = C3DVector(-1, 0, 0);
    sound->Tick(0.1f);
    const CActiveSound* playing = m_Sounds->GetActiveSound(sound->GetHandle());
    ASSERT_NE(playing, nullptr);
    const ActiveSoundDesc& d = playing->m_Desc;
    EXPECT_TRUE(playing->Is3D());
    EXPECT_EQ(d.GetPosition(), C3DVector(10, 0, 0));
    EXPECT_EQ(d.m_Shape, c.shape);
    EXPECT_FLOAT_EQ(d.m_3D.maxDistance, 80.0f);
    EXPECT_FLOAT_EQ(d.m_3D.minDistance, 20.0f);
    if (c.shape == kSoundShapeCone) {
      // Kept in the sound device's space: y mirrored.
      EXPECT_TRUE(d.m_3D.coneOrientation == (plat::audio::Vector3{0, -1, 0}));
      // The angles are cut to whole degrees, not rounded: 60.9 becomes 60 and 120.5 becomes 120.
      EXPECT_EQ(d.m_3D.insideConeAngle, 60u);
      EXPECT_EQ(d.m_3D.outsideConeAngle, static_cast<uint32_t>(c.outer));
      EXPECT_EQ(d.m_3D.coneOutsideVolume, -10000);
    }
    if (c.shape == kSoundShapeSegment) {
      // The line runs from the joint along its third axis by the height, here from z = 0 to z = 5.
      EXPECT_EQ(d.m_SegmentEnd, C3DVector(10, 0, 5));
    }
    // The box reaches 80 around the joint at x = 10, hence -70 to 90; the far end of a line at z =
    // 5 lifts the top to 85.
    const CBox box = sound->GetBounds();
    EXPECT_EQ(box.min, C3DVector(-70, -80, -80));
    EXPECT_EQ(box.max, C3DVector(90, 80, c.height > 0 ? 85 : 80));
  }
}

TEST_F(TriggeredSoundTest, MovingSoundFollowsItsJoint) {
  SoundSpec spec;
  spec.moving = true;
  spec.maxRadius = 100.0f;
  CTriggeredSound* sound = Load(spec);
  sound->Tick(0.5f);
  const int32_t handle = sound->GetHandle();
  ASSERT_NE(handle, -1);
  m_Mesh.instance.SetLocalTransform(vntest::PlacedAt(C3DVector(2, 0, 0)));
  // Drops the calls made by the start, so that the counts below belong to the second tick alone.
  // The joint moved 2 units in that tick's 0.5 s, which gives the velocity of 4.
  Output()->ClearCalls();
  sound->Tick(0.5f);
  const ActiveSoundDesc& d = m_Sounds->GetActiveSound(handle)->m_Desc;
  EXPECT_EQ(d.GetPosition(), C3DVector(2, 0, 0));
  EXPECT_TRUE(d.m_3D.velocity == (plat::audio::Vector3{4, 0, 0}));
  // Position, velocity and cone changed: one call with every parameter.
  using plat::audio::AudioCall;
  ASSERT_EQ(Output()->CountCalls(AudioCall::SetAllParameters), 1u);
  EXPECT_EQ(Output()->CountCalls(AudioCall::SetPosition), 0u);
  for (const AudioCall& call : Output()->GetCalls()) {
    if (call.kind == AudioCall::SetAllParameters) {
      EXPECT_TRUE(call.vector == (plat::audio::Vector3{2, 0, 0}));
    }
  }
}

TEST_F(TriggeredSoundTest, SilentRecordsAndRefusedPlays) {
  LogCapture log;
  SoundSpec old;
  old.version = 1001;
  CTriggeredSound* silent = Load(old);
  EXPECT_FALSE(silent->HasRecord());
  Run(silent, 5, 0.1f);
  EXPECT_EQ(silent->GetPlayCount(), 0u);

  SoundSpec missing;
  missing.looping = true;
  missing.files = {{"gone.wav", 1, 0}, {"a.wav", 1, 0}};
  CTriggeredSound* sound = Load(missing);
  EXPECT_TRUE(log.Contains("Sound File gone.wav in attach effect not found!"));
  EXPECT_EQ(sound->GetSoundIds().size(), 2u);
  // The missing file keeps its place with the id -1, so the second file stays at index 1 and is
  // next in turn.
  EXPECT_EQ(sound->GetSoundIds()[0], -1);
  sound->Tick(0.1f);  // file 0: a play spent without sound
  EXPECT_EQ(sound->GetPlayCount(), 1u);
  EXPECT_EQ(sound->GetHandle(), -1);
  sound->Tick(0.1f);
  EXPECT_NE(sound->GetHandle(), -1);

  // The manager refuses (category volume 0): the effect waits as after a
  // finished sound and, looping, tries again.
  m_Sounds->SetCategoryVolume(2, 0.0f);
  SoundSpec refused;
  refused.category = 2;
  refused.looping = true;
  CTriggeredSound* quiet = Load(refused);
  quiet->Tick(0.1f);
  EXPECT_EQ(quiet->GetHandle(), -1);
  // A timer of 0 means waiting, unlike the negative timer of an armed effect, so the next tick
  // just re-arms and the one after it makes the second try.
  EXPECT_FLOAT_EQ(quiet->GetTimer(), 0.0f);
  quiet->Tick(0.1f);
  quiet->Tick(0.1f);
  EXPECT_EQ(quiet->GetPlayCount(), 2u);
}

TEST_F(TriggeredSoundTest, AuthoringRules) {
  struct Case {
    const char* text;
    float volume, maxRadius, minRadius, inner, outer;
  };
  CShadedMesh marker;
  // Serves as the maximum radius where a positional text gives none.
  marker.m_Radius = 7.0f;
  // Volumes of 0 and 2 both come back as 1. A minRadius of 25 is brought down to 20, a quarter of
  // 80, while a missing one becomes half the maximum: 40 of 80, 3.5 of 7. A dirMinRadius of 50
  // ends as 45, half of 90, and without it the inner angle equals the outer.
  const Case cases[] = {
      {"filename = a.wav\nvolume = 0", 1.0f, 0, 0, 360, 360},
      {"filename = a.wav\nvolume = 2", 1.0f, 0, 0, 360, 360},
      {"filename = a.wav\nvolume = 0.25", 0.25f, 0, 0, 360, 360},
      {"filename = a.wav\npositional = true\nmaxRadius = 80\nminRadius = 25", 1.0f, 80, 20, 360, 360},
      {"filename = a.wav\npositional = true\nmaxRadius = 80\ndirMaxRadius = 90", 1.0f, 80, 40, 90, 90},
      {"filename = a.wav\npositional = true\ndirMaxRadius = 90\ndirMinRadius = 50", 1.0f, 7, 3.5f, 45, 90},
      {"filename = a.wav\nmaxRadius = 80", 1.0f, 0, 0, 360, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTriggeredSound sound;
    std::vector<uint8_t> bytes;
    COrientation identity;
    ASSERT_TRUE(sound.Serialize(bytes, c.text, &marker, identity));
    TriggeredSoundRecord record;
    ASSERT_TRUE(record.Read(bytes.data(), bytes.size(), "x"));
    EXPECT_FLOAT_EQ(record.m_Volume, c.volume);
    EXPECT_FLOAT_EQ(record.m_MaxRadius, c.maxRadius);
    EXPECT_FLOAT_EQ(record.m_MinRadius, c.minRadius);
    EXPECT_FLOAT_EQ(record.m_InnerAngle, c.inner);
    EXPECT_FLOAT_EQ(record.m_OuterAngle, c.outer);
    EXPECT_EQ(record.m_MaxCount, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(record.m_PlayTime, -1.0f);
  }

  CTriggeredSound sound;
  std::vector<uint8_t> bytes;
  COrientation identity;
  // The key without a number comes first, then 0, 1 and so on; filename2 is absent, so d.wav is
  // dropped. A file without a probability counts as 1, which makes the sum 2 + 1 + 1 = 4.
  ASSERT_TRUE(sound.Serialize(
      bytes,
      "filename = a.wav\nprobability = 2\nfilename0 = b.wav\ndelay0 = 3\nfilename1 = c.wav\n"
      "filename3 = d.wav\nrandom = true\nlooping = true\nmaxCount = 4\nclass = 2\ntriggerID = 9",
      &marker, identity));
  TriggeredSoundRecord record;
  ASSERT_TRUE(record.Read(bytes.data(), bytes.size(), "x"));
  ASSERT_EQ(record.m_Files.size(), 3u);  // numbering stops at the first gap
  EXPECT_EQ(record.m_Files[0].m_Name, "a.wav");
  EXPECT_EQ(record.m_Files[1].m_Name, "b.wav");
  EXPECT_EQ(record.m_Files[2].m_Name, "c.wav");
  EXPECT_FLOAT_EQ(record.m_Files[1].m_Delay, 3.0f);
  EXPECT_FLOAT_EQ(record.m_ProbabilitySum, 4.0f);
  EXPECT_TRUE(record.m_Random);
  EXPECT_TRUE(record.m_Looping);
  EXPECT_EQ(record.m_MaxCount, 4u);
  EXPECT_EQ(record.m_Category, 2);
  EXPECT_EQ(record.m_Ref.m_GlobalId, 9);
}

TEST_F(TriggeredSoundTest, RecordsAreReadWithinTheirBytes) {
  SoundSpec spec;
  spec.files = {{"a.wav", 1, 0}, {"b.wav", 1, 0}};
  const std::vector<uint8_t> good = SoundRecord(spec);
  struct Case {
    const char* name;
    size_t keep;
    size_t patchAt;
    uint32_t value;
    bool read;
  };
  // The good record has 111 bytes, with entries at 75 and 87 and names at 99 and 105. Offset 66
  // holds the file count and 87 the name offset of the second entry. Cases that patch offset 0
  // write the version already there and so change nothing.
  const Case cases[] = {
      {"whole", good.size(), 0, 1002, true},
      {"header cut", 74, 0, 1002, false},
      {"entries cut", 75 + 12 + 4, 0, 1002, false},
      {"count beyond the entries", good.size(), 66, 1000000, false},
      {"name offset outside", good.size(), 75 + 12, 100000, false},
      {"last name without terminator", good.size() - 1, 0, 1002, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(c.keep));
    // Copied as bytes because offsets such as 66 and 87 are not aligned for a 32-bit write; the
    // check keeps the patch inside a shortened buffer.
    if (c.patchAt + 4 <= bytes.size()) std::memcpy(bytes.data() + c.patchAt, &c.value, 4);
    LogCapture log;
    TriggeredSoundRecord record;
    EXPECT_EQ(record.Read(bytes.data(), bytes.size(), "cut.mesh"), c.read);
    if (!c.read) {
      EXPECT_TRUE(log.Contains("cut.mesh")) << log.Text();
    }
  }
}

}  // namespace
