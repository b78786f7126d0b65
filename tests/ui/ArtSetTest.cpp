// Art sets read in pieces or mapped: progress, refusal of files whose
// records or chunks do not fit, reads that fail, mapping without touching the
// file, and reloads on a change of the screen's 16-bit pixel format.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ArtSetFixture.h"
#include "TestSupport.h"
#include "render/device/SurfaceLock.h"
#include "ui/ArtSet.h"
#include "ui/ScreenFormat.h"
#include "ui/Sprite.h"

using namespace vntest;

namespace {

// One sprite "Walk" of three frames over two chunks; chunk 0 is 6 x 4 of
// 5-5-5 colours.
FixtureArt MakeArt() {
  // Frames 0 and 2 show chunk 0 and frame 1 shows chunk 1, as the index is taken modulo 2. The
  // damage cases below count on frame 1 using the chunk that is 3 wide.
  FixtureArt art;
  art.chunks.push_back({6, 4, std::vector<uint32_t>(24, 0xFFFF0000u), 15});
  art.chunks.push_back({3, 3, {}, 16});
  FixtureSprite walk{"Walk", {}};
  for (int f = 0; f < 3; ++f) {
    FixtureFrame frame;
    frame.rects.push_back(WholeChunk(art, f % 2));
    walk.frames.push_back(frame);
  }
  art.sprites.push_back(walk);
  return art;
}

// Sets the global pixel depth for a scope and puts the old one back at its end, even when an
// ASSERT leaves the test early or the test has changed the depth again meanwhile.
class ScopedScreenFormat {
 public:
  explicit ScopedScreenFormat(int depth) : m_Saved(ScreenBitDepth) { ScreenBitDepth = depth; }
  ~ScopedScreenFormat() { ScreenBitDepth = m_Saved; }

