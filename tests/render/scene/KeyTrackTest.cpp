// Key tracks evaluated over time, track sets in their stored form, and skin
// data in both stored layouts with the inverse bind poses built from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/files/ByteFields.h"
#include "core/math/Orientation.h"
#include "render/device/KeyTrack.h"
#include "render/scene/SkinData.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

// Checks key tracks by setting their key arrays by hand and evaluating them at chosen times, then
// skin blocks by building them byte by byte and reading them in. A key carries its time and the
// reciprocal of the span to the next key, which this helper computes, so the blend factor is a
// multiplication. Track sets and skin data go through Write and Read, where Read returns the bytes
// consumed, or 0 for a refused block. Inverse bind poses are examined only after a Read, since
// that is the step that fills them. Palette tests need no bytes and work on the arrays directly.
float Span(float a, float b) {
  return 1.0f / (b - a);
}

// Three position keys with spans of unequal length, one second and then two, so a blend factor
// that ignored the stored reciprocal would show. At 3.0 s the factor is (3 - 2) * 0.5 = 0.5, which
// takes y from 20 to 10. The last key stores 0 because no span follows it.
CKeyTrack MovingTrack() {
  CKeyTrack track;
  track.m_FramesPerSecond = 30.0f;
  track.m_SecondsPerFrame = 1.0f / 30.0f;
  track.m_PositionKeys = {
      {1.0f, Span(1, 2), {0, 0, 0}}, {2.0f, Span(2, 4), {10, 20, 30}}, {4.0f, 0.0f, {10, 0, 0}}};
  return track;
}

TEST(KeyTrack, PositionsInterpolateInsideSpansAndHoldOutsideThem) {
  const CKeyTrack track = MovingTrack();
  struct Case {
    float time;
    C3DVector expected;
  } cases[] = {
      {0.0f, {0, 0, 0}},     // before the first key: the first key alone
      {1.5f, {5, 10, 15}},   // inside the first span
      {2.0f, {10, 20, 30}},  // exactly on a key
      {3.0f, {10, 10, 15}},  // inside the second span
      {9.0f, {10, 0, 0}},    // after the last key: the last key alone
  };
  for (const Case& c : cases) {
    COrientation out;
    // A position no key can produce, so the test notices if Evaluate leaves the output untouched
    // before the first key or after the last.
    out.position.Set(99, 99, 99);
    track.Evaluate(c.time, out);
    EXPECT_NEAR(out.position.x, c.expected.x, 1e-4f) << c.time;
    EXPECT_NEAR(out.position.y, c.expected.y, 1e-4f) << c.time;
    EXPECT_NEAR(out.position.z, c.expected.z, 1e-4f) << c.time;
    // No rotation or scale keys: the rotation stays the identity.
    EXPECT_TRUE(out.rows[0].x == 1.0f && out.rows[1].y == 1.0f && out.rows[2].z == 1.0f);
  }
}

