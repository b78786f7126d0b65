// Effect markers, their loading into a carrier, trigger references and the
// level's static terrain attachments.

#include <gtest/gtest.h>

#include "AnimationFixtures.h"
#include "TestSupport.h"
#include "framework/attach/AttachParticleSystem.h"
#include "framework/attach/AttachSprite.h"
#include "framework/attach/StaticTerrainAttachment.h"
#include "framework/attach/TriggeredText.h"
#include "framework/attach/TriggeredSound.h"
#include "framework/triggers/Trigger.h"
#include "framework/triggers/TriggerManager.h"
#include "render/scene/MeshInstance.h"
#include "tests/framework/WorldTestSupport.h"
#include "tests/framework/attach/AttachTestSupport.h"

using namespace vntest;

namespace {

std::vector<uint8_t> Text(const std::string& text) {
  return TextRecord(Ref{}, 0, 10.0f, 1, text);
}

// Lists the carrier's objects in their stored order. An object that is not a text becomes "?", so
// a wrong kind shows up as a mismatch instead of silently shortening the list.
std::vector<std::string> TextsOf(const CAttachObjectCarrier& carrier) {
  std::vector<std::string> texts;
  for (CAttachObject* object : carrier.GetAttachObjects()) {
    auto* text = dynamic_cast<CTriggeredText*>(object);
    texts.push_back(text != nullptr ? text->GetText() : "?");
  }
  return texts;
}

TEST(AttachCarrierTest, KindsAreMatchedWithoutCaseAndAnUnknownKindEndsItsMarker) {
  struct Case {
    const char* name;
    std::vector<std::string> kinds;
    std::vector<std::string> loaded;  // what the carrier holds, by kind
  };
  // In the first case the text after "fog" is a known kind, yet only the sound is expected: the
  // unknown name stops the rest of the marker and does not just skip one entry. What was loaded
  // before it stays.
  const Case cases[] = {
      {"unknown kind in the middle", {"sound", "fog", "text"}, {"sound"}},
      {"letter case", {"Sound", "TEXT", "Sprite", "ParticleSystem"}, {"sound", "text", "sprite", "particle"}},
      {"unknown first", {"fog", "text"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    // Each entry gets 100 zero bytes whatever its kind, because only the class of the created
    // object is checked. That covers the fixed part of the records built in AttachTestSupport.h:
    // 36 bytes for a text, 52 for a sprite and 92 for a particle system.
    for (const std::string& kind : c.kinds) entries.emplace_back(kind, std::vector<uint8_t>(100, 0));
    EffectMesh mesh("box.mesh");
    mesh.AddMarker(EffectMarker(entries));
    LogCapture log;
    CAttachObjectCarrier carrier;
    carrier.LoadAttachEffects(&mesh.instance);
    std::vector<std::string> loaded;
    for (CAttachObject* object : carrier.GetAttachObjects()) {
      if (dynamic_cast<CTriggeredSound*>(object)) loaded.push_back("sound");
      if (dynamic_cast<CTriggeredText*>(object)) loaded.push_back("text");
      if (dynamic_cast<CAttachSprite*>(object)) loaded.push_back("sprite");
      if (dynamic_cast<CAttachParticleSystem*>(object)) loaded.push_back("particle");
    }
    EXPECT_EQ(loaded, c.loaded);
  }
}

// A marker of version 999 is dropped as a whole, but the walk goes on: the marker after it has the
// default version 1000 and its text still loads. The logged message carries the mesh's file name.
TEST(AttachCarrierTest, OldMarkerVersionIsReportedAndSkipped) {
  EffectMesh mesh("old.mesh");
  mesh.AddMarker(EffectMarker({{"text", Text("old")}}, 999));
  mesh.AddMarker(EffectMarker({{"text", Text("new")}}));
  LogCapture log;
  CAttachObjectCarrier carrier;
  carrier.LoadAttachEffects(&mesh.instance);
  EXPECT_TRUE(log.Contains("Found old version of attach effects in old.mesh! Re-export!"));
  EXPECT_EQ(TextsOf(carrier), std::vector<std::string>{"new"});
}

TEST(AttachCarrierTest, EffectsLoadInMarkerThenAttachmentOrder) {
  // The attached instances outlive the root, whose destructor still walks
  // its attachments.
  EffectMesh first("first.mesh"), second("second.mesh");
  EffectMesh root("root.mesh");
  root.AddMarker(EffectMarker({{"text", Text("r0")}, {"text", Text("r1")}}));
  root.AddMarker(EffectMarker({{"text", Text("r2")}}), C3DVector(), 61);  // a trigger marker: not an effect
  first.AddMarker(EffectMarker({{"text", Text("a0")}, {"text", Text("a1")}}));
  second.AddMarker(EffectMarker({{"text", Text("b0")}, {"text", Text("b1")}}));
  // The null instance in the middle has to be stepped over without ending the walk, otherwise b0
  // and b1 would be missing from the expected list.
  root.instance.m_Attached = {{&first.instance, -1}, {nullptr, -1}, {&second.instance, -1}};
  CAttachObjectCarrier carrier;
  carrier.LoadAttachEffects(&root.instance);
  EXPECT_EQ(TextsOf(carrier), (std::vector<std::string>{"r0", "r1", "a0", "a1", "b0", "b1"}));
  carrier.DeleteAttachObjects();
  EXPECT_TRUE(carrier.GetAttachObjects().empty());
}

TEST(AttachCarrierTest, MarkerBlocksAndRecordsAreReadWithinTheirBytes) {
  // This block is 106 bytes long: version at 0, count at 4, entry offsets at 8 and 12, and the
  // first entry at 16. Each entry takes 45 bytes (a 5-byte name, 36 fixed bytes and a 4-byte
  // text), so the second starts at 61. The damaged variants below rely on these positions.
  const std::vector<uint8_t> good = EffectMarker({{"text", Text("one")}, {"text", Text("two")}});
  struct Case {
    const char* name;
    std::vector<uint8_t> block;
    std::vector<std::string> loaded;
    const char* logged;
  };
  // Copies the first keep bytes of the good block and overwrites the four bytes at the given
  // position. With the default keep the whole block is copied, and the size check keeps the write
  // inside a shortened copy.
  auto with = [&](size_t at, uint32_t value, size_t keep = SIZE_MAX) {
    std::vector<uint8_t> block(good.begin(),
                               good.begin() + static_cast<ptrdiff_t>(std::min(keep, good.size())));
    if (at + 4 <= block.size()) std::memcpy(block.data() + at, &value, 4);
    return block;
  };
  // An offset of 106 equals the block's size and so already counts as outside. The "last record
  // cut" case writes the version 1000 back unchanged, so losing the final byte is its only damage.
  // In the last case the second offset is 104 in a block of 105 bytes: the name starts at the "o"
  // of "two" and has no terminator after it. Entries before the damage stay loaded.
  const Case cases[] = {
      {"whole", good, {"one", "two"}, nullptr},
      {"count beyond the offset table", with(4, 1000), {}, "lists 1000 entries"},
      {"second entry outside the block",
       with(12, static_cast<uint32_t>(good.size())),
       {"one"},
       "outside the block"},
      {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 7), {}, "too short"},
      // The last record loses its text's terminator: the effect is kept,
      // silent.
      {"last record cut", with(0, 1000, good.size() - 1), {"one", ""}, "cut short"},
      {"name runs to the end",
       with(12, static_cast<uint32_t>(good.size() - 2), good.size() - 1),
       {"one"},
       "no end to its name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectMesh mesh("cut.mesh");
    mesh.AddMarker(c.block);
    LogCapture log;
    CAttachObjectCarrier carrier;
    carrier.LoadAttachEffects(&mesh.instance);
    EXPECT_EQ(TextsOf(carrier), c.loaded);
    // A null expectation means that the log is not checked for this case.
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
  }
}

TEST(AttachCarrierTest, TriggerReferenceReadsItsKeys) {
  struct Case {
    const char* text;
    int32_t global, local, animation;
  };
  // A global id of 0 falls through to the next key, so triggerID = 6 is used in the second case.
  // The local id differs: localTriggerID wins over eventType even when it is 0, whatever the order
  // of the two lines. A fraction is cut, so 7.8 reads as 7.
  const Case cases[] = {
      {"globalTriggerID = 5\ntriggerID = 6\ntrigger = 7", 5, 0, 0},
      {"globalTriggerID = 0\ntriggerID = 6\ntrigger = 7", 0 + 6, 0, 0},
      {"trigger = 7.8", 7, 0, 0},
      {"eventType = 2", 0, 2, 0},
      {"eventType = 2\nlocalTriggerID = 4", 0, 4, 0},
      {"localTriggerID = 0\neventType = 3", 0, 0, 0},
      {"animTriggerID = 9", 0, 0, 9},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TriggerEventRef ref;
    ref.Read(c.text);
    EXPECT_EQ(ref.m_GlobalId, c.global);
    EXPECT_EQ(ref.m_LocalId, c.local);
    EXPECT_EQ(ref.m_AnimationId, c.animation);
    EXPECT_EQ(ref.m_Version, 1000);
    std::vector<uint8_t> bytes;
    // Writing the reference out and reading it back must give the same global and local ids, and
    // the written size must be exactly kTriggerEventRefSize.
    ref.AppendTo(bytes);
    ASSERT_EQ(bytes.size(), kTriggerEventRefSize);
    TriggerEventRef back;
    ASSERT_TRUE(back.FromBytes(bytes.data(), bytes.size()));
    EXPECT_EQ(back.m_GlobalId, c.global);
    EXPECT_EQ(back.m_LocalId, c.local);
  }
}

TEST(AttachCarrierTest, TriggerReferenceMultipliesItsThreeSources) {
  ScopedTempDir dir;
  Journal journal;
  TestWorld world(&journal);
  world.LoadLevel("level", nullptr);
  ASSERT_NE(world.GetLevel(), nullptr);
  CTriggerManager& manager = *world.GetLevel()->GetTriggerManager();
  ASSERT_EQ(FindLevelTriggerManager(world.GetLevel()), &manager);
  // Global id 5 now answers 0.5. No trigger is made with id 6, which the table uses for an id that
  // reads 0.
  manager.CreateManualTrigger(kManualTriggerPlain, 5, CBox())->m_Value = 0.5f;
  manager.Update();

  TestCarrier carrier;
  // Only this carrier answers local id 3. The plain one gives 0 for it, which turns the whole
  // product to 0.
  carrier.m_Values[3] = 0.5f;
  CAttachObjectCarrier plain;
  EffectMesh mesh("anim.mesh");
  // Event 9 on frames 30..44 of a looping walk: 1.0 to 1.5 s.
  const CAnimSequenceTable walk = MakeSequenceTable({{"walk", 1, 2.0f, 30.0f, 0, {{9, 30, 15}}}});
  // The time 1.2 lies inside the 1.0 to 1.5 s span of event 9, so animation id 9 reads 1 while id
  // 8, which the walk does not have, reads 0.
  mesh.instance.AddKeySequence(&walk, &walk.m_Records[0], 1.2f, 0.0f, false, 1.0f);

  struct Case {
    const char* name;
    Ref ref;
    CAttachObjectCarrier* carrier;
    float expected;
  };
  // An id of 0 or below adds a factor of 1, so a reference without ids evaluates to 1.0. Global 5
  // and local 3 together give 0.5 x 0.5 = 0.25. Version 999 ignores animation id 8 and gives 1.0,
  // where the same id in a version 1000 reference gives 0.
  const Case cases[] = {
      {"all ids 0: always on", {0, 0, 0}, &plain, 1.0f},
      {"negative ids are none", {-4, -3, -9}, &plain, 1.0f},
      {"global", {5, 0, 0}, &plain, 0.5f},
      {"global of an id nobody carries", {6, 0, 0}, &plain, 0.0f},
      {"local 3 on a plain carrier", {0, 3, 0}, &plain, 0.0f},
      {"global times local", {5, 3, 0}, &carrier, 0.25f},
      {"animation span on", {0, 0, 9}, &plain, 1.0f},
      {"animation of another id", {0, 0, 8}, &plain, 0.0f},
      {"old reference skips the animation", {0, 0, 8, 999}, &plain, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes;
    // The reference goes through its byte form so that the version in the record, 999 in one case,
    // reaches the evaluation the way it does for a loaded effect.
    PutRef(bytes, c.ref);
    TriggerEventRef ref;
    ASSERT_TRUE(ref.FromBytes(bytes.data(), bytes.size()));
    EXPECT_FLOAT_EQ(ref.Evaluate(&world, c.carrier, &mesh.instance), c.expected);
  }
  // Without a level's manager a global id reads 0.
  TriggerEventRef global;
  global.m_GlobalId = 5;
  EXPECT_FLOAT_EQ(global.Evaluate(nullptr, &plain, &mesh.instance), 0.0f);
}

TEST(AttachCarrierTest, StaticTerrainAttachmentBounds) {
  EffectMesh mesh("terrain.mesh");
  // AddMarker returns the joint's index, which lets each attachment below load one marker of the
  // mesh instead of all of them.
  const int32_t texts = mesh.AddMarker(EffectMarker({{"text", Text("a")}, {"text", Text("b")}}));
  const int32_t particles = mesh.AddMarker(
      EffectMarker({{"particlesystem", ParticleRecord(Ref{}, 2.0f, "fire.psys")}, {"text", Text("c")}}),
      C3DVector(5, 0, 0));
  LogCapture log;
  {
    CStaticTerrainAttachment zero;
    zero.LoadAttachEffectsFromJoint(&mesh.instance, texts);
    ASSERT_EQ(zero.GetAttachObjects().size(), 2u);
    // Texts have no extent, so the box stays at the origin and the renderable flag stays clear.
    // The static flag is set all the same.
    zero.UpdateBounds();
    EXPECT_EQ(zero.GetBounds().min, C3DVector());
    EXPECT_EQ(zero.GetBounds().max, C3DVector());
    EXPECT_EQ(zero.CBoundedObject::GetFlags() & kBoundedRenderable, 0u);
    EXPECT_NE(zero.CBoundedObject::GetFlags() & kBoundedStatic, 0u);
  }
  CStaticTerrainAttachment lit;
  lit.LoadAttachEffectsFromJoint(&mesh.instance, particles);
  lit.UpdateBounds();
  // The particle system's radius of 2 around its joint at (5, 0, 0) gives x from 5 - 2 = 3 to 5 +
  // 2 = 7. The text in the same marker adds nothing to the box.
  EXPECT_EQ(lit.GetBounds().min, C3DVector(3, -2, -2));
  EXPECT_EQ(lit.GetBounds().max, C3DVector(7, 2, 2));
  EXPECT_NE(lit.CBoundedObject::GetFlags() & kBoundedRenderable, 0u);
  EXPECT_STREQ(lit.GetName(), "<Static Terrain Attachment>");

  std::set<uint32_t> ids;
  EffectMesh local("local.mesh");
  local.AddMarker(EffectMarker({{"text", TextRecord(Ref{0, 4, 0}, 0, 1, 1, "x")},
                                {"sprite", SpriteRecord(Ref{0, 6, 0}, 1, 1, 0, 0, 0, 0)},
                                {"text", TextRecord(Ref{2, 0, 0}, 0, 1, 1, "y")}}));
  CAttachObjectCarrier carrier;
  carrier.LoadAttachEffects(&local.instance);
  // The third effect has only the global id 2, so neither that id nor its local id of 0 enters the
  // set.
  for (CAttachObject* object : carrier.GetAttachObjects()) object->CollectLocalTriggerIds(ids);
  EXPECT_EQ(ids, (std::set<uint32_t>{4, 6}));
}

}  // namespace
