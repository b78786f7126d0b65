// Attached texts, sprites and particle systems and how they follow their
// triggers over time.

#include <gtest/gtest.h>

#include <algorithm>

#include "ParticleFixture.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "framework/attach/AttachParticleSystem.h"
#include "framework/attach/AttachSprite.h"
#include "framework/attach/TriggeredText.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/RenderContext.h"
#include "tests/framework/attach/AttachTestSupport.h"

using namespace vntest;

namespace {

// Puts a single record into a new marker, loads the mesh's effects and returns the last object as
// the requested type. The result is null when nothing was loaded or the object is of another kind,
// so callers assert on it before use. The object stays in the carrier's list, and the pointer must
// not be used after the carrier is gone.
template <typename T>
T* LoadOne(CAttachObjectCarrier& carrier, EffectMesh& mesh, const char* kind, std::vector<uint8_t> record,
           const C3DVector& at = C3DVector()) {
  mesh.AddMarker(EffectMarker({{kind, std::move(record)}}), at);
  carrier.LoadAttachEffects(&mesh.instance);
  return carrier.GetAttachObjects().empty() ? nullptr : dynamic_cast<T*>(carrier.GetAttachObjects().back());
}

TEST(AttachEffectsTest, TextIsShownAtMostItsCountAtLeastItsWaitApart) {
  TestCarrier carrier;
  carrier.m_Values[2] = 1.0f;
  EffectMesh mesh("sign.mesh");
  auto* text =
      LoadOne<CTriggeredText>(carrier, mesh, "text", TextRecord(Ref{0, 2, 0}, 1, 10.0f, 3, "Fire ahead"));
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->HasRecord());
  EXPECT_EQ(text->GetText(), "Fire ahead");
  std::vector<int> shownAt;
  // Each tick is one second, so the loop index is the time in seconds. The first tick shows the
  // text without waiting, the 10 second wait puts the next ones at 10 and 20, and the count of 3
  // then stops it although the trigger stays on until 45.
  for (int second = 0; second <= 60; ++second) {
    if (second == 45) carrier.m_Values[2] = 0.0f;  // never matters after the third
    const uint32_t before = text->GetShownCount();
    text->Tick(1.0f);
    if (text->GetShownCount() != before) shownAt.push_back(second);
  }
  EXPECT_EQ(shownAt, (std::vector<int>{0, 10, 20}));
}

TEST(AttachEffectsTest, TextWaitsForItsTrigger) {
  TestCarrier carrier;
  EffectMesh mesh("sign.mesh");
  auto* text = LoadOne<CTriggeredText>(carrier, mesh, "text", TextRecord(Ref{0, 2, 0}, 1, 5.0f, 2, "Hi"));
  ASSERT_NE(text, nullptr);
  // Ten seconds pass with local id 2 unset, which TestCarrier answers with 0. That is longer than
  // the 5 second wait, yet no showing is counted or saved up.
  for (int i = 0; i < 10; ++i) text->Tick(1.0f);
  EXPECT_EQ(text->GetShownCount(), 0u);
  // The cooldown ran down meanwhile: the first positive tick shows it.
  carrier.m_Values[2] = 0.2f;
  text->Tick(1.0f);
  EXPECT_EQ(text->GetShownCount(), 1u);
}

TEST(AttachEffectsTest, SpriteColourFadesBetweenOffAndOn) {
  struct Case {
    uint32_t off, on;
    float v;
    uint32_t expected;
  };
  // Each channel moves separately from off to on: 255 x 0.5 = 127.5 is cut to 0x7F, and 255 x
  // 0.001 is cut to 0. The change is cut before it is added, which matters for falling channels:
  // 255 x 0.999 = 254.7 becomes 254, leaving 1 where cutting the final sum would leave 0.
  const Case cases[] = {
      {0x00000000u, 0xFFFFFFFFu, 0.5f, 0x7F7F7F7Fu},
      {0x00000000u, 0xFFFFFFFFu, 0.001f, 0x00000000u},
      {0xFF102030u, 0x80FF0000u, 1.0f, 0x80FF0000u},
      {0xFF102030u, 0x80FF0000u, 0.0f, 0xFF102030u},
      // Falling channels truncate toward the off colour: 0x30 + (-48 x 0.5).
      {0x00000030u, 0x00000000u, 0.5f, 0x00000018u},
      {0x000000FFu, 0x00000000u, 0.999f, 0x00000001u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CAttachSprite::BlendColor(c.off, c.on, c.v), c.expected)
        << std::hex << c.off << " " << c.on << " " << c.v;
  }
}