TEST(KeyTrack, FrameSnappingRoundsToWholeFrames) {
  CKeyTrack track;
  track.m_FramesPerSecond = 30.0f;
  track.m_SecondsPerFrame = 1.0f / 30.0f;
  track.m_PositionKeys = {{0.0f, 1.0f, {0, 0, 0}}, {1.0f, 0.0f, {1, 0, 0}}};
  // The fade runs opposite to the position, from 1 down to 0, so at the same time the two results
  // add up to 1: 0.49 s gives a fade of 0.51.
  track.m_FadeKeys = {{0.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  COrientation out;
  track.Evaluate(0.51f, out);
  EXPECT_NEAR(out.position.x, 0.51f, 1e-5f);
  EXPECT_NEAR(track.EvaluateFade(0.49f), 0.51f, 1e-5f);
  // Frames 14.7 and 15.3 both round to frame 15 (0.5 s); cutting the
  // fraction off would leave 0.49 s at frame 14.
  track.m_FrameSnapping = 1;
  // Both times land on 15 / 30 = 0.5 s, one rounded up and the other down, and the fade has to
  // snap the same way as the position.
  for (float t : {0.49f, 0.51f}) {
    track.Evaluate(t, out);
    EXPECT_NEAR(out.position.x, 0.5f, 1e-5f) << t;
    EXPECT_NEAR(track.EvaluateFade(t), 0.5f, 1e-5f) << t;
  }
}

TEST(KeyTrack, RotationsBlendAlongTheShorterArcAndScaleStretchesTheLocalAxes) {
  CKeyTrack track;
  // Half the square root of two is both the sine and cosine of 45 degrees, the half angle of a
  // quarter turn. Keys list x, y, z, w, so {0, 0, -h, -h} is the same rotation as {0, 0, h, h}.
  // Its dot product with the identity is -h, and that negative sign is what must make the blend
  // flip one key.
  const float h = std::sqrt(0.5f);
  // A quarter turn about z, the second key given with the opposite sign.
  track.m_RotationKeys = {{0.0f, 1.0f, {0, 0, 0, 1}}, {1.0f, 0.0f, {0, 0, -h, -h}}};
  // The nine numbers are a 3x3 matrix in row order. A lone key applies at any time, so the stretch
  // is still whole at 0.5 s.
  track.m_ScaleKeys = {{0.0f, 1.0f, {2, 0, 0, 0, 1, 0, 0, 0, 1}}};
  COrientation out;
  track.Evaluate(0.5f, out);
  // An eighth of a turn, not seven eighths the long way round; the x axis is
  // twice as long as the others.
  const float e = std::cos(3.14159265f / 4.0f);
  // Rows are the turned local axes. Scaling happens before the turn, so the factor 2 multiplies
  // the entire first row, (e, e), and leaves the second row at unit length; scaling after the turn
  // would have doubled the x column instead.
  EXPECT_NEAR(out.rows[0].x, 2 * e, 1e-4f);
  EXPECT_NEAR(out.rows[0].y, 2 * e, 1e-4f);
  EXPECT_NEAR(out.rows[1].x, -e, 1e-4f);
  EXPECT_NEAR(out.rows[1].y, e, 1e-4f);
  EXPECT_NEAR(out.rows[2].z, 1.0f, 1e-4f);
  EXPECT_FLOAT_EQ(track.GetLargestScale(), 2.0f);
}

TEST(KeyTrack, FadesRampThroughTheirSpans) {
  CKeyTrack track;
  // A track without fade keys is fully visible, whatever the time.
  EXPECT_FLOAT_EQ(track.EvaluateFade(3.0f), 1.0f);
  track.m_FadeKeys = {{0.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  EXPECT_FLOAT_EQ(track.EvaluateFade(-1.0f), 1.0f);
  EXPECT_FLOAT_EQ(track.EvaluateFade(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(track.EvaluateFade(2.0f), 0.0f);
  // A span whose ramp ends before the next key holds the next key's value
  // from the ramp's end on.
  track.m_FadeKeys = {{0.0f, 1.0f, 1.0f, 0.0f}, {2.0f, 0.0f, 0.25f, 0.25f}};
  EXPECT_FLOAT_EQ(track.EvaluateFade(0.5f), 0.5f);
  EXPECT_FLOAT_EQ(track.EvaluateFade(1.5f), 0.25f);
  track.m_FadeKeys = {{0.0f, 1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  EXPECT_TRUE(track.HasSmoothFades());
  // Here the value stays at 1 through the span and then jumps to 0, so the track is only ever
  // fully on or off and doesn't count as smooth.
  track.m_FadeKeys = {{0.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 0.0f}};
  EXPECT_FALSE(track.HasSmoothFades());
  // A constant value strictly between 0 and 1 is enough to count as smooth, even with no ramp.
  track.m_FadeKeys[1].m_Value = 0.5f;
  EXPECT_TRUE(track.HasSmoothFades());
}

TEST(KeyTrack, LengthIsTheLatestKeyOfAnyArray) {
  CKeyTrack track = MovingTrack();
  // The fade key at 6.5 s lies beyond the last position key at 4 s, so looking at positions alone
  // would give too short a track.
  track.m_FadeKeys = {{6.5f, 0.0f, 1.0f, 1.0f}};
  track.UpdateLength();
  EXPECT_FLOAT_EQ(track.m_Length, 6.5f);
  track = CKeyTrack();
  track.UpdateLength();
  EXPECT_FLOAT_EQ(track.m_Length, 0.0f);
}

TEST(KeyTrackSet, StoredFormReadsBackAndRefusesCutOrOverlongCounts) {
  CKeyTrackSet set;
  set.m_Tracks.push_back(std::make_unique<CKeyTrack>(MovingTrack()));
  auto faded = std::make_unique<CKeyTrack>();
  std::strcpy(faded->m_Name, "Bip01 Head");
  // The constant 0.3 makes the set report smooth fades, and the -3 in the scale key below checks
  // that the largest scale is taken by magnitude, giving 3 and not 1.
  faded->m_FadeKeys = {{0.0f, 1.0f, 0.3f, 0.3f}};
  faded->m_ScaleKeys = {{0.0f, 0.0f, {-3, 0, 0, 0, 1, 0, 0, 0, 1}}};
  set.m_Tracks.push_back(std::move(faded));
  std::vector<uint8_t> bytes;
  set.Write(bytes);
  ASSERT_EQ(bytes.size(), set.GetSerializedSize());

  CKeyTrackSet back;
  ASSERT_EQ(back.Read(bytes.data(), bytes.size()), bytes.size());
  ASSERT_EQ(back.m_Tracks.size(), 2u);
  EXPECT_TRUE(back.m_Tracks[0]->HasKeys());
  EXPECT_STREQ(back.m_Tracks[1]->m_Name, "Bip01 Head");
  EXPECT_TRUE(back.HasSmoothFades());
  EXPECT_FLOAT_EQ(back.GetLargestScale(), 3.0f);

  // The object already holds two tracks from the successful read. A refused read must drop them as
  // well, so a caller never sees old tracks after a result of 0.
  EXPECT_EQ(back.Read(bytes.data(), bytes.size() - 1), 0u);
  EXPECT_TRUE(back.m_Tracks.empty());
  std::vector<uint8_t> many = bytes;
  // About a billion, written over the second 32-bit word of a valid block. The few bytes present
  // can't back such a number, so Read has to refuse it.
  const uint32_t huge = 0x40000000;
  std::memcpy(many.data() + 4, &huge, 4);
  EXPECT_EQ(back.Read(many.data(), many.size()), 0u);
}

TEST(KeyTrack, BoneNamesAreFoundInAnyLetterCase) {
  // A name matches when the marker stands anywhere in it, not just at the start. INTERNAL_BON
  // lacks the final letter and so fails, and a null name is answered with false.
  struct Case {
    const char* name;
    bool bone;
  } cases[] = {{"Bip01 L Hand", true},  {"mybipod", true}, {"Tail_internal_bone2", true},
               {"INTERNAL_BON", false}, {"hull", false},   {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(IsBoneName(c.name), c.bone) << (c.name ? c.name : "null");
}

// Skin data ----------------------------------------------------------------

SkinBone Bone(const char* name, int32_t parent, float x, uint32_t id) {
  SkinBone bone;
  std::strcpy(bone.m_Name, name);
  bone.m_Parent = parent;
  bone.m_Transform.position.Set(x, 0, 0);
  bone.m_Id = id;
  return bone;
}

// An older-layout skin block: bones, weight index, 20-byte weights.
std::vector<uint8_t> OlderSkin(uint32_t bones, uint32_t vertices, uint32_t weights) {
  std::vector<uint8_t> out;
  bytefields::PutU32(out, bones);
  bytefields::PutU32(out, 7);
  bytefields::PutU32(out, vertices);
  bytefields::PutU32(out, weights);
  for (uint32_t b = 0; b < bones; ++b) {
    SkinBone bone = Bone("b", int32_t(b) - 1, 1.0f, b);
    bytefields::PutBytes(out, &bone, sizeof(bone));
  }
  // One entry more than there are vertices: entry v starts the run of vertex v and entry v + 1
  // ends it. With 15 weights the entries run 0, 2, 4 and so on to 14, then stay at 15, so vertex 7
  // has one weight and vertices 8 and 9 have none.
  for (uint32_t v = 0; v <= vertices; ++v) bytefields::PutU16(out, uint16_t(std::min(v * 2, weights)));
  for (uint32_t w = 0; w < weights; ++w) {
    bytefields::PutU16(out, uint16_t(w % bones));
    // The weight's own number serves as its normal code, so a test can tell which record it
    // reached.
    bytefields::PutU16(out, uint16_t(w));
    for (float f : {1.0f, 2.0f, 3.0f, 0.5f}) bytefields::PutF32(out, f);
  }
  return out;
}

TEST(SkinData, OlderLayoutIsWidenedAndWrittenInTheCurrentOne) {
  const float code7 = GetUnitDirectionTable()[7].x;
  const std::vector<uint8_t> older = OlderSkin(2, 10, 15);
  ASSERT_EQ(older.size(), 570u);
  CSkinData skin;
  ASSERT_EQ(skin.Read(older.data(), older.size()), 570u);
  EXPECT_EQ(skin.GetSerializedSize(), 570u);
  // The first word of the older layout is the bone count, and it is kept as the version until the
  // data is written.
  EXPECT_EQ(skin.m_Version, 2u);
  EXPECT_EQ(skin.m_Reserved, 7u);
  // Vertex 3 owns weights 6 and 7, so its second weight is number 7: bone 7 % 2 = 1 and normal
  // code 7.
  EXPECT_EQ(skin.GetWeightCount(3), 2u);
  EXPECT_EQ(skin.GetWeight(3, 1).m_Bone, 1u);
  EXPECT_FLOAT_EQ(skin.GetWeight(3, 1).m_Normal[0], code7);
  EXPECT_FLOAT_EQ(skin.GetWeight(3, 1).m_Position[2], 3.0f);
  EXPECT_FLOAT_EQ(skin.GetWeight(3, 1).m_Weight, 0.5f);

  std::vector<uint8_t> current;
  skin.Write(current);
  // Index, bones, header and weights. The header gains a word and each weight grows from 20 to 32
  // bytes, because the normal code becomes three floats.
  EXPECT_EQ(current.size(), 22u + 232u + 20u + 32u * 15u);
  // Write also moves the source object to the current layout, which is why its serialized size
  // changes from 570 to 754.
  EXPECT_EQ(skin.m_Version, 100u);
  EXPECT_EQ(skin.GetSerializedSize(), current.size());
  CSkinData back;
  ASSERT_EQ(back.Read(current.data(), current.size()), current.size());
  EXPECT_EQ(back.m_Weights.size(), 15u);
  EXPECT_FLOAT_EQ(back.GetWeight(3, 1).m_Normal[0], code7);
  // The bone sought has x = 0 while the stored one has x = 1, so the transform plays no part in
  // the match. The changed id below is enough to make the lookup fail.
  EXPECT_EQ(back.FindBone(Bone("b", 0, 0.0f, 1)), 1);
  EXPECT_EQ(back.FindBone(Bone("b", 0, 0.0f, 5)), -1);
}

TEST(SkinData, OlderNormalCodesAreTheUnitDirectionTablesEntries) {
  const std::vector<uint8_t> older = OlderSkin(2, 10, 15);
  CSkinData skin;
  ASSERT_EQ(skin.Read(older.data(), older.size()), 570u);
  const C3DVector& expected = GetUnitDirectionTable()[7];
  for (int axis = 0; axis < 3; ++axis) EXPECT_FLOAT_EQ(skin.GetWeight(3, 1).m_Normal[axis], expected[axis]);
}

TEST(SkinData, InverseBindPosesUndoTheChainOfBones) {
  CSkinData skin;
  skin.m_Bones = {Bone("root", -1, 1.0f, 0), Bone("arm", 0, 2.0f, 1)};
  skin.m_Bones[1].m_Transform.RotateZ(0.7f);
  // With no vertices the index still needs its single closing entry.
  skin.m_WeightIndex = {0};
  std::vector<uint8_t> bytes;
  skin.Write(bytes);
  CSkinData back;
  ASSERT_EQ(back.Read(bytes.data(), bytes.size()), bytes.size());
  ASSERT_EQ(back.m_InverseBindPoses.size(), 2u);
  // The arm's bind world pose sits at x = 3; its inverse carries it home.
  const C3DVector home = back.m_InverseBindPoses[1].TransformPoint(C3DVector(3.0f, 0.0f, 0.0f));
  EXPECT_NEAR(home.x, 0.0f, 1e-5f);
  EXPECT_NEAR(home.y, 0.0f, 1e-5f);
  // The first check would pass with a wrong rotation, since the arm's origin maps to zero either
  // way. This one takes an off-centre point through the arm's transform, adds the root's offset of
  // 1, and expects the same local coordinates back.
  const C3DVector tip = back.m_Bones[1].m_Transform.TransformPoint(C3DVector(0.5f, 0.25f, 0.0f));
  const C3DVector local = back.m_InverseBindPoses[1].TransformPoint(tip + C3DVector(1.0f, 0.0f, 0.0f));
  EXPECT_NEAR(local.x, 0.5f, 1e-5f);
  EXPECT_NEAR(local.y, 0.25f, 1e-5f);
}

TEST(SkinData, ContradictoryBlocksAreRefused) {
  SkinBone bones[3] = {Bone("a", -1, 0, 0), Bone("b", 0, 0, 1), Bone("c", 1, 0, 2)};
  // Captures the bones by reference, so the parents changed further down appear in the blocks
  // built after that change. The leading 100 selects the current layout.
  const auto block = [&](uint32_t vertices, const std::vector<uint16_t>& index,
                         const std::vector<uint16_t>& weightBones) {
    std::vector<uint8_t> out;
    for (uint32_t w : {100u, 3u, 0u, vertices, uint32_t(weightBones.size())}) bytefields::PutU32(out, w);
    bytefields::PutBytes(out, bones, sizeof(bones));
    for (uint16_t i : index) bytefields::PutU16(out, i);
    for (uint16_t b : weightBones) {
      SkinWeight w;
      w.m_Bone = b;
      bytefields::PutBytes(out, &w, sizeof(w));
    }
    return out;
  };
  CSkinData skin;
  std::vector<uint8_t> good = block(2, {0, 1, 2}, {0, 2});
  ASSERT_EQ(skin.Read(good.data(), good.size()), good.size());

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a weight of a bone that does not exist", block(2, {0, 1, 2}, {0, 3})},
      {"a weight run going backwards", block(2, {0, 2, 1}, {0, 2})},
      {"a weight run past the weights", block(2, {0, 1, 3}, {0, 2})},
      {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"a vertex count beyond the bytes", block(0x7FFFFFFF, {0, 1, 2}, {0, 2})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(skin.Read(c.bytes.data(), c.bytes.size()), 0u) << c.what;
    EXPECT_TRUE(skin.m_Bones.empty()) << c.what;
  }
  // The accepted parents are -1, 0, 1: one root in front, then parents that come earlier. The rows
  // break this with a bone that is its own parent, a second root, a first bone that isn't a root,
  // and an index past the last bone.
  const int32_t badParents[][3] = {{-1, 0, 2}, {-1, -1, 1}, {0, 0, 1}, {-1, 0, 7}};
  for (const auto& parents : badParents) {
    for (int b = 0; b < 3; ++b) bones[b].m_Parent = parents[b];
    const std::vector<uint8_t> bytes = block(2, {0, 1, 2}, {0, 2});
    EXPECT_EQ(skin.Read(bytes.data(), bytes.size()), 0u) << parents[1] << " " << parents[2];
  }
  // A normal code beyond the table in the older layout.
  std::vector<uint8_t> older = OlderSkin(1, 1, 1);
  const uint16_t code = 5120;
  // The last weight takes the final 20 bytes and its code follows a 2-byte bone index, hence 18
  // from the end.
  std::memcpy(older.data() + older.size() - 18, &code, 2);
  EXPECT_EQ(skin.Read(older.data(), older.size()), 0u);
}

TEST(SkinData, PaletteLookupsAnswerMinusOneForMissingBones) {
  CSkinData skin;
  skin.m_PaletteSize = 4;
  skin.m_Palettes = {{0, 1, 2, -1}, {3, 4, -1, -1}};
  // Sections reach their bones through a palette number. Section 2 uses palette 1, where bone 4 is
  // in slot 1; section 0 uses the same palette, which lacks bone 2; section 9 has no entry.
  // GetPalette takes a section too, so section 1 yields palette 0.
  skin.m_SectionPalettes = {1, 0, 1};
  EXPECT_EQ(skin.FindInPalette(4, 2), 1);
  EXPECT_EQ(skin.FindInPalette(2, 0), -1);
  EXPECT_EQ(skin.FindInPalette(2, 9), -1);
  EXPECT_EQ(skin.GetPalette(1)[2], 2);
}

TEST(SkinData, DeterminantOfAScaledShiftedFrame) {
  COrientation frame;
  frame.ScaleAxes(2.0f, 3.0f, 0.5f, false);
  frame.position.Set(4, 5, 6);
  // The product of the axis scales, 2 * 3 * 0.5; the shift doesn't contribute.
  EXPECT_DOUBLE_EQ(Determinant4x4(frame.ToMatrix4x4()), 3.0);
  CMatrix4x4 singular;
  singular.m[2][2] = 0.0f;
  EXPECT_EQ(Determinant4x4(singular), 0.0);
}

}  // namespace

namespace {

TEST(SkinData, SectionsShareAPaletteWhileTheirBonesFit) {
  // With four slots, {0, 1, 2} and {3, 4} need five and must part. In the third case the last
  // section returns to palette 0, which already holds bone 4, so earlier palettes stay open for
  // reuse. A single section of six bones keeps just its first four.
  struct Case {
    std::vector<std::vector<int32_t>> sections;
    std::vector<std::vector<int32_t>> palettes;
    std::vector<uint32_t> numbers;
  } cases[] = {
      {{{0, 1}, {2, 3}, {1, 2}}, {{0, 1, 2, 3}}, {0, 0, 0}},
      {{{0, 1, 2}, {3, 4}}, {{0, 1, 2, -1}, {3, 4, -1, -1}}, {0, 1}},
      {{{3, 4}, {0, 1, 2}, {4}}, {{3, 4, -1, -1}, {0, 1, 2, -1}}, {0, 1, 0}},
      {{{0, 1, 2, 3, 4, 5}}, {{0, 1, 2, 3}}, {0}},
  };
  for (const Case& c : cases) {
    CSkinData skin;
    // Leftover palette that BuildPalettes must replace and not append to.
    skin.m_Palettes = {{7, 7}};
    skin.BuildPalettes(c.sections, 4);
    EXPECT_EQ(skin.GetPaletteSize(), 4u);
    EXPECT_EQ(skin.m_Palettes, c.palettes);
    EXPECT_EQ(skin.m_SectionPalettes, c.numbers);
  }
}

}  // namespace

namespace {

TEST(KeyTrack, TimesThatAreNotNumbersTakeASingleKey) {
  CKeyTrack track;
  track.m_PositionKeys = {{0.0f, 1.0f, {4, 5, 6}}};
  track.m_FadeKeys = {{0.0f, 1.0f, 0.5f, 0.5f}};
  const float nan = std::nanf("");
  COrientation out;
  // Comparisons with NaN are false, so a key search can't rely on them to stop. The exact
  // comparison below also shows that no blend with NaN reached the result.
  track.Evaluate(nan, out);
  EXPECT_EQ(out.position.x, 4.0f);
  EXPECT_EQ(track.EvaluateFade(nan), 0.5f);
  // Snapping with a rate that is not a number makes every time one.
  track.m_FrameSnapping = 1;
  track.m_FramesPerSecond = nan;
  // The second key gives a blend something to work with. Snapping turns 0.5 s into NaN, and the
  // result must be the first key alone, not a mixture.
  track.m_PositionKeys.push_back({1.0f, 0.0f, {7, 8, 9}});
  track.Evaluate(0.5f, out);
  EXPECT_EQ(out.position.x, 4.0f);
}

}  // namespace
