// An instance's cached lighting: when an update does nothing, how weights
// fade in and out, that adding lights forces a refresh and that entries find
// their lights again after an insertion, and the saved form.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "core/files/ByteFields.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/LightList.h"
#include "render/scene/SceneLight.h"
#include "tests/support/WorldLights.h"

namespace {

// A light whose weight the test sets, reaching the box the test gives it.
class ScriptedLight : public CSceneLight {
 public:
  // The box reaches 100 units each way from the origin, so it holds the points the tests use until
  // Leave moves it away.
  ScriptedLight(uint32_t type, float target, uint32_t flags) {
    m_Type = type;
    m_Target = target;
    m_LightFlags = flags;
    m_Bounds = CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100));
  }
  // The arguments are ignored, so moving the instance does not change the answer. The count lets a
  // test tell whether an update looked at the light, and m_Weight keeps the last answer as a side
  // effect.
  float ComputeWeight(const C3DVector&, CSpacialHeirarchy*, const COrientation*, bool, uint32_t) override {
    ++m_Evaluations;
    return m_Weight = m_Target;
  }
  C3DVector& GetContribution(C3DVector& out, const C3DVector*, const C3DVector*,
                             const COrientation*) override {
    out.Set(m_Weight, m_Weight, m_Weight);
    return out;
  }
  // Out of reach of anything near the origin.
  void Leave() { m_Bounds = CBox(C3DVector(500, 500, 500), C3DVector(600, 600, 600)); }

  // The next weighing returns this. A test changes it between updates, and a cached weight stays
  // as it was until a refresh asks again.
  float m_Target;
  int m_Evaluations = 0;
};

constexpr uint32_t kStatic = kLightFlagLights | kLightFlagLightmapped;

// The list takes ownership and the plain pointer returned is for the test's use. It is good as
// long as the list keeps the light, so not after Clear or the list's end.
ScriptedLight* Add(CLightList& list, uint32_t type, float target, uint32_t flags = kStatic,
                   float priority = 0) {
  auto light = std::make_unique<ScriptedLight>(type, target, flags);
  // Set before AddLight, because a grouped light's priority decides its place in the list when it
  // is added.
  light->m_Priority = priority;
  ScriptedLight* kept = light.get();
  list.AddLight(std::move(light));
  return kept;
}

// Matches by the light's address and gives null when the state has no entry for it. The state owns
// the entry and a refresh may drop it, so callers look it up again after each update.
const CLightShadowState* EntryOf(const CCachedLightState& state, const CLight* light) {
  for (const auto& entry : state.m_Entries)
    if (entry->m_pLight == light) return entry.get();
  return nullptr;
}

const C3DVector kHere(1, 2, 3);

TEST(CachedLighting, AnUpdateAtTheSameTimeOrOfAStillInstanceDoesNothing) {
  CLightList list;
  ScriptedLight* lamp = Add(list, kLightPoint, 0.75f);
  CCachedLightState state;
  // The first refresh gives a new point light its full 0.75 without fading.
  EXPECT_TRUE(list.UpdateCachedLighting(state, &kHere, 1.0f, 0, 0x01));
  EXPECT_EQ(EntryOf(state, lamp)->m_Weight, 0.75f);
  const int evaluations = lamp->m_Evaluations;
  const C3DVector elsewhere = kHere + C3DVector(5, 0, 0);
  EXPECT_FALSE(list.UpdateCachedLighting(state, &kHere, 1.0f, 0, 0x01)) << "same time";
  // The time is compared before the place, so even a move of 5 units is ignored when no time has
  // passed.
  EXPECT_FALSE(list.UpdateCachedLighting(state, &elsewhere, 1.0f, 0, 0x01)) << "same time, moved";
  EXPECT_EQ(state.m_SamplePoint, kHere);
  // A static light, no fading, moved less than 0.1: nothing is looked at,
  // even though the light's weight would now differ.
  lamp->m_Target = 0.5f;
  // The move is about 0.07 long, the root of 0.05² + 0.05², and so below the 0.1 limit.
  const C3DVector nudged = kHere + C3DVector(0.05f, 0.05f, 0);
  EXPECT_FALSE(list.UpdateCachedLighting(state, &nudged, 2.0f, 0, 0x01));
  EXPECT_EQ(lamp->m_Evaluations, evaluations);
  EXPECT_EQ(EntryOf(state, lamp)->m_Weight, 0.75f);
  EXPECT_EQ(state.m_SamplePoint, kHere) << "the sample point stays where the refresh was";
  // Moving further refreshes: the weight moves by at most the step.
  const C3DVector moved = kHere + C3DVector(1, 0, 0);
  // The step is 2 per second of elapsed time. The skipped update at 2.0 still counted as the last
  // time, so 0.05 seconds allow 0.1 and 0.75 falls to 0.65. Measured from 1.0 the step would be
  // 2.1 and the weight would land on 0.5 at once.
  EXPECT_TRUE(list.UpdateCachedLighting(state, &moved, 2.05f, 0, 0x01));
  EXPECT_FLOAT_EQ(EntryOf(state, lamp)->m_Weight, 0.65f);
  // The weight is still short of 0.5, and this mark keeps later updates working on it even if the
  // instance stands still.
  EXPECT_TRUE(EntryOf(state, lamp)->m_Fading);
}

