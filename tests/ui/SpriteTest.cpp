// Sprites over a fixture art set: frame selection, animation by durations
// and speed, motion, bounds and hit tests, software drawing with clipping and
// doubling, random sprites and the tiles of textured art sets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ArtSetFixture.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "platform/rand/Rand.h"
#include "render/device/SurfaceLock.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"

using namespace vntest;

namespace {

FixtureFrame TimedFrame(const FixtureArt& art, float duration, int chunk = 0) {
  FixtureFrame frame;
  frame.duration = duration;
  frame.rects.push_back(WholeChunk(art, chunk));
  return frame;
}

// Chunk 0: 10 x 10 opaque; chunk 1: 4 x 4 with only its left half opaque.
// "Loop": frames of 100, 50 and 25 ms. "Box": bounds (0, 0, 9, 9). "Pixels":
// per-pixel hit test of chunk 1 placed at (2, 3). "Pair": one frame of two
// rectangles with offsets. "NoBounds": bounds left -1. "Still": frames
// without a positive duration.
FixtureArt MakeArt() {
  FixtureArt art;
  art.chunks.push_back({10, 10, {}, 16});
  FixtureChunk half{4, 4, std::vector<uint32_t>(16, 0), 16};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 2; ++x) half.argb[size_t(y) * 4 + x] = 0xFF00FF00u;
  art.chunks.push_back(half);
  art.sprites.push_back({"Loop", {TimedFrame(art, 100), TimedFrame(art, 50), TimedFrame(art, 25)}});
  FixtureFrame box = TimedFrame(art, 100);
  box.bounds[0] = 0, box.bounds[1] = 0, box.bounds[2] = 9, box.bounds[3] = 9;
  art.sprites.push_back({"Box", {box}});
  FixtureFrame pixels;
  pixels.hitMode = 1;
  pixels.bounds[0] = 0;
  pixels.rects.push_back(WholeChunk(art, 1, 2, 3));
  art.sprites.push_back({"Pixels", {pixels}});
  FixtureFrame pair;
  pair.rects = {WholeChunk(art, 0, 5, 6), WholeChunk(art, 1, 7, 8)};
  art.sprites.push_back({"Pair", {pair}});
  art.sprites.push_back({"NoBounds", {TimedFrame(art, 100)}});
  art.sprites.push_back({"Still", {TimedFrame(art, 0), TimedFrame(art, -5)}});
  return art;
}

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes("art.bin", BuildFixtureArt(MakeArt()));
    ASSERT_TRUE(m_Art.Load("art.bin", false));
  }
  CSprite* Sprite(const char* name) {
    CSprite* sprite = m_Art.CreateSprite(name);
    EXPECT_NE(sprite, nullptr) << name;
    return sprite;
  }

  ScopedTempDir m_Dir;
  CArtSet m_Art;
};

// A 16-bit surface of its own pixels, all 0.
struct Surface16 {
  Surface16(int w, int h) : pixels(size_t(w) * h, 0) {
    lock.m_Pixels = pixels.data();
    lock.m_Width = w;
    lock.m_Height = h;
    lock.m_Pitch = w * 2;
    lock.m_BitsPerPixel = 16;
    lock.m_GreenMask = 0x7E0;
  }
  uint16_t At(int x, int y) const { return pixels[size_t(y) * lock.m_Width + x]; }
  // Left, top, right, bottom of the pixels drawn; left -1 when none.
  std::vector<int> Drawn() const {
    std::vector<int> box = {-1, -1, -1, -1};
    for (int y = 0; y < lock.m_Height; ++y)
      for (int x = 0; x < lock.m_Width; ++x) {
        if (At(x, y) == 0) continue;
        if (box[0] < 0) box = {x, y, x, y};
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
      }
    return box;
  }
  std::vector<uint16_t> pixels;
  CSurfaceLock lock;
};

TEST_F(SpriteTest, FrameSelectionWrapsWhenLoopingAndStopsOtherwise) {
  CSprite* sprite = Sprite("Loop");
  struct Case {
    bool looping;
    int index;
    int frame;
  } cases[] = {{true, 3, 0}, {false, 3, 2}, {true, -1, 2}, {false, -1, 0}, {true, 1, 1}, {false, 7, 2}};
  for (const Case& c : cases) {
    sprite->m_Looping = c.looping ? 1 : 0;
    sprite->SetFrame(1);
    sprite->SetFrame(c.index);
    EXPECT_EQ(sprite->GetFrame(), c.frame) << c.looping << " " << c.index;
  }
}

