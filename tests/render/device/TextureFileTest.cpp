/*
 * Checks whole texture files: textures are made in memory, written to a byte image, read back and
 * compared by name, flags, render word, key and texels. Older layouts are put together by hand,
 * field by field, because the writer produces the current version. Damaged images must yield no
 * usable pixels. Bitmaps read from files are shared through one database keyed by their contents,
 * so tests release their textures and look at its size, and an entry left behind by one test would
 * upset another. The remaining cases cover reloading from disk and the render bits derived from
 * class and alpha.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "TextureTestImages.h"
#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Cubemap.h"
#include "render/device/KeyTrack.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureBitmapDatabase.h"
#include "render/device/TextureJpeg.h"

namespace {

using bytefields::PutBytes;
using bytefields::PutF32;
using bytefields::PutU16;
using bytefields::PutU32;
using texturetest::Gradient;
using texturetest::Pattern;

constexpr uint32_t kArgb[4] = {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u};

// A flag of 0x10 asks for the mip chain. The texture made here does not enter the bitmap database;
// the ones read from a file image do.
std::unique_ptr<CTexture> MakeTexture(const std::vector<uint32_t>& texels, uint32_t width, uint32_t height,
                                      uint32_t flags = 0, const char* name = "rock") {
  auto texture = std::make_unique<CTexture>();
  texture->Create(texels.data(), 4, width, height, kArgb[0], kArgb[1], kArgb[2], kArgb[3], flags, name, true);
  return texture;
}

std::vector<uint8_t> FileImage(const CTexture& texture, int32_t kind = 0) {
  std::vector<uint8_t> out;
  texture.Write(out, kind);
  return out;
}

// ReadHeader's outcome is not reported here. Callers recognise a refused file by a null bitmap or
// by one without texels, so they have to test for both before using it.
std::unique_ptr<CTexture> ReadImage(const std::vector<uint8_t>& image, bool drop = false) {
  auto texture = std::make_unique<CTexture>();
  texture->ReadHeader(nullptr, image.data(), image.size(), drop, true);
  return texture;
}

TEST(TextureFile, WrittenFileReadsBackWithItsWordsAndKey) {
  const std::vector<uint32_t> texels = Pattern(8, 8);
  auto texture = MakeTexture(texels, 8, 8, 0x10);
  texture->SetFlags(0x300, 0x40, 7, true);
  texture->SetEnvironmentValue(0.25f);
  const std::vector<uint8_t> image = FileImage(*texture);
  const CTextureBitmap* bitmap = texture->GetBitmap();
  const uint32_t levels = bitmap->GetDesc().m_LevelCount;
  ASSERT_EQ(levels, 4u);
  // For 8 x 8 texels the four levels take 256 + 64 + 16 + 4 = 340 bytes. The block is then 12 + 4
  // + 52 + 16 + 340 = 424 bytes, and the file 2 + 4 + 96 + 424 = 526. A field added to the writer
  // without a new layout shows up here.
  const size_t block = 12 + 4 + 52 + 4 * levels + bitmap->GetDesc().m_TotalSize;
  EXPECT_EQ(image.size(), 2u + 4u + 96u + block);

  auto back = ReadImage(image);
  EXPECT_STREQ(back->GetName(), "rock");
  EXPECT_EQ(back->GetVersion(), 4103);
  EXPECT_EQ(back->GetFlags(), texture->GetFlags());
  EXPECT_EQ(back->GetRenderWord(), texture->GetRenderWord());
  EXPECT_EQ(back->GetOption() & 0xFF, 7u);
  EXPECT_EQ(back->GetEnvironmentValue(), 0.25f);
  ASSERT_NE(back->GetBitmap(), nullptr);
  // Two separate promises: the key the loaded bitmap carries is the one of the source, and working
  // it out again from the loaded texels gives the same value.
  EXPECT_EQ(back->GetBitmap()->GetKey(), bitmap->ComputeKey());
  EXPECT_EQ(back->GetBitmap()->ComputeKey(), bitmap->ComputeKey());
  EXPECT_EQ(back->GetBitmap()->GetTexels(), bitmap->GetTexels());
}

TEST(TextureFile, EqualBitmapsAreSharedUntilTheLastIsReleased) {
  // The texture is a temporary that is gone at the end of this statement, so the database is empty
  // when the first read begins.
  const std::vector<uint8_t> image = FileImage(*MakeTexture(Pattern(4, 4), 4, 4));
  vntest::LogCapture log;
  ASSERT_EQ(TextureBitmapDatabase::Size(), 0u);
  auto first = ReadImage(image);
  EXPECT_TRUE(log.Contains("CTexture: Adding First Bitmap to Bitmap Database!\n"));
  auto second = ReadImage(image);
  ASSERT_NE(first->GetBitmap(), nullptr);
  // Equal keys lead to the same object, not to an equal copy: two references, one entry in the
  // database.
  EXPECT_EQ(first->GetBitmap(), second->GetBitmap());
  EXPECT_EQ(first->GetBitmap()->GetRefCount(), 2u);
  EXPECT_EQ(TextureBitmapDatabase::Size(), 1u);

  // A bitmap made in memory that happens to carry the same key leaves the
  // shared entry alone when it goes.
  auto made = MakeTexture(Pattern(4, 4), 4, 4);
  // The key alone must not decide what is removed. If releasing this bitmap dropped the entry by
  // key, the two textures still using the shared one would lose it, and the lookup below would
  // fail.
  made->GetBitmap()->SetKey(first->GetBitmap()->GetKey());
  made->Release();
  EXPECT_EQ(TextureBitmapDatabase::Find(first->GetBitmap()->GetKey()), first->GetBitmap());

  first->Release();
  EXPECT_EQ(second->GetBitmap()->GetRefCount(), 1u);
  uint32_t colour = 0;
  // At 0.6 of 4 columns the sample falls in column 2, at 0.1 of 4 rows in row 0, which is index 2.
  // The pixels must still be there after the first owner has gone.
  EXPECT_EQ(second->SamplePixel(colour, 0.6f, 0.1f), Pattern(4, 4)[2]);
  EXPECT_FALSE(log.Contains("Last Bitmap Removed"));
  second->Release();
  EXPECT_EQ(TextureBitmapDatabase::Size(), 0u);
  EXPECT_TRUE(log.Contains("CTexture: Last Bitmap Removed from the Bitmap Database!\n"));
}

TEST(TextureFile, NewerVersionsAndDamagedFilesGiveNoPixels) {
  std::vector<uint8_t> newer = FileImage(*MakeTexture(Pattern(4, 4), 4, 4));
  // Version 4104 is 0x1008, stored low byte first as 08 10. The rest of the file is sound, so the
  // refusal can come from the version alone.
  newer[0] = 4104 & 0xFF;
  newer[1] = 4104 >> 8;
  vntest::LogCapture log;
  auto texture = ReadImage(newer);
  EXPECT_TRUE(log.Contains("Texture Version is too new for this build: '")) << log.Text();
  EXPECT_TRUE(log.Contains("(version 4104)!")) << log.Text();
  EXPECT_EQ(texture->GetBitmap(), nullptr);
  // The texture reports its own current version, not the number found in the refused file.
  EXPECT_EQ(texture->GetVersion(), 4103);

  // Unknown old versions and short files.
  for (uint16_t version : {uint16_t(1), uint16_t(4096), uint16_t(4000)}) {
    std::vector<uint8_t> old;
    PutU16(old, version);
    PutU16(old, 0);
    // Padding to 400 bytes leaves enough data for a header, so that these files are turned away
    // for their version and not for being short.
    old.resize(400, 0);
    log.Clear();
    EXPECT_EQ(ReadImage(old)->GetBitmap(), nullptr) << version;
    EXPECT_TRUE(log.Contains("CTexture: Unknown Texture Data Format!\n")) << version;
  }
  const std::vector<uint8_t> whole = FileImage(*MakeTexture(Pattern(4, 4), 4, 4));
  // The cuts fall in different parts: 1 inside the version, 50 inside the header, 110 inside the
  // block's first 12 bytes, 130 inside its description, and the last one takes a single byte off
  // the texels.
  for (size_t cut : {size_t(1), size_t(50), size_t(110), size_t(130), whole.size() - 1}) {
    std::vector<uint8_t> shorter(whole.begin(), whole.begin() + cut);
    auto t = ReadImage(shorter);
    // Either outcome is accepted, depending on how far reading got. The null test has to come
    // first, as the second half uses the pointer.
    EXPECT_TRUE(t->GetBitmap() == nullptr || !t->GetBitmap()->HasTexels()) << cut;
  }
}

TEST(TextureFile, NamesFlagsAndBlocksThatTravelWithTheTexture) {
  const std::string longName(80, 'n');
  auto texture = MakeTexture(Pattern(4, 4), 4, 4, 0, longName.c_str());
  // The name field is 68 bytes with its terminator, so 67 of the 80 characters remain. A null name
  // is replaced by a fixed one.
  EXPECT_EQ(std::string(texture->GetName()), std::string(67, 'n'));
  EXPECT_STREQ(MakeTexture(Pattern(4, 4), 4, 4, 0, nullptr)->GetName(), "NoName");

  // Request bits stored in a file are cleared on loading; two-sided stays.
  texture->SetFlagWord(0x5FFu | kTextureTwoSided | kTextureClampU);
  auto track = std::make_unique<CKeyTrack>();
  std::strcpy(track->m_Name, "scroll");
  track->m_FramesPerSecond = 30.0f;
  track->m_PositionKeys.push_back({0.0f, 1.0f, {1.0f, 2.0f, 3.0f}});
  track->m_FadeKeys.push_back({0.0f, 1.0f, 1.0f, 0.0f});
  track->m_FadeKeys.push_back({1.0f, 0.0f, 0.0f, 0.0f});
  const size_t trackSize = track->GetSerializedSize();
  // The head is 76 bytes. Four lists follow, each with a four-byte count: one position key of five
  // floats (4 + 20), two empty lists (4 + 4) and two fade keys of four floats (4 + 32), 144 bytes
  // in total.
  EXPECT_EQ(trackSize, 76u + (4 + 20) + 4 + 4 + (4 + 32));
  // The track is handed over here and the local pointer is null afterwards, which is why its size
  // was taken before.
  texture->SetExtraBlock(std::move(track));
  const std::vector<uint8_t> image = FileImage(*texture);
  auto back = ReadImage(image);
  // The comparison is exact, so the bits of 0x5FF must have gone while both flags that belong to
  // the texture came through.
  EXPECT_EQ(back->GetFlags(), kTextureTwoSided | kTextureClampU);
  EXPECT_EQ(std::string(back->GetName()), std::string(67, 'n'));
  ASSERT_NE(back->GetExtraBlock(), nullptr);
  EXPECT_STREQ(back->GetExtraBlock()->m_Name, "scroll");
  EXPECT_EQ(back->GetExtraBlock()->m_FadeKeys.size(), 2u);
  EXPECT_EQ(back->GetExtraBlock()->m_PositionKeys[0].m_Position[2], 3.0f);
  EXPECT_TRUE(back->GetExtraBlock()->HasKeys());
  EXPECT_EQ(back->GetExtraBlock()->GetSerializedSize(), trackSize);

  // A key track cut short is refused.
  std::vector<uint8_t> stored;
  back->GetExtraBlock()->Write(stored);
  CKeyTrack cut;
  // Read returns the bytes it used, with 0 as refusal. The same object is then given the whole
  // track, so a failed read must not spoil a later one.
  EXPECT_EQ(cut.Read(stored.data(), stored.size() - 1), 0u);
  EXPECT_EQ(cut.Read(stored.data(), stored.size()), stored.size());
}

TEST(TextureFile, CubeFacesAreReadBeforeTheName) {
  // A cube written by hand: six faces of one colour each, then the texture.
  std::vector<uint8_t> image;
  PutU16(image, 4103);
  // The word after the version is the cube flag. When it is 1, six bitmap blocks stand between it
  // and the header with the name.
  PutU32(image, 1);
  for (uint32_t face = 0; face < 6; ++face) {
    // The face number goes into the blue byte, so the faces have different texels and a face read
    // into the wrong slot is noticed.
    auto t = MakeTexture(std::vector<uint32_t>(16, 0xFF000000u | face), 4, 4);
    t->GetBitmap()->WriteBlock(image, 3);
  }
  std::vector<uint8_t> rest = FileImage(*MakeTexture(Pattern(4, 4), 4, 4, 0, "sky"));
  // Skips the two bytes of version and the four of cube flag, which the hand-written start has
  // already supplied.
  image.insert(image.end(), rest.begin() + 6, rest.end());
  auto cube = ReadImage(image);
  EXPECT_STREQ(cube->GetName(), "sky");
  ASSERT_NE(cube->GetCubemap(), nullptr);
  for (uint32_t face = 0; face < 6; ++face) {
    ASSERT_NE(cube->GetCubemap()->m_Faces[face], nullptr);
    uint32_t colour = 0;
    EXPECT_EQ(cube->GetCubemap()->m_Faces[face]->GetPixelColor(colour, 0.5f, 0.5f, 0, 0), 0xFF000000u | face);
  }
  // Written again, the cube keeps its faces.
  auto again = ReadImage(FileImage(*cube, 0));
  ASSERT_NE(again->GetCubemap(), nullptr);
  // The pointers can only match while the first cube is alive and keeps its faces listed in the
  // database.
  EXPECT_EQ(again->GetCubemap()->m_Faces[5], cube->GetCubemap()->m_Faces[5]);  // shared by key
}

// The 35-word record of the old layouts.
void PutOldRecord(std::vector<uint8_t>& out, const char* name, uint32_t size, uint32_t textureFlags) {
  // The buffer is zeroed and at most 67 characters are copied, so the last byte stays a
  // terminator. 68 bytes of name are 17 words, and the 18 below complete the record.
  char text[68] = {};
  std::strncpy(text, name, 67);
  PutBytes(out, text, 68);
  // One level of four-byte texels: 32 * 32 * 4 = 4096. With a single level, the size of level 0
  // and the total are the same number and are written twice.
  const uint32_t total = size * size * 4;
  const uint32_t words[18] = {size,
                              size,
                              4,
                              0,
                              kArgb[0],
                              kArgb[1],
                              kArgb[2],
                              kArgb[3],
                              textureFlags,
                              0,
                              0,
                              uint32_t(FloorLog2(size)),
                              uint32_t(FloorLog2(size)),
                              1,
                              total,
                              total,
                              0,
                              0};
  for (uint32_t w : words) PutU32(out, w);
}

TEST(TextureFile, EveryOlderLayoutReads) {
  const uint32_t size = 32;
  const std::vector<uint32_t> texels = Gradient(size, size);
  std::vector<uint8_t> rgb;
  // The JPEG compressor is given three bytes per texel in the order red, green, blue, so alpha is
  // left out and the bytes are turned round from the stored order.
  for (uint32_t t : texels) {
    rgb.push_back(uint8_t(t >> 16));
    rgb.push_back(uint8_t(t >> 8));
    rgb.push_back(uint8_t(t));
  }
  std::vector<uint8_t> jpeg;
  ASSERT_TRUE(JpegCompressToMemory(rgb.data(), size, size, jpeg, nullptr));

  // The first three cases carry a JPEG stream and are compared with a tolerance. From 4099 on the
  // code is obeyed: 0 means plain texels, 12288 LZO, and both must come back exact.
  struct Case {
    uint16_t version;
    uint16_t code;  // as written; below 4099 the reader takes JPEG anyway
    bool exact;
  } cases[] = {{0, 0, false},   {4097, 0, false},    {4098, 12288, false},
               {4099, 0, true}, {4100, 12288, true}, {4101, 0, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file;
    PutU16(file, c.version);
    PutU16(file, c.code);
    // Later versions put their additions in front of what was there before, so the newest field
    // comes first: the key track word, then three words from 4100 on, then the environment value,
    // a word and a zero-terminated string from 4098 on.
    if (c.version == 4101) PutU32(file, 0);  // no key track
    if (c.version >= 4100) {
      PutU32(file, 0x200 | 0x20);  // render word: class 2, reference 0x20
      PutU32(file, 11);
      PutU32(file, 5);
    }
    if (c.version >= 4098) {
      PutF32(file, 0.5f);
      PutU32(file, 22);
      // Eight characters and the terminator, which has to be counted because it marks the end of
      // the string in the file.
      PutBytes(file, "old tool\0", 9);
    }
    PutOldRecord(file, "oldrock", size, 0x3 | kTextureClampV);
    PutU32(file, 0);  // level offset
    if (c.version < 4099) {
      // The JPEG stream at its position in the file.
      PutU32(file, uint32_t(file.size() + 4));
      PutBytes(file, jpeg.data(), jpeg.size());
    } else if (c.code == 12288) {
      file.resize(file.size() - 4);  // no offsets in the LZO layout
      CTextureBitmap lzo;
      lzo.Init(texels.data(), 4, size, size, kArgb[0], kArgb[1], kArgb[2], kArgb[3], 0, true);
      std::vector<uint8_t> block;
      lzo.WriteBlock(block, 3);
      // The first 68 bytes are the block's head, code and description, which the old layout does
      // not have. What remains is the LZO data itself.
      PutBytes(file, block.data() + 68, block.size() - 68);
    } else {
      PutBytes(file, texels.data(), texels.size() * 4);
    }
    auto texture = ReadImage(file);
    const std::string label = std::to_string(c.version);
    EXPECT_STREQ(texture->GetName(), "oldrock") << label;
    EXPECT_EQ(texture->GetVersion(), 4103) << label;
    // The old record has a single flag word. On reading it is split: the clamp bit goes to the
    // texture, and the low bits 0x3 are found on the bitmap, as checked further down.
    EXPECT_EQ(texture->GetFlags(), kTextureClampV) << label;
    ASSERT_NE(texture->GetBitmap(), nullptr) << label;
    ASSERT_TRUE(texture->GetBitmap()->HasTexels()) << label;
    EXPECT_EQ(texture->GetBitmap()->GetFlags(), 0x3u) << label;
    if (c.version >= 4100) {
      // The mask keeps the class in bits 8 to 10 and the reference in the low byte. The stored
      // reference 0x20 has nothing to test against in an opaque image, so it must read as 0.
      EXPECT_EQ(texture->GetRenderWord() & 0x7FF, 0x200u) << label;  // no alpha: no reference
    } else {
      EXPECT_EQ(texture->GetRenderWord() & 0x7FF, 0x100u) << label;  // class 1, reference 30 dropped
    }
    if (c.version >= 4098) {
      EXPECT_EQ(texture->GetEnvironmentValue(), 0.5f) << label;
    }
    const std::vector<uint8_t>& got = texture->GetBitmap()->GetTexels();
    for (size_t i = 0; i < texels.size(); ++i) {
      // Copying into a local avoids treating the byte buffer as words. Each channel is then
      // compared on its own, so that a small JPEG error in one byte cannot borrow from the next.
      uint32_t t = 0;
      std::memcpy(&t, got.data() + i * 4, 4);
      for (int shift = 0; shift < 32; shift += 8) {
        const int d = int((t >> shift) & 255) - int((texels[i] >> shift) & 255);
        EXPECT_LE(std::abs(d), c.exact ? 0 : 16) << label << " texel " << i;
      }
    }
  }
}

// Before 4100 a file has no render word, so the reader must choose one. Here one texel of four is
// cut out, which gives class 1 with reference 30: 0x100 + 0x1E = 0x11E. The two-sided flag is set
// as well, although the record holds only 0x4.
TEST(TextureFile, OldFilesWithoutClassGetAlphaTestAndTwoSides) {
  std::vector<uint8_t> file;
  PutU16(file, 4099);
  PutU16(file, 0);
  PutF32(file, 0.0f);
  PutU32(file, 0);
  // An empty string is still one byte in the file, its terminator.
  PutBytes(file, "\0", 1);
  PutOldRecord(file, "leaf", 2, 0x4);
  PutU32(file, 0);
  const uint32_t texels[4] = {0x00FFFFFFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  PutBytes(file, texels, sizeof(texels));
  auto texture = ReadImage(file);
  ASSERT_NE(texture->GetBitmap(), nullptr);
  EXPECT_TRUE(texture->GetBitmap()->HasAlpha());
  EXPECT_EQ(texture->GetRenderWord() & 0x7FF, 0x11Eu);
  EXPECT_NE(texture->GetFlags() & kTextureTwoSided, 0u);
}

// A bitmap block whose words can be broken one at a time.
std::vector<uint8_t> BlockFile(const std::function<void(std::vector<uint8_t>&)>& breakIt) {
  // An 8 x 8 image with its mip chain gives the damage something to contradict: 4 levels, a width
  // log2 of 3 and 340 bytes of texels.
  auto texture = MakeTexture(Pattern(8, 8), 8, 8, 0x10);
  std::vector<uint8_t> image = FileImage(*texture);
  breakIt(image);
  return image;
}

TEST(TextureFile, DamagedBlocksGiveNoTexels) {
  // The main block starts after the 102 bytes of version, cube flag and
  // header; its description after 16 more.
  constexpr size_t kDesc = 102 + 16;
  auto word = [](std::vector<uint8_t>& image, size_t at, uint32_t value) {
    std::memcpy(&image[at], &value, 4);
  };
  // The writer's own values make the contradictions plain: a total of 300 stands against 340, 5
  // levels against a chain of 4, a log2 of 2 against 3, and a length of 80 against the 412 bytes
  // that follow the block's head.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> breakIt;
  } cases[] = {
      {"total is not the sum of the levels", [&](auto& i) { word(i, kDesc + 48, 300); }},
      {"more levels than the chain", [&](auto& i) { word(i, kDesc + 40, 5); }},
      {"no levels", [&](auto& i) { word(i, kDesc + 40, 0); }},
      {"log2 width does not match", [&](auto& i) { word(i, kDesc + 32, 2); }},
      {"five bytes per texel", [&](auto& i) { word(i, kDesc + 8, 5); }},
      {"huge sides", [&](auto& i) { word(i, kDesc, 0x40000000u); }},
      {"level offset outside", [&](auto& i) { word(i, kDesc + 52 + 4, 0x7FFFFFF0u); }},
      {"length beyond the file", [&](auto& i) { word(i, 102 + 8, 0x10000000u); }},
      {"length short of the data", [&](auto& i) { word(i, 102 + 8, 80); }},
      {"unknown code", [&](auto& i) { i[102 + 14] = 0x34; }},
      {"palette of 300 entries",
       [&](auto& i) {
         word(i, kDesc + 28, 0x2000);
         std::vector<uint8_t> count(4);
         word(count, 0, 300);
         i.insert(i.begin() + kDesc + 52, count.begin(), count.end());
         word(i, 102 + 8, 0x1000);
       }},
  };
  for (const Case& c : cases) {
    vntest::LogCapture log;
    auto texture = ReadImage(BlockFile(c.breakIt));
    EXPECT_TRUE(texture->GetBitmap() == nullptr || !texture->GetBitmap()->HasTexels()) << c.name;
    EXPECT_TRUE(log.Contains("CTexture: Unknown Texture")) << c.name;
    uint32_t colour = 0;
    // Sampling a texture without pixels must not fail; it answers with opaque white.
    EXPECT_EQ(texture->SamplePixel(colour, 0.5f, 0.5f), 0xFFFFFFFFu) << c.name;
  }
  // A refused bitmap must not stay listed, or a later file with the same key would be given it.
  EXPECT_EQ(TextureBitmapDatabase::Size(), 0u);
}

TEST(TextureFile, LoadingFromFilesAndReloadingFreedPixels) {
  // Declared first, so it is destroyed last, after the textures and references that use its files.
  vntest::ScopedTempDir dir;
  auto texture = MakeTexture(Pattern(8, 8), 8, 8, 0x10);
  ASSERT_TRUE(texture->SaveToFile("made/rock.tex", 3));
  EXPECT_TRUE(plat::fs::Exists("made/rock.tex"));

  CChunkFileRef ref;
  ref.Set("made/rock.tex", -1);
  CTexture loaded;
  ASSERT_TRUE(loaded.LoadFromFile(&ref, true));
  ASSERT_NE(loaded.GetBitmap(), nullptr);
  EXPECT_EQ(loaded.GetBitmap()->GetTexels(), texture->GetBitmap()->GetTexels());

  // Pixels freed after an upload come back on the next lookup.
  loaded.GetBitmap()->FreePixels();
  uint32_t colour = 0;
  EXPECT_EQ(loaded.SamplePixel(colour, 0.1f, 0.1f), Pattern(8, 8)[0]);
  EXPECT_TRUE(loaded.GetBitmap()->HasTexels());

  // A file rewritten with other texels and read again in place is listed
  // under its new key only.
  const uint32_t oldKey = loaded.GetBitmap()->GetKey();
  ASSERT_TRUE(MakeTexture(Pattern(8, 8, 0x80), 8, 8, 0x10)->SaveToFile("made/rock.tex", 0));
  // Rewriting the file changes nothing for pixels already in memory; they have to be freed before
  // the next lookup reads the new contents.
  loaded.GetBitmap()->FreePixels();
  EXPECT_EQ(loaded.SamplePixel(colour, 0.1f, 0.1f), Pattern(8, 8, 0x80)[0]);
  const uint32_t newKey = loaded.GetBitmap()->GetKey();
  EXPECT_NE(newKey, oldKey);
  // The bitmap object stays the same while its key changes, so the old entry has to go. Otherwise
  // a file with the former contents would be given this bitmap with the wrong texels.
  EXPECT_EQ(TextureBitmapDatabase::Find(oldKey), nullptr);
  EXPECT_EQ(TextureBitmapDatabase::Find(newKey), loaded.GetBitmap());
  loaded.Release();
  // The texture made at the top is still alive at this point, but it was built in memory and does
  // not count here.
  EXPECT_EQ(TextureBitmapDatabase::Size(), 0u);

  // Without any reference nothing loads; a missing file fails.
  CTexture none;
  EXPECT_FALSE(none.LoadFromFile(nullptr, true));
  CChunkFileRef missing;
  missing.Set("made/none.tex", -1);
  EXPECT_FALSE(none.LoadFromFile(&missing, true));

  // A folder cannot be written over.
  vntest::LogCapture log;
  // A folder with the file's name makes creation fail. The save must return false and log the
  // system's reason.
  plat::fs::CreateDirectory("made/folder.tex");
  EXPECT_FALSE(texture->SaveToFile("made/folder.tex", 0));
  EXPECT_TRUE(log.Contains("Error Creating File: 'made/folder.tex' - Is a directory!\n")) << log.Text();
}

TEST(TextureFile, DerivedRenderBits) {
  struct Case {
    const char* name;
    uint32_t alpha;
    uint32_t textureClass;
    uint32_t flags;
    uint32_t expected;  // derived bits of the render word
  } cases[] = {
      {"class 1 opaque", 0xFF, 0x100, 0, kRenderDepthWrite},
      {"class 2 with alpha", 0x00, 0x200, 0, kRenderHasAlpha | kRenderBlend},
      {"class 2 without alpha stays class 1", 0xFF, 0x200, 0, kRenderDepthWrite},
      {"class 3", 0xFF, 0x300, 0, kRenderClass3},
      {"class 4", 0xFF, 0x400, 0, kRenderDepthWrite | kRenderEnvironment},
      {"additive blend", 0xFF, 0x100, 0x300000, kRenderDepthWrite | kRenderBlend},
  };
  // Limits the comparison to the five derived bits, so the class and the reference in the same
  // word do not disturb it.
  const uint32_t derived =
      kRenderHasAlpha | kRenderBlend | kRenderClass3 | kRenderDepthWrite | kRenderEnvironment;
  for (const Case& c : cases) {
    std::vector<uint32_t> texels = Pattern(4, 4);
    // Replaces the alpha of the first texel alone: a single cut-out texel is enough for the image
    // to count as having alpha.
    texels[0] = (texels[0] & 0xFFFFFFu) | c.alpha << 24;
    auto texture = MakeTexture(texels, 4, 4, c.flags);
    texture->SetFlags(c.textureClass, 0x30, 0, false);
    EXPECT_EQ(texture->GetRenderWord() & derived, c.expected) << c.name;
    // The reference 0x30 passed to SetFlags is kept when the image has alpha and cleared when it
    // is opaque.
    EXPECT_EQ(texture->GetRenderWord() & 0xFF, c.alpha == 0 ? 0x30u : 0u) << c.name;
    if (c.textureClass == 0x400) {
      EXPECT_EQ(texture->GetEnvironmentValue(), -1.0f) << c.name;
    }
  }
  // A texture made again over one that said alpha becomes class 3.
  std::vector<uint32_t> cut = Pattern(4, 4);
  cut[0] &= 0xFFFFFFu;
  auto remade = MakeTexture(cut, 4, 4);
  // The first Create leaves the class at 0 even though the image has alpha, so the 0x300 found
  // below must come from the second call on the same object.
  EXPECT_EQ(remade->GetRenderWord() & kRenderClassMask, 0u);
  remade->Create(cut.data(), 4, 4, 4, kArgb[0], kArgb[1], kArgb[2], kArgb[3], 0, "again", true);
  EXPECT_EQ(remade->GetRenderWord() & kRenderClassMask, 0x300u);
  EXPECT_NE(remade->GetRenderWord() & kRenderClass3, 0u);
}

}  // namespace