TEST(CachedLighting, ALightThatLeavesFadesOutByTheStepAndItsEntryGoes) {
  CLightList list;
  ScriptedLight* lamp = Add(list, kLightPoint, 0.5f);
  CCachedLightState state;
  ASSERT_TRUE(list.UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01));
  lamp->Leave();
  // Inside the light's old box but far from the new one, so it is Leave that takes the light out
  // of reach, not the move.
  const C3DVector away(50, 0, 0);
  const struct {
    float time;
    bool present;
    float weight;
  } steps[] = {{0.1f, true, 0.3f}, {0.2f, true, 0.1f}, {0.3f, false, 0.0f}};
  // Each 0.1 seconds takes off 0.2: 0.5, 0.3, 0.1, and then the entry is gone. After the first
  // step the instance no longer moves, yet updates still return true because the entry is fading.
  for (const auto& s : steps) {
    EXPECT_TRUE(list.UpdateCachedLighting(state, &away, s.time, 0, 0x01)) << s.time;
    const CLightShadowState* entry = EntryOf(state, lamp);
    // The presence is asserted first, so the weight is read only from an entry that exists.
    ASSERT_EQ(entry != nullptr, s.present) << s.time;
    if (entry != nullptr) {
      EXPECT_NEAR(entry->m_Weight, s.weight, 1e-5f) << s.time;
    }
  }
}

// A level's load refreshes thousands of plants whose lighting is new, and
// each weighing of a shadowing light casts a shadow ray.
TEST(CachedLighting, EachLightIsWeighedOncePerRefresh) {
  CLightList list;
  ScriptedLight* lamp = Add(list, kLightPoint, 0.8f);
  ScriptedLight* ambient = Add(list, kLightAmbient, 1.0f);
  CCachedLightState state;
  ASSERT_TRUE(list.UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01));
  EXPECT_EQ(lamp->m_Evaluations, 1) << "a new light";
  EXPECT_EQ(ambient->m_Evaluations, 1) << "a new ambient light";
  EXPECT_EQ(EntryOf(state, lamp)->m_Weight, 0.8f);
  // A move of 1 unit is past the still limit, so the lights are looked at again. The counts rise
  // by exactly one, which shows that finding a light and updating its entry share a single
  // weighing.
  const C3DVector moved = kHere + C3DVector(1, 0, 0);
  list.UpdateCachedLighting(state, &moved, 0.1f, 0, 0x01);
  EXPECT_EQ(lamp->m_Evaluations, 2) << "a known light";
  EXPECT_EQ(ambient->m_Evaluations, 2) << "a known ambient light";
}

