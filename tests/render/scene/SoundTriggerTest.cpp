// Animation sound triggers from a mesh's side files: the text and binary
// forms of every version, which file wins, which mesh of the tree holds a
// record and the joint it gets, the sound paths, and files that say more
// than they hold.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SoundTrigger.h"

using namespace vntest;

namespace {

// A record's fields in the order of the text form.
struct Fields {
  // An empty mesh name stands for a record without an owner, which ends up at the root. The volume
  // and the four radii all differ, so two of them swapped in reading would show.
  std::string wav = "data/sounds/a.wav", animation = "move", trigger = "t", mesh;
  bool onScreen = false;
  float position[3] = {0, 0, 0};
  float time = 0.5f;
  bool looping = true, fades = true, positional = false, ends = true, stackable = true;
  float volume = 0.75f, ortho = 11, perspective = 12, minOrtho = 3, minPerspective = 4;
  int32_t eventId = 7;
};

// Writes the lines a text file of version v has: position from 1.4, on-screen flag from 1.5,
// positional from 1.6, end with animation from 1.7 and event ID from 1.8. The joint name and the
// smaller perspective radius are written at every version, unlike in BinaryRecord.
std::string TextRecord(float v, const Fields& f) {
  std::string s = "----\n";
  const auto quoted = [](const std::string& value) { return "\"" + value + "\"\n"; };
  s += "m_WavFilename = " + quoted(f.wav);
  s += "m_AnimationName = " + quoted(f.animation);
  s += "m_TriggerNameReference = " + quoted(f.trigger);
  s += "m_JointName = " + quoted(f.mesh);
  const auto flag = [](bool b) { return std::string(b ? "true" : "false"); };
  // to_string writes six decimals, enough for values such as 3.25 or 0.75 to come back unchanged.
  const auto num = [](float x) { return std::to_string(x); };
  if (v >= 1.5f) s += "m_bOnScreenOnly = " + flag(f.onScreen) + "\n";
  // The f suffix matters here: 1.4f lies slightly below the double 1.4, so a version of 1.4f would
  // fail a comparison with the double and lose its position.
  if (v >= 1.4f)
    s += "m_AttachPosition = " + num(f.position[0]) + ", " + num(f.position[1]) + ", " + num(f.position[2]) +
         "\n";
  s += "m_LocalAnimationTriggerTime = " + num(f.time) + "\n";
  s += "m_bLooping = " + flag(f.looping) + "\n";
  s += "m_bFadesWithDistance = " + flag(f.fades) + "\n";
  if (v >= 1.6f) s += "m_bPositionalSound = " + flag(f.positional) + "\n";
  if (v >= 1.7f) s += "m_bEndWithAnimation = " + flag(f.ends) + "\n";
  s += "m_bStackablePlayedSound = " + flag(f.stackable) + "\n";
  s += "m_VolumeScalar = " + num(f.volume) + "\n";
  s += "m_OrthoRadius = " + num(f.ortho) + "\n";
  s += "m_PerspectiveRadius = " + num(f.perspective) + "\n";
  s += "m_MinOrthoRadius = " + num(f.minOrtho) + "\n";
  s += "m_MinPerspectiveRadius = " + num(f.minPerspective) + "\n";
  if (v >= 1.8f) s += "m_EventID = " + std::to_string(f.eventId) + "\n";
  return s;
}

// The count is a string and independent of the records, so a test can write "nan" or "1e30" or
// claim more records than follow.
std::string TextFile(float v, const std::string& count, const std::vector<Fields>& records) {
  std::string s = "SOUND_TRIGGER_VERSION = " + std::to_string(v) + "\nNumTriggers = " + count + "\n";
  for (const Fields& f : records) s += TextRecord(v, f);
  return s;
}

// Text shorter than the room is padded with zeros. Text that fills the room leaves no terminator,
// and longer text is cut.
void PutText(std::vector<uint8_t>& out, const std::string& text, size_t room) {
  std::vector<uint8_t> field(room, 0);
  std::memcpy(field.data(), text.data(), std::min(text.size(), room));
  out.insert(out.end(), field.begin(), field.end());
}

// Nothing in a binary record names its fields, so order and width are the whole format, and one
// field too many or too few shifts all that follow. A 1.8 record takes 1074 bytes: 772 for three
// texts, 1 flag, 12 for the position, 256 for the mesh name, 4 for the time, 5 flags, 20 for
// volume and radii, 4 for the event ID.
std::vector<uint8_t> BinaryRecord(float v, const Fields& f) {
  using namespace bytefields;
  std::vector<uint8_t> out;
  PutText(out, f.wav, 260);
  PutText(out, f.animation, 256);
  PutText(out, f.trigger, 256);
  // The flag stands before the position although it joined the format a version later, so a 1.4
  // record has the position directly after the trigger name.
  if (v >= 1.5f) out.push_back(f.onScreen);
  if (v >= 1.4f)
    for (float p : f.position) PutF32(out, p);
  if (v >= 1.2f) PutText(out, f.mesh, 256);
  PutF32(out, f.time);
  out.push_back(f.looping);
  out.push_back(f.fades);
  if (v >= 1.6f) out.push_back(f.positional);
  if (v >= 1.7f) out.push_back(f.ends);
  out.push_back(f.stackable);
  // One filler byte after the three flags of a 1.0 record: 772 + 4 + 3 + 1 puts the volume at
  // offset 780. It is not zero, so a reader that takes it as part of the volume gets a wrong
  // number.
  if (v < 1.1f) out.push_back(0xEE);
  PutF32(out, f.volume);
  PutF32(out, f.ortho);
  PutF32(out, f.perspective);
  PutF32(out, f.minOrtho);
  if (v >= 1.1f) PutF32(out, f.minPerspective);
  if (v >= 1.8f) PutI32(out, f.eventId);
  return out;
}

// An 8-byte header of version and count, then the records end to end. The count is written as
// given, whatever the number of records.
std::vector<uint8_t> BinaryFile(float v, uint32_t count, const std::vector<Fields>& records) {
  std::vector<uint8_t> out;
  bytefields::PutF32(out, v);
  bytefields::PutU32(out, count);
  for (const Fields& f : records) {
    const std::vector<uint8_t> record = BinaryRecord(v, f);
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

// The flag true selects the text form; ParseBinary passes false. Both hand over the size, which
// binary data needs because zeros occur inside it.
std::vector<std::unique_ptr<SoundTrigger>> ParseText(const std::string& text) {
  std::vector<std::unique_ptr<SoundTrigger>> out;
  ParseSoundTriggers(text.c_str(), text.size(), true, out);
  return out;
}

std::vector<std::unique_ptr<SoundTrigger>> ParseBinary(const std::vector<uint8_t>& bytes) {
  std::vector<std::unique_ptr<SoundTrigger>> out;
  ParseSoundTriggers(reinterpret_cast<const char*>(bytes.data()), bytes.size(), false, out);
  return out;
}

// Compares every field with what was written, so it fits records of version 1.8; older ones lack
// some fields and get fill values instead.
void ExpectFields(const SoundTrigger& t, const Fields& f) {
  EXPECT_EQ(t.m_WavFilename, f.wav);
  EXPECT_EQ(t.m_AnimationName, f.animation);
  EXPECT_EQ(t.m_TriggerNameReference, f.trigger);
  EXPECT_EQ(t.m_JointName, f.mesh);
  EXPECT_EQ(t.m_bOnScreenOnly, f.onScreen);
  EXPECT_FLOAT_EQ(t.m_AttachPosition.x, f.position[0]);
  EXPECT_FLOAT_EQ(t.m_AttachPosition.y, f.position[1]);
  EXPECT_FLOAT_EQ(t.m_AttachPosition.z, f.position[2]);
  EXPECT_FLOAT_EQ(t.m_LocalAnimationTriggerTime, f.time);
  EXPECT_EQ(t.m_bLooping, f.looping);
  EXPECT_EQ(t.m_bFadesWithDistance, f.fades);
  EXPECT_EQ(t.m_bPositionalSound, f.positional);
  EXPECT_EQ(t.m_bEndWithAnimation, f.ends);
  EXPECT_EQ(t.m_bStackablePlayedSound, f.stackable);
  EXPECT_FLOAT_EQ(t.m_VolumeScalar, f.volume);
  EXPECT_FLOAT_EQ(t.m_OrthoRadius, f.ortho);
  EXPECT_FLOAT_EQ(t.m_PerspectiveRadius, f.perspective);
  EXPECT_FLOAT_EQ(t.m_MinOrthoRadius, f.minOrtho);
  EXPECT_FLOAT_EQ(t.m_MinPerspectiveRadius, f.minPerspective);
  EXPECT_EQ(t.m_EventID, f.eventId);
}

// Sets the fields that are otherwise empty, false, zero or 7 to other values, so a reader that
// skips one is noticed. The negative event ID also checks that the sign survives.
Fields Distinct() {
  Fields f;
  f.mesh = "wheel";
  f.onScreen = true;
  f.position[0] = 1.5f;
  f.position[1] = -2;
  f.position[2] = 3.25f;
  f.eventId = -9;
  return f;
}

TEST(SoundTrigger, TheCurrentTextAndBinaryFormsReadEveryField) {
  const Fields f = Distinct();
  const auto text = ParseText(TextFile(1.8f, "1", {f}));
  ASSERT_EQ(text.size(), 1u);
  ExpectFields(*text[0], f);
  const auto binary = ParseBinary(BinaryFile(1.8f, 1, {f}));
  ASSERT_EQ(binary.size(), 1u);
  ExpectFields(*binary[0], f);
}

// What each older version lacks takes the value the game gave it then.
TEST(SoundTrigger, OlderVersionsFillWhatTheyLack) {
  // The fields contradict most of the fills expected below: ends is true where older versions give
  // false, and positional is false where they give true.
  const Fields f = Distinct();
  {
    SCOPED_TRACE("binary 1.0");
    const auto t = ParseBinary(BinaryFile(1.0f, 1, {f}));
    ASSERT_EQ(t.size(), 1u);
    // The record itself holds 11, 12 and 3 for the first three radii. A binary 1.0 file still
    // yields 60 and 5, so its stored radii are not used.
    EXPECT_FLOAT_EQ(t[0]->m_OrthoRadius, 60.0f);
    EXPECT_FLOAT_EQ(t[0]->m_PerspectiveRadius, 60.0f);
    EXPECT_FLOAT_EQ(t[0]->m_MinOrthoRadius, 5.0f);
    EXPECT_FLOAT_EQ(t[0]->m_MinPerspectiveRadius, 5.0f);
    EXPECT_TRUE(t[0]->m_bPositionalSound);
    EXPECT_FALSE(t[0]->m_bOnScreenOnly);
    EXPECT_FALSE(t[0]->m_bEndWithAnimation);
    EXPECT_EQ(t[0]->m_JointName, "");
    EXPECT_FLOAT_EQ(t[0]->m_AttachPosition.x, 0.0f);
    EXPECT_EQ(t[0]->m_EventID, 0);
    EXPECT_FLOAT_EQ(t[0]->m_VolumeScalar, f.volume) << "the padding byte is skipped";
  }
  {
    SCOPED_TRACE("text 1.0");
    const auto t = ParseText(TextFile(1.0f, "1", {f}));
    ASSERT_EQ(t.size(), 1u);
    // The fill depends on the form: text without this line gives true, while binary without the
    // byte gives false.
    EXPECT_TRUE(t[0]->m_bOnScreenOnly);
    EXPECT_TRUE(t[0]->m_bPositionalSound);
    EXPECT_FALSE(t[0]->m_bEndWithAnimation);
    EXPECT_FLOAT_EQ(t[0]->m_AttachPosition.x, 0.0f);
    EXPECT_EQ(t[0]->m_EventID, 0);
    // Text 1.0 keeps its own radius of 11; the fixed 60 belongs to the binary form.
    EXPECT_FLOAT_EQ(t[0]->m_OrthoRadius, f.ortho);
  }
  {
    SCOPED_TRACE("binary 1.4: the position, no on-screen byte");
    const auto t = ParseBinary(BinaryFile(1.4f, 1, {f}));
    ASSERT_EQ(t.size(), 1u);
    EXPECT_FALSE(t[0]->m_bOnScreenOnly);
    // A reader that expected the on-screen byte in 1.4 would start the position one byte late and
    // get a wrong z.
    EXPECT_FLOAT_EQ(t[0]->m_AttachPosition.z, f.position[2]);
    EXPECT_EQ(t[0]->m_JointName, f.mesh);
    // This is the last field of a 1.4 record, so a right value means that all the widths before it
    // were right too.
    EXPECT_FLOAT_EQ(t[0]->m_MinPerspectiveRadius, f.minPerspective);
  }
}

// Whatever precedes the data folder is dropped, in any of the cases DATA, Data and with either
// slash; the rest keeps its spelling. A path without that folder stays whole.
TEST(SoundTrigger, SoundPathsStartAtTheirDataFolder) {
  const struct {
    const char* stored;
    const char* kept;
  } cases[] = {
      {"C:\\Game\\DATA\\sounds\\x.wav", "DATA\\sounds\\x.wav"},
      {"d:/work/Data/sounds/y.wav", "Data/sounds/y.wav"},
      {"sounds/z.wav", "sounds/z.wav"},
  };
  for (const auto& c : cases) {
    Fields f;
    f.wav = c.stored;
    const auto text = ParseText(TextFile(1.8f, "1", {f}));
    const auto binary = ParseBinary(BinaryFile(1.8f, 1, {f}));
    ASSERT_EQ(text.size(), 1u);
    ASSERT_EQ(binary.size(), 1u);
    EXPECT_EQ(text[0]->m_WavFilename, c.kept);
    EXPECT_EQ(binary[0]->m_WavFilename, c.kept);
  }
}

// A count is what the file says, but the records end with the file.
TEST(SoundTrigger, CountsBeyondTheFileReadWhatItHolds) {
  const std::vector<Fields> two(2);
  // The text count is read as a number and its fraction dropped, so 1.9 reads one record.
  // Not-a-number and negative counts read none, and counts above two stop at the two records
  // present.
  const struct {
    const char* count;
    size_t read;
  } texts[] = {{"1e30", 2}, {"nan", 0}, {"-5", 0}, {"1.9", 1}, {"2", 2}, {"3", 2}};
  for (const auto& c : texts) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(ParseText(TextFile(1.8f, c.count, two)).size(), c.read);
  }
  // The largest count 32 bits can hold must neither be used up in full nor cost the records that
  // are there.
  EXPECT_EQ(ParseBinary(BinaryFile(1.8f, 0xFFFFFFFFu, two)).size(), 2u);
  std::vector<uint8_t> cut = BinaryFile(1.8f, 2, two);
  // The lost byte belongs to the second record's event ID, which leaves 1073 of its 1074 bytes.
  cut.pop_back();
  EXPECT_EQ(ParseBinary(cut).size(), 1u) << "a record cut short is not read";
  // Three bytes do not even hold the four-byte version, so there is no count to read.
  EXPECT_TRUE(ParseBinary({0, 0, 0x80}).empty());
}

// A binary text field that fills its bytes without a terminator ends inside
// them; the next field is read from its own place.
TEST(SoundTrigger, BinaryTextFieldsEndInsideTheirBytes) {
  Fields f;
  // These lengths equal the rooms in BinaryRecord, so no zero byte separates one text from the
  // next.
  f.wav = std::string(260, 'w');
  f.animation = std::string(256, 'a');
  f.trigger = std::string(256, 't');
  f.mesh = std::string(256, 'm');
  const auto t = ParseBinary(BinaryFile(1.8f, 1, {f}));
  ASSERT_EQ(t.size(), 1u);
  // The last byte of each room is kept for the terminator: 260 bytes give 259 characters, and 256
  // give 255.
  EXPECT_EQ(t[0]->m_WavFilename, std::string(259, 'w'));
  EXPECT_EQ(t[0]->m_AnimationName, std::string(255, 'a'));
  EXPECT_EQ(t[0]->m_TriggerNameReference, std::string(255, 't'));
  EXPECT_EQ(t[0]->m_JointName, std::string(255, 'm'));
  // The time follows the mesh name directly. It is right only if the reader moved on by the full
  // 256 bytes and not by the 255 it kept.
  EXPECT_FLOAT_EQ(t[0]->m_LocalAnimationTriggerTime, f.time);
  // The text form keeps to the same room.
  const auto text = ParseText(TextFile(1.8f, "1", {f}));
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0]->m_WavFilename, std::string(259, 'w'));
  EXPECT_EQ(text[0]->m_JointName, std::string(255, 'm'));
}