 private:
  int m_Saved;
};

TEST(ArtSet, ReadsInPiecesCountingProgressDown) {
  ScopedTempDir dir;
  std::vector<unsigned char> bytes = BuildFixtureArt(MakeArt());
  WriteBytes("art.bin", bytes);
  CArtSet art;
  EXPECT_EQ(art.GetProgress(), -2);
  ASSERT_TRUE(art.OpenFile("art.bin", false));
  EXPECT_EQ(art.GetProgress(), 100);
  std::vector<int> seen;
  // One more than a third of the size, so three reads cover the file and the last is short: 300
  // bytes would be read as 101, 101 and 98.
  const uint32_t piece = uint32_t(bytes.size() / 3 + 1);
  // Having read all bytes is not the end: progress stands at 0 after the third call, and a fourth
  // is needed to reach -1, when the image is ready.
  while (art.GetProgress() != -1) {
    art.ReadChunk(piece);
    seen.push_back(art.GetProgress());
  }
  ASSERT_EQ(seen.size(), 4u);
  // With 300 bytes the first piece gives 101 * 100 / 301 = 33, so progress falls from 100 to 67.
  EXPECT_EQ(seen[0], 100 - int(piece * 100 / (bytes.size() + 1)));
  EXPECT_EQ(seen[2], 0) << "clamped at 0 after the last, short piece";
  EXPECT_EQ(seen[3], -1);
  ASSERT_TRUE(art.HasImage());
  EXPECT_EQ(std::vector<unsigned char>(art.GetImage(), art.GetImage() + art.GetImageSize()), bytes);
  // Names are matched without regard to case: the sprite is stored as "Walk".
  EXPECT_NE(art.CreateSprite("walk"), nullptr);
  EXPECT_EQ(art.CreateSprite("Run"), nullptr);
}

TEST(ArtSet, DamagedFilesAreRefusedWithTheLoadError) {
  ScopedTempDir dir;
  std::vector<size_t> chunks;
  const std::vector<unsigned char> whole = BuildFixtureArt(MakeArt(), &chunks);
  struct Case {
    const char* name;
    std::function<void(std::vector<unsigned char>&)> damage;
  };
  // An empty function marks the case in which the file is to be absent; the others edit a copy of
  // the good bytes.
  const std::vector<Case> cases = {
      {"missing file", nullptr},
      {"cut in its last chunk", [](std::vector<unsigned char>& b) { b.erase(b.end() - 5, b.end()); }},
      {"a chunk's image size runs past the end",
       [&](std::vector<unsigned char>& b) { SetLE32(b, chunks[1] + 64 + 6, uint32_t(b.size())); }},
      {"a chunk offset past the end", [](std::vector<unsigned char>& b) { SetLE32(b, 88 + 4, uint32_t(b.size() - 10)); }},
      {"a source rectangle outside its chunk",
       [](std::vector<unsigned char>& b) {
         // Frame 1's rectangle: right column 3 of a 3-wide chunk.
         const size_t sprite = GetLE32(b, 88);
         // Follows the file's own offsets: the entry at 88 leads to the sprite, whose frame
         // offsets start at 68 with four bytes each, so + 4 picks frame 1. Right columns are
         // inclusive, so 2 is the last that fits a width of 3.
         const size_t frame = GetLE32(b, sprite + 68 + 4);
         const size_t rect = GetLE32(b, frame + 28);
         SetLE32(b, rect + 8, 3);
       }},
      {"a negative frame count", [](std::vector<unsigned char>& b) { SetLE32(b, GetLE32(b, 88) + 64, 0xFFFFFFFFu); }},
      {"a sprite count past the tables", [](std::vector<unsigned char>& b) { SetLE32(b, 84, 0x10000000u); }},
  };
  for (const Case& c : cases) {
    // Starts from the undamaged bytes each time, so that a case fails for its own damage only.
    std::vector<unsigned char> bytes = whole;
    if (c.damage) {
      c.damage(bytes);
      WriteBytes("bad.bin", bytes);
    } else {
      unlink("bad.bin");
    }
    for (bool mapped : {false, true}) {
      // A new capture for each pass keeps the messages of one way of loading from satisfying the
      // checks of the other.
      LogCapture log;
      CArtSet art;
      EXPECT_FALSE(mapped ? art.MemoryMap("bad.bin", false) : art.Load("bad.bin", false)) << c.name;
      EXPECT_FALSE(art.HasImage()) << c.name;
      EXPECT_EQ(art.CreateSprite("Walk"), nullptr) << c.name;
      // Mapping a missing file has to fail like the rest, but its log is not checked.
      if (c.damage || !mapped) {
        EXPECT_TRUE(log.Contains("Error Loading Artset: bad.bin\n")) << c.name << mapped;
        // and what was wrong with it
        EXPECT_TRUE(log.Contains("CArtSet: 'bad.bin' ")) << c.name << mapped << log.Text();
      }
    }
  }
}

TEST(ArtSet, AReadThatFailsTwiceLeavesZerosAndCompletes) {
  ScopedTempDir dir;
  std::vector<unsigned char> bytes = BuildFixtureArt(MakeArt());
  const size_t artSize = bytes.size();
  // The filler is not zero, so zeros found in the image later cannot have come from the file.
  bytes.resize(artSize + 300, 0xAB);  // trailing bytes no record names
  WriteBytes("art.bin", bytes);
  CArtSet art;
  ASSERT_TRUE(art.OpenFile("art.bin", false));
  // Must come after OpenFile, which has by then taken the longer size: the image keeps its 300
  // extra bytes though the file no longer has them.
  ASSERT_EQ(truncate("art.bin", off_t(artSize)), 0);  // the rest cannot be read any more
  while (art.GetProgress() != -1) art.ReadChunk(0);
  ASSERT_TRUE(art.HasImage());
  ASSERT_EQ(art.GetImageSize(), artSize + 300);
  for (size_t i = artSize; i < artSize + 300; ++i) ASSERT_EQ(art.GetImage()[i], 0) << i;
  EXPECT_NE(art.CreateSprite("Walk"), nullptr);
}

TEST(ArtSet, MappedArtConvertsColoursWithoutTouchingTheFile) {
  ScopedTempDir dir;
  const std::vector<unsigned char> bytes = BuildFixtureArt(MakeArt());
  WriteBytes("art.bin", bytes);
  // Set before mapping, so that chunk 0, stored as 5-5-5, differs from the screen's format and has
  // to be converted.
  ScopedScreenFormat format(16);
  CArtSet art;
  ASSERT_TRUE(art.MemoryMap("art.bin", true));
  EXPECT_TRUE(art.IsMapped());
  EXPECT_EQ(art.GetProgress(), -1);
  EXPECT_FALSE(art.IsTextured()) << "the flag of a mapping is not used";
  CSprite* sprite = art.CreateSprite("Walk");
  ASSERT_NE(sprite, nullptr);
  std::vector<uint16_t> pixels(16 * 16, 0);
  CSurfaceLock lock;
  lock.m_Pixels = pixels.data();
  lock.m_Width = lock.m_Height = 16;
  // In bytes: 16 pixels of 2 bytes each.
  lock.m_Pitch = 32;
  lock.m_BitsPerPixel = 16;
  // Six green bits tell a 5-6-5 surface from a 5-5-5 one.
  lock.m_GreenMask = 0x7E0;
  ASSERT_TRUE(sprite->DrawAtOrigin(&lock));
  // Full red is 0x7C00 in 5-5-5, so an unconverted pixel would show up here.
  EXPECT_EQ(pixels[0], 0xF800) << "red in 5-6-5";
  EXPECT_NE(std::vector<unsigned char>(art.GetImage(), art.GetImage() + art.GetImageSize()), bytes)
      << "the image was converted in place";
  EXPECT_EQ(ReadBytes("art.bin"), bytes) << "the file was not";
}

TEST(ArtSet, ASwitchOfThePixelFormatRereadsTheFileAndKeepsFrames) {
  ScopedTempDir dir;
  FixtureArt art = MakeArt();
  WriteBytes("art.bin", BuildFixtureArt(art));
  for (bool mapped : {false, true}) {
    ScopedScreenFormat format(16);
    // Written anew on each pass, because the pass before changed the file and then removed it.
    WriteBytes("art.bin", BuildFixtureArt(art));
    CArtSet set;
    ASSERT_TRUE(mapped ? set.MemoryMap("art.bin", false) : set.Load("art.bin", false));
    CSprite* sprite = set.CreateSprite("Walk");
    ASSERT_NE(sprite, nullptr);
    sprite->SetFrame(2);
    // The file changes on disk: frame 2 now lasts 40 ms.
    std::vector<unsigned char> changed = BuildFixtureArt(art);
    // Frame 2 is the third offset in the sprite's list, hence + 8; its duration is a float at 16,
    // stored by its bit pattern.
    const size_t frame = GetLE32(changed, GetLE32(changed, 88) + 68 + 8);
    const float duration = 40.0f;
    uint32_t bits;
    std::memcpy(&bits, &duration, 4);
    SetLE32(changed, frame + 16, bits);
    // Replaced as tools replace files (a new file renamed over the old), so
    // a mapping keeps the bytes it was made on.
    WriteBytes("new.bin", changed);
    ASSERT_EQ(rename("new.bin", "art.bin"), 0);

    set.Reload();  // same format: nothing is read
    // Had the 40 ms been read, a step of 50 would have moved the sprite on to frame 0.
    sprite->Advance(50.0f);
    EXPECT_EQ(sprite->GetFrame(), 2) << mapped;

    ScreenBitDepth = 15;
    set.Reload();
    EXPECT_EQ(set.GetPixelFormat(), 15);
    EXPECT_EQ(sprite->GetFrame(), 2) << mapped;
    // The sprite made before the reload must follow the set to its present image, or it would go
    // on using the old one.
    EXPECT_EQ(sprite->GetImageBase(), set.GetImage()) << mapped;
    // Clears the 50 ms left by the first step, so that the next step alone passes the 40 ms and
    // wraps from the last frame to 0.
    sprite->m_AnimationTime = 0.0f;
    sprite->Advance(50.0f);
    EXPECT_EQ(sprite->GetFrame(), 0) << "the new duration is read; " << mapped;

    // A file that no longer reads leaves a read image as it was, and a
    // mapped one without an image.
    unlink("art.bin");
    // The depth has to change again, or Reload would return without looking for the file.
    ScreenBitDepth = 16;
    set.Reload();
    EXPECT_EQ(set.HasImage(), !mapped);
    EXPECT_EQ(sprite->HasFrame(), !mapped);
  }
}

}  // namespace