TEST(CachedLighting, NewLightsTakeTheirWeightAtOnceButAmbientLightFadesIn) {
  CLightList list;
  ScriptedLight* lamp = Add(list, kLightPoint, 0.8f);
  CCachedLightState state;
  ASSERT_TRUE(list.UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01));
  ScriptedLight* ambient = Add(list, kLightAmbient, 1.0f);
  // The ambient light starts at 0 and gains 2 per second: 0.2 after 0.1 seconds, 0.4 after 0.2,
  // then 0.6 more by 0.5. At 0.6 it is held at its target of 1.
  const struct {
    float time;
    float ambientWeight;
  } steps[] = {{0.1f, 0.2f}, {0.2f, 0.4f}, {0.5f, 1.0f}, {0.6f, 1.0f}};
  for (const auto& s : steps) {
    list.UpdateCachedLighting(state, &kHere, s.time, 0, 0x01);
    ASSERT_NE(EntryOf(state, ambient), nullptr);
    EXPECT_NEAR(EntryOf(state, ambient)->m_Weight, s.ambientWeight, 1e-5f) << s.time;
    EXPECT_EQ(EntryOf(state, lamp)->m_Weight, 0.8f) << s.time;
  }
  // Reaching the target clears the mark, so a fade that has ended does not keep a still instance
  // busy.
  EXPECT_FALSE(EntryOf(state, ambient)->m_Fading);

  // Without smoothing a step may change a weight by up to 1.
  CCachedLightState sharp;
  sharp.m_FadeRate = 0.0f;
  list.UpdateCachedLighting(sharp, &kHere, 7.0f, 0, 0x01);
  lamp->m_Target = 0.1f;
  const C3DVector far(9, 9, 9);
  // One millisecond would allow a smoothed change of about 0.002. With a rate of 0 the weight
  // drops by 0.7, from 0.8 to 0.1, in one step.
  list.UpdateCachedLighting(sharp, &far, 7.001f, 0, 0x01);
  EXPECT_FLOAT_EQ(EntryOf(sharp, lamp)->m_Weight, 0.1f);
}

TEST(CachedLighting, AddingAnyLightForcesAFullRefreshOfAStillInstance) {
  CLightList list;
  ScriptedLight* lamp = Add(list, kLightPoint, 0.75f);
  CCachedLightState state;
  list.UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01);
  // Nothing tells the cache about this change, so the next update, still and with no fade running,
  // skips it.
  lamp->m_Target = 0.7f;
  EXPECT_FALSE(list.UpdateCachedLighting(state, &kHere, 1.0f, 0, 0x01));
  CLightList elsewhere;
  Add(elsewhere, kLightPoint, 1.0f);  // another list's light counts as well
  // The mark of change that a state compares is shared between lists. One second has passed since
  // the last update, which allows a step of 2, so the weight reaches 0.7 in one go.
  EXPECT_TRUE(list.UpdateCachedLighting(state, &kHere, 2.0f, 0, 0x01));
  EXPECT_FLOAT_EQ(EntryOf(state, lamp)->m_Weight, 0.7f);
}

// An instance that is not refreshed after another list (an editor's screen)
// gains its lights keeps its lights and draws lit; once its own list changes
// or goes, the lights may be gone and none are handed out.
TEST(CachedLighting, CollectedLightsOutliveAnotherListsChangeButNotTheirOwnLists) {
  const auto collected = [](const CCachedLightState& state) {
    std::vector<CLight*> out;
    state.CollectLights(out);
    return out;
  };
  // Held by pointer so that the test can end the list while the state lives on.
  auto list = std::make_unique<CLightList>();
  ScriptedLight* sun = Add(*list, kLightAmbient, 1.0f);
  CCachedLightState state;
  // Without smoothing the ambient light gets its full weight in the first refresh and does not
  // start from 0.
  state.m_FadeRate = 0.0f;
  list->UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01);
  ASSERT_EQ(collected(state), std::vector<CLight*>{sun});
  {
    // The inner list ends with this block, so the check after it covers a list that has gone as
    // well as one that has changed.
    CLightList screen;
    Add(screen, kLightAmbient, 1.0f);
    EXPECT_EQ(collected(state), std::vector<CLight*>{sun}) << "another list gained a light";
  }
  EXPECT_EQ(collected(state), std::vector<CLight*>{sun}) << "another list went";
  Add(*list, kLightPoint, 0.5f);
  // The state holds plain pointers to lights it does not own. After a change to its own list it
  // gives out none until the next refresh has matched its entries again.
  EXPECT_TRUE(collected(state).empty()) << "its own list changed";
  list->UpdateCachedLighting(state, &kHere, 1.0f, 0, 0x01);
  EXPECT_EQ(collected(state).size(), 2u);
  // From here the pointer to the sun is dangling. The state has to notice that the list has gone
  // without touching the lights themselves.
  list.reset();
  EXPECT_TRUE(collected(state).empty()) << "its own list went";
}