// Tests call SaveTree, write the side files and then Load, because loading the mesh is what reads
// the triggers.
class SoundTriggerFiles : public ::testing::Test {
 protected:
  // A root "body" with the children "wheel" and "door", one file.
  void SaveTree() {
    CShadedMesh root;
    root.Init("body", 0, 0, 0, 0, 0, 1);
    for (const char* name : {"wheel", "door"}) {
      // The mesh's child list takes plain pointers, so m_Keep holds the children while the root is
      // saved. The tree in m_Mesh comes from the file and is separate from these.
      m_Keep.push_back(std::make_unique<CShadedMesh>());
      m_Keep.back()->Init(name, 0, 0, 0, 0, 0, 1);
      root.m_Children.push_back(m_Keep.back().get());
      root.m_ChildJoints.push_back(0);
    }
    ASSERT_TRUE(root.Save("truck.mesh"));
  }
  void Load() { ASSERT_TRUE(m_Mesh.Load("truck.mesh", nullptr, 0, false, false, false)); }
  CShadedMesh* Child(const char* name) { return m_Mesh.FindChildByName(name); }

  // Declared first, so it is destroyed last, after the meshes.
  ScopedTempDir m_Dir;
  std::vector<std::unique_ptr<CShadedMesh>> m_Keep;
  CShadedMesh m_Mesh;
};