TEST_F(SpriteTest, AdvanceStepsThroughWholeDurations) {
  struct Case {
    const char* name;
    float speed;
    std::vector<float> steps;
    int frame;
    float time;
  } cases[] = {
      {"a step of the first duration stays", 1.0f, {100.0f}, 0, 100.0f},
      {"a little more moves on", 1.0f, {100.5f}, 1, 0.5f},
      {"several frames wrap", 1.0f, {180.0f}, 0, 5.0f},
      {"speed scales the step", 2.0f, {60.0f}, 1, 20.0f},
      {"negative speed adds the left frame's duration", -1.0f, {10.0f}, 2, 90.0f},
      {"and keeps walking back", -1.0f, {10.0f, 100.0f}, 1, 15.0f},
  };
  for (const Case& c : cases) {
    CSprite* sprite = Sprite("Loop");
    sprite->m_Speed = c.speed;
    for (float step : c.steps) sprite->Advance(step);
    EXPECT_EQ(sprite->GetFrame(), c.frame) << c.name;
    EXPECT_FLOAT_EQ(sprite->m_AnimationTime, c.time) << c.name;
  }
}

TEST_F(SpriteTest, SpeedZeroMovesWithoutChangingFrameAndStoppedSpritesStayPut) {
  CSprite* sprite = Sprite("Loop");
  sprite->m_Speed = 0.0f;
  sprite->m_VelX = 2.0f;
  sprite->m_VelY = -1.0f;
  sprite->m_AccelX = 1.0f;
  sprite->Advance(1000.0f);
  EXPECT_EQ(sprite->GetFrame(), 0);
  EXPECT_FLOAT_EQ(sprite->m_PosX, 2000.0f);
  EXPECT_FLOAT_EQ(sprite->m_PosY, -1000.0f);
  EXPECT_FLOAT_EQ(sprite->m_VelX, 1002.0f);  // velocity grows after the move
  sprite->m_Playing = 0;
  sprite->Advance(10.0f);
  EXPECT_FLOAT_EQ(sprite->m_PosX, 2000.0f);
}

TEST_F(SpriteTest, FramesWithoutADurationOrHugeStepsNeverLoopForever) {
  CSprite* still = Sprite("Still");
  still->Advance(10.0f);
  EXPECT_EQ(still->GetFrame(), 0);
  still->m_Speed = -1.0f;
  still->Advance(30.0f);
  EXPECT_EQ(still->GetFrame(), 0);
  // A time the durations cannot wear down holds its frame too.
  CSprite* loop = Sprite("Loop");
  loop->Advance(1e30f);
  EXPECT_EQ(loop->GetFrame(), 0);
  loop->m_AnimationTime = 0.0f;
  loop->Advance(120.0f);
  EXPECT_EQ(loop->GetFrame(), 1) << "and animates again afterwards";
}

TEST_F(SpriteTest, BoundsOffsetsAndHitTests) {
  CSprite* box = Sprite("Box");
  box->m_PosX = 100.7f;
  box->m_PosY = 20.2f;
  int32_t rect[4];
  ASSERT_TRUE(box->GetBounds(rect));
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{100, 20, 109, 29}));
  EXPECT_TRUE(box->HitTest(109.0f, 29.0f));
  EXPECT_FALSE(box->HitTest(110.0f, 25.0f));

  CSprite* noBounds = Sprite("NoBounds");
  EXPECT_FALSE(noBounds->GetBounds(rect));
  EXPECT_FALSE(noBounds->HitTest(0.0f, 0.0f));

  // Per pixel: chunk 1 lands at (2, 3) from the position, its left half opaque.
  CSprite* pixels = Sprite("Pixels");
  EXPECT_FALSE(pixels->GetBounds(rect));
  pixels->m_PosX = 10.0f;
  EXPECT_TRUE(pixels->HitTest(12.0f, 3.0f));
  EXPECT_TRUE(pixels->HitTest(13.9f, 6.5f));
  EXPECT_FALSE(pixels->HitTest(14.0f, 3.0f));  // transparent half
  EXPECT_FALSE(pixels->HitTest(11.0f, 3.0f));  // left of the bitmap

  CSprite* pair = Sprite("Pair");
  EXPECT_EQ(pair->GetOffsetX(), 0);
  EXPECT_EQ(pair->GetWidth(), 10);
  EXPECT_EQ(pixels->GetOffsetX(), 2);
  pixels->GetRect(rect);
  EXPECT_EQ(std::vector<int32_t>(rect, rect + 4), (std::vector<int32_t>{12, 3, 15, 6}));
}