TEST(CachedLighting, EntriesFindTheirLightsAgainAfterAnInsertionBeforeThem) {
  constexpr uint32_t kGrouped = kStatic | kLightFlagPriorityGroup;
  // Both ways of updating must repair the indices: the one for an instance that has not moved and
  // the full one after a move of 3 units.
  for (bool still : {true, false}) {
    SCOPED_TRACE(still ? "a still instance" : "a moving instance");
    CLightList list;
    std::vector<ScriptedLight*> lamps;
    // The lamps take indices 0, 1 and 2 with weights 0.2, 0.4 and 0.6, different enough to show an
    // entry matched to the wrong lamp.
    for (int i = 0; i < 3; ++i) lamps.push_back(Add(list, kLightPoint, 0.2f * float(i + 1)));
    CCachedLightState state;
    list.UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01);
    // A grouped light of higher priority goes before all the others.
    ScriptedLight* first = Add(list, kLightPoint, 0.9f, kGrouped, 5.0f);
    ASSERT_EQ(list.GetRecords()[0].m_pLight, first);
    const C3DVector at = still ? kHere : kHere + C3DVector(3, 0, 0);
    list.UpdateCachedLighting(state, &at, 1.0f, 0, 0x01);
    for (int i = 0; i < 3; ++i) {
      const CLightShadowState* entry = EntryOf(state, lamps[i]);
      ASSERT_NE(entry, nullptr) << i;
      // The inserted light pushes the lamps back by one. An entry that kept its old index would
      // point at its neighbour: the first lamp's entry at 0 would now name the inserted light.
      EXPECT_EQ(entry->m_LightIndex, uint32_t(i + 1)) << i;
    }
    ASSERT_NE(EntryOf(state, first), nullptr);
    EXPECT_EQ(EntryOf(state, first)->m_LightIndex, 0u);
    // The active set restored from the cache carries the cached weights.
    lamps[1]->m_Weight = 0.0f;
    // The lamp's own weight was just wiped, so the 0.4 found below can come only from the cache.
    list.ActivateFromCache(state);
    ASSERT_EQ(list.GetActive().size(), 4u);
    EXPECT_EQ(list.GetActive()[1]->m_pLight, lamps[1]);
    EXPECT_FLOAT_EQ(lamps[1]->m_Weight, 0.4f);
    std::vector<CLight*> collected;
    state.CollectLights(collected);
    // The order is that of the entries and not of the list: the inserted light is first in the
    // list but its entry was added last.
    EXPECT_EQ(collected, (std::vector<CLight*>{lamps[0], lamps[1], lamps[2], first}));
  }
}

TEST(CachedLighting, AnEntryWhoseLightIsGoneIsDroppedAndAnEmptyListDropsAll) {
  CLightList list;
  ScriptedLight* lamp = Add(list, kLightPoint, 0.5f);
  CCachedLightState state;
  list.UpdateCachedLighting(state, &kHere, 0.0f, 0, 0x01);
  // An entry as a load leaves it, with an index and no light. The index is far past the list's
  // end, so looking it up must be refused and not read.
  auto stale = std::make_unique<CLightShadowState>();
  stale->m_LightIndex = 0xFFFFFFF0u;
  stale->m_Weight = 0.5f;
  state.m_Entries.push_back(std::move(stale));
  state.m_Generation = 0;  // as after a load
  // The instance has not moved, so it is the mismatched generation that forces the refresh and the
  // check of the indices.
  EXPECT_TRUE(list.UpdateCachedLighting(state, &kHere, 1.0f, 0, 0x01));
  ASSERT_EQ(state.m_Entries.size(), 1u);
  EXPECT_EQ(state.m_Entries[0]->m_pLight, lamp);

  // This destroys the lamp, so the entry's pointer is dangling and the next refresh must drop the
  // entry without using it.
  list.Clear();
  state.m_Generation = 0;
  EXPECT_TRUE(list.UpdateCachedLighting(state, &kHere, 2.0f, 0, 0x01));
  EXPECT_TRUE(state.m_Entries.empty());
  list.ActivateFromCache(state);
  EXPECT_TRUE(list.GetActive().empty());
}

// Gives each test a temporary file of its own that disappears when closed. Opening it can fail,
// which is why the tests assert on it first and TearDown checks before closing.
class CachedLightingSaveTest : public ::testing::Test {
 protected:
  void SetUp() override { m_File = std::tmpfile(); }
  void TearDown() override {
    if (m_File != nullptr) std::fclose(m_File);
  }
  std::FILE* m_File = nullptr;
};