TEST_F(SoundTriggerFiles, RecordsGoToTheMeshTheyNameWithAJointAtTheirPosition) {
  SaveTree();
  // One record names a child, one names a mesh the tree does not have, and one names none. The
  // last two reach the root in file order, so index 0 there is the unknown name.
  Fields onWheel = Distinct(), unknown, onRoot;
  unknown.mesh = "trailer";
  unknown.position[1] = 4.0f;
  onRoot.animation = "idle";
  WriteText("truck.sndt", TextFile(1.8f, "3", {onWheel, unknown, onRoot}));
  Load();
  CShadedMesh* wheel = Child("wheel");
  ASSERT_NE(wheel, nullptr);
  ASSERT_EQ(wheel->m_SoundTriggers.size(), 1u);
  const SoundTrigger& held = *wheel->m_SoundTriggers[0];
  EXPECT_EQ(held.m_pMesh, wheel);
  // Checked with ASSERT because the index is used on m_Joints right below.
  ASSERT_LT(held.m_JointIndex, wheel->GetNumJoints());
  EXPECT_FLOAT_EQ(wheel->m_Joints[held.m_JointIndex].m_Position.x, 1.5f);
  EXPECT_FLOAT_EQ(wheel->m_Joints[held.m_JointIndex].m_Position.z, 3.25f);
  // Element 4 is the middle of the 3 x 3 rotation's diagonal, where an unrotated joint has 1.
  EXPECT_FLOAT_EQ(wheel->m_Joints[held.m_JointIndex].m_Rotation[4], 1.0f);
  EXPECT_TRUE(Child("door")->m_SoundTriggers.empty());
  ASSERT_EQ(m_Mesh.m_SoundTriggers.size(), 2u) << "an unknown name and no name both go to the root";
  EXPECT_EQ(m_Mesh.m_SoundTriggers[0]->m_pMesh, &m_Mesh);
  EXPECT_FLOAT_EQ(m_Mesh.m_Joints[m_Mesh.m_SoundTriggers[0]->m_JointIndex].m_Position.y, 4.0f);
  // Each record gets a joint of its own, even on the same mesh.
  EXPECT_NE(m_Mesh.m_SoundTriggers[0]->m_JointIndex, m_Mesh.m_SoundTriggers[1]->m_JointIndex);
  // A mesh that holds triggers does not read them again.
  const uint32_t joints = m_Mesh.GetNumJoints();
  // Reading again would double the triggers and add a second set of joints, so both counts are
  // compared.
  LoadSoundTriggers(&m_Mesh);
  EXPECT_EQ(m_Mesh.m_SoundTriggers.size(), 2u);
  EXPECT_EQ(m_Mesh.GetNumJoints(), joints);
}