TEST_F(SpriteTest, DrawingPlacesClipsAndDoubles) {
  CSprite* sprite = Sprite("Box");
  sprite->m_PosX = 3.9f;
  sprite->m_PosY = 4.0f;
  {
    Surface16 surface(64, 64);
    EXPECT_TRUE(sprite->Draw(&surface.lock, 10, 1));
    EXPECT_EQ(surface.Drawn(), (std::vector<int>{13, 5, 22, 14}));
  }
  {
    Surface16 surface(64, 64);
    EXPECT_TRUE(sprite->Draw(&surface.lock, 10, 1, true));
    EXPECT_EQ(surface.Drawn(), (std::vector<int>{13, 5, 32, 24})) << "20 x 20 from the same corner";
  }
  {
    // The clip rectangle moves with the draw position.
    Surface16 surface(64, 64);
    sprite->m_Clip[0] = 8, sprite->m_Clip[1] = 0, sprite->m_Clip[2] = 9, sprite->m_Clip[3] = 100;
    EXPECT_TRUE(sprite->Draw(&surface.lock, 10, 1));
    EXPECT_EQ(surface.Drawn(), (std::vector<int>{18, 5, 19, 14}));
  }
  {
    Surface16 surface(64, 64);
    sprite->m_Clip[0] = 500, sprite->m_Clip[2] = 600;
    EXPECT_TRUE(sprite->Draw(&surface.lock, 10, 1)) << "clipped away, still drawn";
    EXPECT_EQ(surface.Drawn()[0], -1);
    sprite->m_Visible = 0;
    EXPECT_FALSE(sprite->Draw(&surface.lock, 0, 0));
  }
  // Two rectangles land at their own offsets.
  Surface16 surface(64, 64);
  EXPECT_TRUE(Sprite("Pair")->DrawAtOrigin(&surface.lock));
  EXPECT_EQ(surface.Drawn(), (std::vector<int>{5, 6, 14, 15}));
  EXPECT_NE(surface.At(8, 11), 0);
}

TEST_F(SpriteTest, RandomSpritesNeverRepeatTheLastPick) {
  plat::rand::Srand(7);
  std::set<std::string> seen;
  uint32_t last = 0;
  for (int i = 0; i < 60; ++i) {
    CSprite* sprite = m_Art.CreateRandomSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_NE(sprite->GetRecordOffset(), last) << i;
    last = sprite->GetRecordOffset();
    seen.insert(reinterpret_cast<const char*>(m_Art.GetImage() + last));
  }
  EXPECT_EQ(seen.size(), 6u);

  FixtureArt one;
  one.chunks.push_back({2, 2, {}, 16});
  one.sprites.push_back({"Only", {TimedFrame(one, 10)}});
  WriteBytes("one.bin", BuildFixtureArt(one));
  CArtSet single("one.bin");
  for (int i = 0; i < 3; ++i) ASSERT_NE(single.CreateRandomSprite(), nullptr);
  CArtSet empty;
  EXPECT_EQ(empty.CreateRandomSprite(), nullptr);
}

TEST(ArtSetTiles, TexturedChunksBecomeSquareTilesAlongTheLongerSide) {
  ScopedTempDir dir;
  FixtureArt art;
  art.chunks = {{100, 30, {}, 16}, {10, 10, {}, 16}, {300, 200, {}, 16}, {20, 70, {}, 16}};
  art.sprites.push_back({"All", {}});
  for (int c = 0; c < 4; ++c) {
    FixtureFrame frame;
    frame.rects.push_back(WholeChunk(art, c));
    art.sprites[0].frames.push_back(frame);
  }
  WriteBytes("tiles.bin", BuildFixtureArt(art));
  CArtSet set;
  ASSERT_TRUE(set.Load("tiles.bin", true));
  struct Expect {
    size_t count;
    uint32_t side;
    bool across;
  } expected[] = {{4, 32, true}, {1, 16, true}, {2, 256, true}, {3, 32, false}};
  // Every texel of these chunks is opaque: a tile shows up to the chunk's
  // end.
  const int32_t sizes[4][2] = {{100, 30}, {10, 10}, {300, 200}, {20, 70}};
  for (uint32_t c = 0; c < 4; ++c) {
    const std::vector<ChunkTile>* tiles = set.GetChunkTiles(c);
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->size(), expected[c].count) << c;
    for (size_t k = 0; k < tiles->size(); ++k) {
      const ChunkTile& tile = (*tiles)[k];
      EXPECT_EQ(tile.texture->GetBitmap()->GetDesc().m_Width, expected[c].side) << c;
      EXPECT_EQ(tile.texture->GetBitmap()->GetDesc().m_Height, expected[c].side) << c;
      EXPECT_EQ(tile.x, expected[c].across ? int32_t(k * expected[c].side) : 0) << c;
      EXPECT_EQ(tile.y, expected[c].across ? 0 : int32_t(k * expected[c].side)) << c;
      const auto side = int32_t(expected[c].side);
      const int32_t wide = std::min(side, sizes[c][0] - tile.x), high = std::min(side, sizes[c][1] - tile.y);
      EXPECT_EQ(tile.shownLeft, 0) << c;
      EXPECT_EQ(tile.shownTop, 0) << c;
      EXPECT_EQ(tile.shownRight, wide) << c << " tile " << k;
      EXPECT_EQ(tile.shownBottom, high) << c << " tile " << k;
    }
  }
  // Not textured: no tiles.
  CArtSet plain("tiles.bin");
  EXPECT_EQ(plain.GetChunkTiles(0), nullptr);
}