TEST_F(CachedLightingSaveTest, SaveAndLoadKeepTheCacheAndResolveLightsAfterPostLoad) {
  ASSERT_NE(m_File, nullptr);
  // PostLoad takes no list as an argument. The lights must stand in this world's list for it to
  // find them.
  vntest::WorldLights world;
  ScriptedLight* ambient = Add(world.m_List, kLightAmbient, 1.0f);
  ScriptedLight* lamp = Add(world.m_List, kLightPoint, 0.6f);
  CCachedLightState saved;
  saved.m_FadeRate = 3.5f;
  saved.m_LastTime = 4.25f;  // no time passes: the ambient light stays at 0
  ASSERT_TRUE(world.m_List.UpdateCachedLighting(saved, &kHere, 4.25f, 0, 0x01));
  auto beyond = std::make_unique<CLightShadowState>();
  // The list has two lights, so index 7 matches none. The entry must survive saving and loading
  // and still have no light after PostLoad.
  beyond->m_LightIndex = 7;
  beyond->m_Weight = 0.125f;
  beyond->m_Fading = true;
  saved.m_Entries.push_back(std::move(beyond));
  std::unique_ptr<CCachedLightState> slot = std::make_unique<CCachedLightState>();
  slot->m_FadeRate = saved.m_FadeRate;
  ASSERT_TRUE(saved.Serialize(m_File, true));
  std::unique_ptr<CCachedLightState> none;
  // An empty slot is written right behind the state. Loading the state leaves the file at this
  // point, which the end of the test relies on.
  ASSERT_TRUE(SerializeLightStateSlot(none, m_File, true, false));

  std::rewind(m_File);
  CCachedLightState loaded;
  ASSERT_TRUE(loaded.Serialize(m_File, false));
  EXPECT_EQ(loaded.m_FadeRate, 3.5f);
  EXPECT_EQ(loaded.m_SamplePoint, kHere);
  EXPECT_EQ(loaded.m_LastTime, 4.25f);
  // A value that differs from the current generation, so the first update after a load does a full
  // refresh.
  EXPECT_EQ(loaded.m_Generation, 0xFFFFFFFFu) << "not saved";
  ASSERT_EQ(loaded.m_Entries.size(), 3u);
  const struct {
    uint32_t index;
    float weight;
    bool fading;
    CLight* light;
  } expected[] = {{0, 0.0f, true, ambient}, {1, 0.6f, false, lamp}, {7, 0.125f, true, nullptr}};
  for (size_t i = 0; i < 3; ++i) {
    const CLightShadowState& entry = *loaded.m_Entries[i];
    EXPECT_EQ(entry.m_LightIndex, expected[i].index) << i;
    EXPECT_EQ(entry.m_Weight, expected[i].weight) << i;
    EXPECT_EQ(entry.m_Fading, expected[i].fading) << i;
    // Just the index is stored, since an address would mean nothing in a later run.
    EXPECT_EQ(entry.m_pLight, nullptr) << "until PostLoad";
  }
  loaded.PostLoad();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(loaded.m_Entries[i]->m_pLight, expected[i].light) << i;

  // An absent state in the slot: kept or deleted as asked.
  const long absentAt = std::ftell(m_File);
  EXPECT_TRUE(SerializeLightStateSlot(slot, m_File, false, false));
  EXPECT_NE(slot, nullptr);
  // Goes back to read the same empty slot again: the first read was told to keep the existing
  // state, this one to delete it.
  std::fseek(m_File, absentAt, SEEK_SET);
  EXPECT_TRUE(SerializeLightStateSlot(slot, m_File, false, true));
  EXPECT_EQ(slot, nullptr);
}