TEST_F(SoundTriggerFiles, TheTextFileWinsOverTheBinaryOne) {
  SaveTree();
  // The two files differ in the animation name alone, which tells the one that was read.
  Fields text, binary;
  text.animation = "from text";
  binary.animation = "from binary";
  WriteText("truck.sndt", TextFile(1.8f, "1", {text}));
  const std::vector<uint8_t> bytes = BinaryFile(1.8f, 1, {binary});
  WriteBytes("truck.snds", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  Load();
  ASSERT_EQ(m_Mesh.m_SoundTriggers.size(), 1u);
  EXPECT_EQ(m_Mesh.m_SoundTriggers[0]->m_AnimationName, "from text");

  ASSERT_EQ(std::remove("truck.sndt"), 0);
  // A fresh mesh is needed: m_Mesh already holds a trigger and would not read the side files
  // again.
  CShadedMesh alone;
  ASSERT_TRUE(alone.Load("truck.mesh", nullptr, 0, false, false, false));
  ASSERT_EQ(alone.m_SoundTriggers.size(), 1u);
  EXPECT_EQ(alone.m_SoundTriggers[0]->m_AnimationName, "from binary");
}

// A missing side file is normal and logs nothing. The unreadable one is made as a directory of
// that name, which exists but cannot be read as a file, even by a user whom file permissions do
// not stop.
TEST_F(SoundTriggerFiles, NoSideFileNoTriggersAndAnUnreadableOneIsReported) {
  SaveTree();
  {
    LogCapture log;
    Load();
    EXPECT_TRUE(m_Mesh.m_SoundTriggers.empty());
    EXPECT_FALSE(log.Contains("Error Loading File"));
  }
  // A text side file that cannot be read: reported, and the binary one is
  // not read in its place.
  ASSERT_EQ(mkdir("truck.sndt", 0755), 0);
  // This binary file is valid, so an empty trigger list shows that it was passed over.
  const std::vector<uint8_t> bytes = BinaryFile(1.8f, 1, {Fields()});
  WriteBytes("truck.snds", std::vector<unsigned char>(bytes.begin(), bytes.end()));
  LogCapture log;
  CShadedMesh again;
  // The mesh itself still loads; a bad side file costs only its triggers.
  ASSERT_TRUE(again.Load("truck.mesh", nullptr, 0, false, false, false));
  EXPECT_TRUE(again.m_SoundTriggers.empty());
  EXPECT_TRUE(log.Contains("Error Loading File: 'truck.sndt'")) << log.Text();
}

}  // namespace