TEST(AttachEffectsTest, SpriteDrawsByItsOrientationType) {
  struct Case {
    const char* name;
    int32_t orient;
    float v;
    bool drawn;
    float centreX;  // where the drawn quad's corners meet
    CBox bounds;
  };
  // The camera facing box reaches 2, the larger half size, along every axis, since the quad can
  // turn any way. The joint fixed box is flat in x, with 2 in y and 1 in z. The boxes do not
  // depend on the trigger: both undrawn cases of type 0 keep the full box, while an unknown type
  // has an empty one.
  const C3DVector at(10, 0, 0);
  // Half width 2, half height 1 at (10, 0, 0) with the joint's axes the
  // world's.
  const Case cases[] = {
      // Moved back along the view by the forward offset.
      {"camera facing", 0, 0.5f, true, 9.5f, CBox(C3DVector(8, -2, -2), C3DVector(12, 2, 2))},
      {"strip", 1, 0.5f, true, 10.0f, CBox(C3DVector(8, -2, -3), C3DVector(12, 2, 3))},
      {"joint fixed", 2, 0.5f, true, 10.0f, CBox(C3DVector(10, -2, -1), C3DVector(10, 2, 1))},
      {"unknown type", 3, 0.5f, false, 0.0f, CBox()},
      {"trigger off", 0, 0.0f, false, 0.0f, CBox(C3DVector(8, -2, -2), C3DVector(12, 2, 2))},
      {"alpha truncates to 0", 0, 0.001f, false, 0.0f, CBox(C3DVector(8, -2, -2), C3DVector(12, 2, 2))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCarrier carrier;
    // Local id 1 is the one the sprite's record refers to, so this value drives its colour and
    // decides whether it is drawn.
    carrier.m_Values[1] = c.v;
    EffectMesh mesh("lamp.mesh");
    auto* sprite = LoadOne<CAttachSprite>(
        carrier, mesh, "sprite",
        SpriteRecord(Ref{0, 1, 0}, 2.0f, 1.0f, 0.5f, 0x00000000u, 0xFFFFFFFFu, c.orient, 7), at);
    ASSERT_NE(sprite, nullptr);
    CRecordingScene scene;
    sprite->Render(&scene.context);
    // A sprite that is off must submit no batch at all, not an invisible one. With v at 0.001 the
    // trigger is positive, but the blended alpha is cut to 0 and the quad is dropped as well.
    ASSERT_EQ(scene.rasterizer.m_Batches.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      // Every kind is a quad 4 wide and 2 high, facing the eye down the x axis.
      const CRecordingRasterizer::Batch& quad = scene.rasterizer.m_Batches[0];
      ASSERT_EQ(quad.vertices.size(), 4u);
      // The limits start inverted so that the first corner replaces both. The corners are taken
      // from screen back to world space, so the quad's real size and place are measured: 4 by 2,
      // from half sizes 2 and 1. Only the camera facing kind uses the forward offset, 10 - 0.5 =
      // 9.5.
      C3DVector lo(1e9f, 1e9f, 1e9f), hi(-1e9f, -1e9f, -1e9f);
      for (const CTLVertex& v : quad.vertices) {
        EXPECT_EQ(v.diffuse, 0x7F7F7F7Fu);
        const C3DVector p = UnprojectToWorld(scene.context, v);
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
      }
      EXPECT_NEAR(lo.x, c.centreX, 1e-3f);
      EXPECT_NEAR(hi.x, c.centreX, 1e-3f);
      EXPECT_NEAR(hi.y - lo.y, 4.0f, 1e-3f);
      EXPECT_NEAR(hi.z - lo.z, 2.0f, 1e-3f);
    }
    const CBox box = sprite->GetBounds();
    EXPECT_EQ(box.min, c.bounds.min);
    EXPECT_EQ(box.max, c.bounds.max);
  }
}

TEST(AttachEffectsTest, ParticleSystemFollowsItsTrigger) {
  vntest::ScopedTempDir dir;
  vntest::ParticleTypesScope types;
  vntest::WriteText("smoke.psys",
                    vntest::ParticleSystemText(10, 1.0f, 1.0f, "", "", "ShadeWithEmitterColor = TRUE"));
  LogCapture log;
  TestCarrier carrier;
  carrier.m_Tint = 0xFF336699u;
  EffectMesh mesh("chimney.mesh");
  auto* effect = LoadOne<CAttachParticleSystem>(carrier, mesh, "particlesystem",
                                                ParticleRecord(Ref{0, 1, 0}, 3.0f, "smoke.psys"));
  ASSERT_NE(effect, nullptr);
  // No world, so no resource table holds the file.
  EXPECT_TRUE(log.Contains("Error - missing particle system smoke.psys on mesh chimney.mesh!"));

  effect->Tick(0.5f);  // trigger 0: no system yet
  EXPECT_EQ(effect->GetSystem(), nullptr);
  // Rendering has to cope with an effect whose system has not been made yet.
  CRenderContext context;
  effect->Render(&context);

  carrier.m_Values[1] = 1.0f;
  effect->Tick(0.5f);  // made, not ticked
  // The pointer is kept to check later that switching the trigger off and on reuses this system
  // and does not make a new one.
  CParticleSystem* system = effect->GetSystem();
  ASSERT_NE(system, nullptr);
  ASSERT_NE(system->GetDefinition(), nullptr);
  EXPECT_EQ(system->elapsedTime, 0.0f);
  EXPECT_FLOAT_EQ(system->emissionScale, 1.0f);
  EXPECT_TRUE(system->IsRegistered());
  // The tick that made the system did not advance it, so these two ticks alone bring the elapsed
  // time to 1.0.
  effect->Tick(0.5f);
  effect->Tick(0.5f);
  EXPECT_FLOAT_EQ(system->elapsedTime, 1.0f);
  EXPECT_EQ(system->emitterColor.value, 0xFF336699u) << "the definition shades with the owner's colour";

  carrier.m_Values[1] = 0.0f;
  effect->Tick(0.5f);  // kept, intensity 0, still ticking
  EXPECT_EQ(effect->GetSystem(), system);
  EXPECT_FLOAT_EQ(system->emissionScale, 0.0f);
  EXPECT_FLOAT_EQ(system->elapsedTime, 1.5f);

  carrier.m_Values[1] = 0.6f;
  // Without the restart the elapsed time would be 1.5 + 0.25 = 1.75. Unlike the tick that makes
  // the system, the restarting tick counts, so 0.25 is expected and not 0.
  effect->Tick(0.25f);  // back from 0: starts over
  EXPECT_EQ(effect->GetSystem(), system);
  EXPECT_FLOAT_EQ(system->elapsedTime, 0.25f);
  EXPECT_FLOAT_EQ(system->emissionScale, 0.6f);
  effect->Render(&context);
  // The marker sits at the origin, so the record's radius of 3 is the upper corner of the box.
  EXPECT_EQ(effect->GetBounds().max, C3DVector(3, 3, 3));
}

TEST(AttachEffectsTest, ParticleNamesAreCutToTheirField) {
  // 64 letters fill the record's name field completely and leave no room for a terminator. The
  // reader must not run past the field, and it keeps 63 letters.
  const std::string full(64, 'p');
  TestCarrier carrier;
  EffectMesh mesh("long.mesh");
  LogCapture log;
  auto* effect =
      LoadOne<CAttachParticleSystem>(carrier, mesh, "particlesystem", ParticleRecord(Ref{}, 1.0f, full));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetFileName(), std::string(63, 'p'));
  // A system whose definition is unknown is made once and stays without one.
  effect->Tick(0.1f);
  ASSERT_NE(effect->GetSystem(), nullptr);
  EXPECT_EQ(effect->GetSystem()->GetDefinition(), nullptr);
  EXPECT_TRUE(log.Contains("Particle System '" + std::string(63, 'p') + "' not found!"));
  effect->Tick(0.1f);
  // Without a definition the system does not advance, so its time stays at 0 after a second tick.
  EXPECT_EQ(effect->GetSystem()->elapsedTime, 0.0f);
}

