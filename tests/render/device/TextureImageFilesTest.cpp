/*
 * Builds small Targa and Windows bitmap files in memory, writes them under relative paths and
 * loads them back through CTexture. Texel colours encode their position, so a swapped row, column
 * or channel shows up as a wrong value. Files that must be refused are checked by the text they
 * log as well as by the failed call. Saving is checked byte by byte, with the same Targa builder
 * supplying both the input and the expected output.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageFiles.h"
#include "render/device/ColourPalette.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

namespace {

using bytefields::PutU16;

// An uncompressed Targa of the given type and depth; texel (x, y) has blue x,
// green y, red 7 and, at 32 bits, alpha x * 40.
std::vector<uint8_t> Targa(uint32_t width, uint32_t height, uint8_t bits, uint8_t type = 2,
                           const std::string& id = "") {
  // Id length, no colour map, image type, five bytes of colour map description and four of image
  // origin: twelve bytes, so width lands at offset 12. The id length is a single byte, which
  // limits id to 255 characters.
  std::vector<uint8_t> out = {uint8_t(id.size()), 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutU16(out, uint16_t(width));
  PutU16(out, uint16_t(height));
  out.push_back(bits);
  // The descriptor at offset 17. Its origin bit 0x20 stays clear, and the 8 alpha bits are stated
  // even for 24-bit files.
  out.push_back(8);
  out.insert(out.end(), id.begin(), id.end());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      out.push_back(uint8_t(x));
      out.push_back(uint8_t(y));
      out.push_back(7);
      // Wraps from x = 7 on (280 becomes 24), so alpha identifies the column only in narrow
      // images.
      if (bits == 32) out.push_back(uint8_t(x * 40));
    }
  }
  return out;
}

CChunkFileRef Ref(const char* path) {
  CChunkFileRef ref;
  ref.Set(path, -1);
  return ref;
}

TEST(TextureImageFiles, TargaTextures) {
  vntest::ScopedTempDir dir;
  plat::fs::CreateDirectory("art");
  // The 12-byte id pushes the texels from offset 18 to 30, so a loader that ignores the id length
  // would read the wrong colours.
  vntest::WriteBytes("art/leaf.tga", Targa(3, 2, 32, 2, "made by hand"));
  vntest::WriteBytes("rock.tga", Targa(4, 4, 24));
  CTexture leaf;
  // Differs from the written path in case and separator; the texture's name must be the last part
  // as spelled here.
  const CChunkFileRef leafRef = Ref("Art\\Leaf.TGA");
  ASSERT_TRUE(leaf.LoadTarga(&leafRef, 0));
  EXPECT_STREQ(leaf.GetName(), "Leaf.TGA");
  // The load was given flags 0, so both bits must come from the load itself.
  EXPECT_EQ(leaf.GetFlags() & (kTextureFromTarga | kTextureTwoSided), kTextureFromTarga | kTextureTwoSided);
  const CTextureBitmap* bitmap = leaf.GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->GetDesc().m_Width, 3u);
  EXPECT_EQ(bitmap->GetDesc().m_AlphaMask, 0xFF000000u);
  EXPECT_TRUE(bitmap->HasAlpha());
  // At (0.9, 0.9) the sample falls at 2.7 of 3 columns and 1.8 of 2 rows, hence texel (2, 1) with
  // alpha 2 * 40 = 80.
  uint32_t colour = 0;
  // Rows in file order: texel (2, 1) of the file is texel (2, 1) here.
  EXPECT_EQ(leaf.SamplePixel(colour, 0.9f, 0.9f), 80u << 24 | 7u << 16 | 1u << 8 | 2u);

  CTexture rock;
  const CChunkFileRef rockRef = Ref("rock.tga");
  ASSERT_TRUE(rock.LoadTarga(&rockRef, 0x113));
  // Levels of 4 x 4, 2 x 2 and 1 x 1.
  EXPECT_EQ(rock.GetBitmap()->GetDesc().m_LevelCount, 3u);
  EXPECT_FALSE(rock.GetBitmap()->HasAlpha());
  EXPECT_EQ(rock.GetFlags() & kTextureRequestMask, 0u);
  // Column 3.6 and row 0.4 give texel (3, 0): blue 3, green 0, red 7. The file has no alpha, so it
  // reads as 0xFF.
  EXPECT_EQ(rock.SamplePixel(colour, 0.9f, 0.1f), 0xFF070003u);

  // Refused: colour-mapped, run-length coded, 16-bit, and cut short; each
  // said as it is, naming the file.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Selects which message must appear; the other must be absent. The ten zero bytes also have a
    // wrong type, so the length has to be judged first.
    bool cutShort;
  } cases[] = {
      {"colour mapped", Targa(2, 2, 24, 1), false},
      {"run-length", Targa(2, 2, 24, 10), false},
      {"16 bit", Targa(2, 2, 16), false},
      {"short by one byte",
       [] {
         // 18 header bytes, 2 of id and 48 of texels make 68; dropping one leaves the 67 that the
         // message must state.
         auto t = Targa(4, 4, 24, 2, "id");
         t.pop_back();
         return t;
       }(),
       true},
      {"header only", std::vector<uint8_t>(10, 0), true},
      {"no rows", Targa(4096, 0, 24), false},
  };
  int number = 0;
  for (const Case& c : cases) {
    // A name of its own each: the file layer caches the last file read.
    const std::string name = "bad" + std::to_string(number++) + ".tga";
    vntest::WriteBytes(name, c.file);
    vntest::LogCapture log;
    CTexture bad;
    const CChunkFileRef badRef = Ref(name.c_str());
    EXPECT_FALSE(bad.LoadTarga(&badRef, 0)) << c.name;
    // Compared letter for letter, spelling included, so rewording the loader's message breaks this
    // test.
    const std::string wrongKind = "Error Loading Targa: '" + name + "' - Must be 24 or 32 bit true color (no palletes)!\n";
    const std::string cutShort = "Error Loading Targa: '" + name + "' - the file is cut short (" +
                                 std::to_string(c.file.size()) + " bytes)!\n";
    EXPECT_EQ(log.Contains(wrongKind), !c.cutShort) << c.name << ": " << log.Text();
    EXPECT_EQ(log.Contains("Targa must be uncompressed true color! (24 or 32 bit)"), !c.cutShort) << c.name;
    EXPECT_EQ(log.Contains(cutShort), c.cutShort) << c.name << ": " << log.Text();
    EXPECT_EQ(bad.GetBitmap(), nullptr) << c.name;
  }
}

TEST(TextureImageFiles, SavedTargasReadBack) {
  vntest::ScopedTempDir dir;
  vntest::WriteBytes("leaf.tga", Targa(4, 2, 32));
  CTexture leaf;
  const CChunkFileRef ref = Ref("leaf.tga");
  ASSERT_TRUE(leaf.LoadTarga(&ref, 0));
  // The test has not created the folder itself; the save must succeed all the same.
  ASSERT_TRUE(leaf.SaveTarga("out/same.tga", false));
  // The same rows, top row first, and the header says so (top-left origin).
  std::vector<uint8_t> same = Targa(4, 2, 32);
  // Only this byte may differ from the loaded file, whose own origin bit was clear.
  same[17] = 8 | 0x20;
  EXPECT_EQ(vntest::ReadBytes("out/same.tga"), same);
  ASSERT_TRUE(leaf.SaveTarga("out/flipped.tga", true));
  const std::vector<uint8_t> flipped = vntest::ReadBytes("out/flipped.tga");
  ASSERT_EQ(flipped.size(), 18u + 32u);
  EXPECT_EQ(flipped[17], 8);  // bottom-left origin: the rows go bottom up
  // Offset 1 within a texel is green, which holds the row number; a row takes 4 * 4 = 16 bytes.
  EXPECT_EQ(flipped[18 + 1], 1);  // the first row written is the last one
  EXPECT_EQ(flipped[18 + 16 + 1], 0);

  // A colour-mapped Targa of a palettized bitmap: 256 entries of 32 bits,
  // then the indices.
  std::vector<uint32_t> texels = {0xFF0000FFu, 0x00000000u, 0xFF0000FFu, 0xFF0000FFu};
  CTexture lightmap;
  lightmap.Create(texels.data(), 4, 2, 2, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "light", true);
  ColourCountMap counts;
  CountColours(counts, texels.data(), 2, 2, 8);
  std::unique_ptr<CColourPalette> palette = BuildPalette(counts, 256, 255);
  lightmap.GetBitmap()->Palettize(*palette);
  // The same call wrote true colour for leaf; here the palettized bitmap makes it write a colour
  // map.
  ASSERT_TRUE(lightmap.SaveTarga("out/light.tga", false));
  const std::vector<uint8_t> mapped = vntest::ReadBytes("out/light.tga");
  ASSERT_EQ(mapped.size(), 18u + 1024u + 4u);
  // Colour map present, type 1, first entry 0, 256 entries (bytes 0, 1) of 32 bits, then a 2 x 2
  // image with 8-bit indices.
  EXPECT_EQ(std::vector<uint8_t>(mapped.begin(), mapped.begin() + 18),
            (std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 1, 32, 0, 0, 0, 0, 2, 0, 2, 0, 8, 8 | 0x20}));
  // Entry 0 is the opaque colour shared by three texels. The zero texel points at index 2, not at
  // entry 1, though that is zero too.
  EXPECT_EQ(bytefields::U32(mapped.data() + 18), 0xFF0000FFu);
  EXPECT_EQ(bytefields::U32(mapped.data() + 18 + 4), 0u);
  EXPECT_EQ(std::vector<uint8_t>(mapped.end() - 4, mapped.end()),
            (std::vector<uint8_t>{0, 2, 0, 0}));  // cut out: the reserved index

  // A folder in the way of the file.
  vntest::LogCapture log;
  // The saves above left out as a folder, so it cannot be opened as a file.
  EXPECT_FALSE(leaf.SaveTarga("out", false));
  EXPECT_TRUE(log.Contains("Error Creating File: 'out' - Is a directory!\n")) << log.Text();
}

TEST(TextureImageFiles, WindowsBitmapsOf24BitsOnly) {
  vntest::ScopedTempDir dir;
  plat::gfx::image::Image image;
  ASSERT_TRUE(image.Allocate(3, 2, plat::gfx::Format::R8G8B8));
  // Blue grows with x and green with y: texel (2, 1) becomes 0x102132, the value sampled below.
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 0; x < 3; ++x)
      plat::gfx::image::WriteTexel(image.format, image.Row(y) + x * 3, 0xFF102030u + x + y * 0x100);
  }
  std::vector<uint8_t> bmp;
  ASSERT_TRUE(plat::gfx::image::WriteBmp(image, &bmp));
  vntest::WriteBytes("wall.bmp", bmp);
  CTexture wall;
  const CChunkFileRef ref = Ref("wall.bmp");
  ASSERT_TRUE(wall.LoadBitmapFile(&ref, 0));
  EXPECT_STREQ(wall.GetName(), "wall.bmp");
  EXPECT_NE(wall.GetFlags() & kTextureFromBitmapFile, 0u);
  uint32_t colour = 0;
  EXPECT_EQ(wall.SamplePixel(colour, 0.9f, 0.9f), 0xFF102132u);
  // Stored pixels keep red in the low byte, yet SamplePixel still answers with red in bits 16 to
  // 23.
  EXPECT_EQ(wall.GetBitmap()->GetDesc().m_RedMask, 0xFFu);

  plat::gfx::image::Image argb;
  // The texels are never set, because only the 32-bit depth matters for the refusal.
  ASSERT_TRUE(argb.Allocate(2, 2, plat::gfx::Format::A8R8G8B8));
  bmp.clear();
  ASSERT_TRUE(plat::gfx::image::WriteBmp(argb, &bmp));
  vntest::WriteBytes("deep.bmp", bmp);
  vntest::LogCapture log;
  CTexture deep;
  const CChunkFileRef deepRef = Ref("deep.bmp");
  EXPECT_FALSE(deep.LoadBitmapFile(&deepRef, 0));
  EXPECT_TRUE(log.Contains("Bitmap Must be 24 bit color!"));
  // Reuses the texture whose load just failed; a missing file must be reported by its own message,
  // not the depth one.
  const CChunkFileRef missing = Ref("none.bmp");
  EXPECT_FALSE(deep.LoadBitmapFile(&missing, 0));
  EXPECT_TRUE(log.Contains("Error Loading File: 'none.bmp' - Check Path and File Exists!\n")) << log.Text();
}

}  // namespace