TEST_F(CachedLightingSaveTest, APresentSlotMakesAStateAndABadMarkerFailsTheLoad) {
  ASSERT_NE(m_File, nullptr);
  std::unique_ptr<CCachedLightState> slot = std::make_unique<CCachedLightState>();
  slot->m_LastTime = 9.0f;
  ASSERT_TRUE(SerializeLightStateSlot(slot, m_File, true, false));
  std::rewind(m_File);
  std::unique_ptr<CCachedLightState> empty;
  EXPECT_TRUE(SerializeLightStateSlot(empty, m_File, false, false));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->m_LastTime, 9.0f);

  // The state's own marker byte (after the slot's marker and presence).
  std::fseek(m_File, 2, SEEK_SET);
  std::fputc(1, m_File);
  // Besides going back to the start, this is the repositioning that C requires between writing to
  // a stream and reading from it.
  std::rewind(m_File);
  EXPECT_FALSE(SerializeLightStateSlot(empty, m_File, false, false));
  // A count far beyond the bytes ends at the end of the file.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  CCachedLightState state;
  ASSERT_TRUE(state.Serialize(file, true));
  // A state without entries ends with its 4-byte count, so this overwrites the 0 with the largest
  // count possible.
  std::fseek(file, -4, SEEK_END);
  const uint32_t huge = 0xFFFFFFFFu;
  std::fwrite(&huge, 4, 1, file);
  std::rewind(file);
  // The load must stop when the bytes run out, and must not set aside room for four billion
  // entries first.
  EXPECT_FALSE(state.Serialize(file, false));
  EXPECT_TRUE(state.m_Entries.empty());
  std::fclose(file);
}

// Within a byte record (the ground cache's plants) a slot has the bytes it
// has in a file, reads back whole, and a record cut anywhere is refused
// without reading past its end.
TEST_F(CachedLightingSaveTest, TheByteFormIsTheFileFormAndACutRecordIsRefused) {
  ASSERT_NE(m_File, nullptr);
  std::unique_ptr<CCachedLightState> slot = std::make_unique<CCachedLightState>();
  slot->m_FadeRate = 0.5f;
  slot->m_SamplePoint = C3DVector(1.0f, 2.0f, 3.0f);
  slot->m_LastTime = 7.25f;
  for (uint32_t i = 0; i < 2; ++i) {
    auto entry = std::make_unique<CLightShadowState>();
    entry->m_LightIndex = 3 + i;
    entry->m_Weight = 0.25f * float(i + 1);
    entry->m_Seen = i == 1;
    slot->m_Entries.push_back(std::move(entry));
  }
  // Four different bytes, so a change of byte order between the two forms would show.
  slot->m_Entries[1]->SetReference(0x01020304u);
  ASSERT_TRUE(SerializeLightStateSlot(slot, m_File, true, false));
  // The file was written from its start, so the position is also the size of the slot.
  std::vector<uint8_t> fromFile(size_t(std::ftell(m_File)));
  std::rewind(m_File);
  ASSERT_EQ(std::fread(fromFile.data(), 1, fromFile.size(), m_File), fromFile.size());

  std::vector<uint8_t> bytes;
  WriteLightStateSlot(slot, bytes);
  EXPECT_EQ(bytes, fromFile);

  bytefields::Cursor in(bytes.data(), bytes.size());
  std::unique_ptr<CCachedLightState> back;
  ASSERT_TRUE(ReadLightStateSlot(back, in, true));
  // The cursor must stop exactly at the end, because in a larger record other fields may follow
  // the slot.
  EXPECT_EQ(in.Position(), bytes.size());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_FadeRate, 0.5f);
  EXPECT_EQ(back->m_SamplePoint, C3DVector(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(back->m_LastTime, 7.25f);
  ASSERT_EQ(back->m_Entries.size(), 2u);
  EXPECT_EQ(back->m_Entries[1]->m_LightIndex, 4u);
  EXPECT_EQ(back->m_Entries[1]->m_Weight, 0.5f);
  EXPECT_TRUE(back->m_Entries[1]->m_Seen);
  EXPECT_EQ(back->m_Entries[1]->GetReference(), 0x01020304u);

  // Tries every shorter length from 0 up to one byte less than the whole, so the cut falls inside
  // each field as well as between fields.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    bytefields::Cursor part(bytes.data(), cut);
    std::unique_ptr<CCachedLightState> partial;
    EXPECT_FALSE(ReadLightStateSlot(partial, part, true)) << "cut at " << cut;
  }
  // An absent state empties the slot when asked to.
  std::unique_ptr<CCachedLightState> none;
  std::vector<uint8_t> absent;
  WriteLightStateSlot(none, absent);
  // A zero marker and a zero presence byte, with nothing after them.
  EXPECT_EQ(absent, (std::vector<uint8_t>{0, 0}));
  bytefields::Cursor empty(absent.data(), absent.size());
  EXPECT_TRUE(ReadLightStateSlot(back, empty, true));
  EXPECT_EQ(back, nullptr);
}

}  // namespace