TEST(AttachEffectsTest, AuthoringRecordsRoundTrip) {
  CTriggeredText text;
  std::vector<uint8_t> bytes;
  COrientation identity;
  // The text leaves out the wait and the count, so the record gets the defaults checked below: 10
  // seconds and one showing.
  ASSERT_TRUE(text.Serialize(bytes, "triggerID = 4\nregion = 2\ntext = \"Go north\"", nullptr, identity));
  CTriggeredText back;
  // Reading a text record back works with null for the first two arguments; the bytes alone are
  // enough.
  back.Attach(nullptr, nullptr, 0, bytes.data(), bytes.size());
  ASSERT_TRUE(back.HasRecord());
  EXPECT_EQ(back.GetText(), "Go north");
  // The 9 is the eight letters of "Go north" plus the terminator, which is part of the record.
  EXPECT_EQ(bytes.size(), kTriggeredTextHeaderSize + 9);
  float wait;
  uint32_t count;
  std::memcpy(&wait, bytes.data() + 28, 4);
  std::memcpy(&count, bytes.data() + 32, 4);
  EXPECT_FLOAT_EQ(wait, 10.0f);
  EXPECT_EQ(count, 1u);

  CShadedMesh marker;
  marker.m_Radius = 2.5f;
  CAttachParticleSystem particles;
  bytes.clear();
  ASSERT_TRUE(particles.Serialize(bytes, "source = ember.psys", &marker, identity));
  EXPECT_EQ(bytes.size(), kAttachParticleRecordSize);
  // The name follows the 24 byte reference and the 4 byte radius.
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 28), "ember.psys");

  CAttachSprite sprite;
  bytes.clear();
  // The sprite takes its size from the marker's box: half width 2 from y (-2 to 2), half height 3
  // from z (-3 to 3). The forward offset is the upper x edge, 4, and not the half extent of 2.5.
  // The uneven x range keeps the two apart.
  marker.m_Bounds = CBox(C3DVector(-1, -2, -3), C3DVector(4, 2, 3));
  ASSERT_TRUE(sprite.Serialize(bytes, "colorOn = 255, 0, 0, 128\norientType = 2", &marker, identity));
  ASSERT_EQ(bytes.size(), kAttachSpriteRecordSize);
  float halfWidth, halfHeight, forward;
  uint32_t on;
  int32_t orient;
  std::memcpy(&halfWidth, bytes.data() + 28, 4);
  std::memcpy(&halfHeight, bytes.data() + 32, 4);
  std::memcpy(&forward, bytes.data() + 36, 4);
  std::memcpy(&on, bytes.data() + 44, 4);
  std::memcpy(&orient, bytes.data() + 48, 4);
  EXPECT_FLOAT_EQ(halfWidth, 2.0f);
  EXPECT_FLOAT_EQ(halfHeight, 3.0f);
  EXPECT_FLOAT_EQ(forward, 4.0f);
  // The key lists red, green, blue, alpha, while the record packs alpha on top: 255, 0, 0, 128
  // becomes 0x80FF0000.
  EXPECT_EQ(on, 0x80FF0000u);
  EXPECT_EQ(orient, 2);
}

}  // namespace
