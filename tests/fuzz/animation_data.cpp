// Fuzz target: the animation blocks a mesh file carries, read from hostile
// bytes: key-track sets (then evaluated), skin data in both layouts (then its
// lookups), and sequence tables (then searched, their sub-sequences walked
// and their times mapped). Whatever reads back is written and read again and
// must come out the same size.
//
// The first byte picks the reader, so that the block's own bytes stay in
// their places.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/math/Orientation.h"
#include "platform/debug/Debug.h"
#include "render/device/KeyTrack.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/SkinData.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Tracks(const uint8_t* data, size_t size) {
  CKeyTrackSet set;
  const size_t taken = set.Read(data, size);
  Check(taken <= size);
  if (taken == 0) return;
  COrientation out;
  for (const auto& track : set.m_Tracks) {
    track->m_FrameSnapping = uint8_t(track->m_Id & 1);
    for (float t : {-1.0f, 0.0f, 0.37f, 1.0f, 2.5f, 1e9f}) {
      track->Evaluate(t, out);
      (void)track->EvaluateFade(t);
    }
    track->UpdateLength();
  }
  (void)set.HasSmoothFades();
  (void)set.GetLargestScale();
  std::vector<uint8_t> again;
  set.Write(again);
  Check(again.size() == set.GetSerializedSize());
  CKeyTrackSet back;
  Check(back.Read(again.data(), again.size()) == again.size());
}

void Skin(const uint8_t* data, size_t size) {
  CSkinData skin;
  const size_t taken = skin.Read(data, size);
  Check(taken <= size);
  if (taken == 0) return;
  Check(taken == skin.GetSerializedSize());
  for (uint32_t v = 0; v < skin.m_VertexCount; ++v) {
    for (uint32_t k = 0; k < skin.GetWeightCount(v); ++k)
      Check(skin.GetWeight(v, k).m_Bone < skin.m_Bones.size());
  }
  if (!skin.m_Bones.empty()) (void)skin.FindBone(skin.m_Bones.back());
  std::vector<std::vector<int32_t>> sections;
  for (size_t b = 0; b < skin.m_Bones.size(); b += 3) sections.push_back({int32_t(b)});
  skin.BuildPalettes(sections, 4);
  for (uint32_t s = 0; s < sections.size(); ++s) (void)skin.FindInPalette(int32_t(s), s);
  std::vector<uint8_t> again;
  skin.Write(again);
  Check(again.size() == skin.GetSerializedSize());
  CSkinData back;
  Check(back.Read(again.data(), again.size()) == again.size());
}

void Sequences(const uint8_t* data, size_t size) {
  CAnimSequenceTable table;
  const size_t taken = table.Read(data, size);
  Check(taken <= size);
  if (taken == 0) return;
  std::vector<const AnimSequenceRecord*> all;
  for (const AnimSequenceRecord& record : table.m_Records) {
    (void)FindAnimSequence(&table, record.m_Name, false);
    (void)FindAnimSequence(&table, record.m_Name, true);
    for (int32_t kind = 0; kind <= 4; ++kind) (void)FindSubSequence(&table, &record, kind, 1);
    (void)FindNextAnimSequenceOfType4(&table, &record);
    (void)GetSequenceEventWeight(&table, &record, record.m_Extra, 0.75f);
    for (uint32_t mode = 0; mode <= 5; ++mode) (void)MapSequenceTime(record, 3.3f, mode);
  }
  if (!table.m_Records.empty()) FindAllAnimSequences(&table, table.m_Records[0].m_Name, all);
  std::vector<uint8_t> again;
  table.Write(again);
  Check(again.size() == taken);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VN_HEADLESS", "1", 1);
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0:
      Tracks(data + 1, size - 1);
      break;
    case 1:
      Skin(data + 1, size - 1);
      break;
    default:
      Sequences(data + 1, size - 1);
      break;
  }
  return 0;
}