// A textured sprite draws of each tile only the texels that have alpha and
// one more around them (what a filtered sample reaches), at the place and
// with the texture coordinates they have in the whole tile; a tile of clear
// texels only is not drawn.
TEST(ArtSetTiles, TexturedSpritesDrawOnlyTheTexelsThatShow) {
  ScopedTempDir dir;
  FixtureArt art;
  // 40 x 12 texels, opaque in columns 0..3 and 36..39 only: three tiles of
  // 16, the middle one clear.
  FixtureChunk chunk{40, 12, std::vector<uint32_t>(40 * 12, 0x00000000u), 16};
  for (int y = 0; y < 12; ++y)
    for (int x : {0, 1, 2, 3, 36, 37, 38, 39}) chunk.argb[size_t(y * 40 + x)] = 0xFF00FF00u;
  art.chunks.push_back(chunk);
  FixtureFrame frame;
  frame.rects.push_back(WholeChunk(art, 0));
  art.sprites.push_back({"Framed", {frame}});
  WriteBytes("framed.bin", BuildFixtureArt(art));
  CArtSet set;
  ASSERT_TRUE(set.Load("framed.bin", true));
  CSprite* sprite = set.CreateSprite("Framed");
  ASSERT_NE(sprite, nullptr);
  CRecordingScene scene;
  ASSERT_TRUE(sprite->DrawTextured(&scene.context, 100, 50));
  const std::vector<ChunkTile>* tiles = set.GetChunkTiles(0);
  ASSERT_NE(tiles, nullptr);
  ASSERT_EQ(tiles->size(), 3u);
  struct Shown {
    int32_t left, top, right, bottom;
  } shown[3] = {{0, 0, 4, 12}, {0, 0, 0, 0}, {4, 0, 8, 12}};
  for (size_t k = 0; k < 3; ++k) {
    const ChunkTile& tile = (*tiles)[k];
    EXPECT_EQ(tile.shownLeft, shown[k].left) << k;
    EXPECT_EQ(tile.shownTop, shown[k].top) << k;
    EXPECT_EQ(tile.shownRight, shown[k].right) << k;
    EXPECT_EQ(tile.shownBottom, shown[k].bottom) << k;
  }
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 2u) << "the clear tile is not drawn";
  // Each drawn part: where its texels lie on the screen, a texel wider on
  // each side within the tile.
  const struct {
    size_t tile;
    float left, top, right, bottom;
  } parts[2] = {{0, 0, 0, 5, 13}, {2, 3, 0, 9, 13}};
  for (size_t i = 0; i < 2; ++i) {
    const CRecordingRasterizer::Batch& drawn = scene.rasterizer.m_Batches[i];
    const ChunkTile& tile = (*tiles)[parts[i].tile];
    EXPECT_EQ(drawn.texture, tile.texture.get()) << i;
    ASSERT_EQ(drawn.vertices.size(), 4u);
    // The whole tile lies 16 texels from (99.5 + x, 49.5 + y).
    const float ox = 99.5f + float(tile.x), oy = 49.5f + float(tile.y);
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const CTLVertex& v : drawn.vertices) {
      EXPECT_FLOAT_EQ(v.u0, (v.x - ox) / 16.0f) << i;
      EXPECT_FLOAT_EQ(v.v0, (v.y - oy) / 16.0f) << i;
      x0 = std::min(x0, v.x), x1 = std::max(x1, v.x), y0 = std::min(y0, v.y), y1 = std::max(y1, v.y);
    }
    EXPECT_FLOAT_EQ(x0, ox + parts[i].left) << i;
    EXPECT_FLOAT_EQ(y0, oy + parts[i].top) << i;
    EXPECT_FLOAT_EQ(x1, ox + parts[i].right) << i;
    EXPECT_FLOAT_EQ(y1, oy + parts[i].bottom) << i;
  }
}

}  // namespace
