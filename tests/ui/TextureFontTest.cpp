// Texture fonts: one shared font per face and style, the glyphs rendered
// into the texture where their rectangles say, the advance rule behind
// measuring and quads, and the terrain's labels drawn flat on the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "../support/RecordingRasterizer.h"
#include "../support/TestSupport.h"
#include "platform/font/FontFace.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "ui/GroundLabels.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

namespace {

// Building a font renders 223 glyphs at up to 256 sizes: one font for the
// whole program, as the game keeps it.
class TextureFontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A folder without data/: the font cannot be cached and is rendered.
    s_Folder = new vntest::ScopedTempDir();
    s_Log = new vntest::LogCapture();
    s_Fonts = new CTextureFontManager();
    s_Font = s_Fonts->GetFont(kGroundLabelFace, false, false);
  }
  static void TearDownTestSuite() {
    delete s_Fonts;
    delete s_Log;
    delete s_Folder;
  }
  static vntest::ScopedTempDir* s_Folder;
  static vntest::LogCapture* s_Log;
  static CTextureFontManager* s_Fonts;
  static CTextureFont* s_Font;
};
vntest::ScopedTempDir* TextureFontTest::s_Folder = nullptr;
vntest::LogCapture* TextureFontTest::s_Log = nullptr;
CTextureFontManager* TextureFontTest::s_Fonts = nullptr;
CTextureFont* TextureFontTest::s_Font = nullptr;

// The texel's alpha at texture coordinates (u, v), v downward.
uint32_t AlphaAt(const CTexture& texture, float u, float v) {
  uint32_t colour = 0;
  const_cast<CTexture&>(texture).SamplePixel(colour, u, v);
  return colour >> 24;
}

// The most ink in a band of a glyph's rectangle, from and to given as
// fractions of its height from the top.
uint32_t InkIn(const CTexture& texture, const float* r, float from, float to) {
  uint32_t inked = 0;
  for (int i = 1; i < 32; ++i)
    for (int j = 0; j <= 16; ++j) {
      const float v = from + (to - from) * float(j) / 16.0f;
      inked = std::max(inked,
                       AlphaAt(texture, r[0] + (r[2] - r[0]) * float(i) / 32.0f, r[1] + (r[3] - r[1]) * v));
    }
  return inked;
}

TEST_F(TextureFontTest, TheManagerKeepsOneFontPerFaceSetAndStyle) {
  ASSERT_NE(s_Font, nullptr);
  EXPECT_EQ(s_Fonts->GetFont("times new ROMAN", false, false), s_Font) << "the face in another case";
  EXPECT_EQ(s_Fonts->GetFontCount(), 1u);
  EXPECT_EQ(s_Fonts->Find(1, "Times New Roman", false, false), 0);
  EXPECT_EQ(s_Fonts->Find(0, "Times New Roman", false, false), -1) << "another character set";
  EXPECT_EQ(s_Fonts->Find(1, "Times New Roman", true, false), -1);
  EXPECT_EQ(s_Font->GetCharset(), 1u);
  EXPECT_EQ(s_Font->GetFace(), "Times New Roman");
  // The glyphs blend by their alpha and leave the depth alone.
  const uint32_t render = s_Font->GetTexture()->GetRenderWord();
  EXPECT_EQ(render & kRenderClassMask, 0x300u);
  EXPECT_NE(render & kRenderBlend, 0u);
  EXPECT_EQ(render & kRenderDepthWrite, 0u);
}

TEST_F(TextureFontTest, TheSerifFaceIsRenderedAtTheLargestSizeThatFitsItsLayout) {
  ASSERT_FALSE(plat::font::FindFaceFile(kGroundLabelFace, false, false).empty())
      << "a serif face answers to the name";
  const int32_t size = s_Font->GetRenderedSize();
  ASSERT_GT(size, 16);
  EXPECT_LT(size, 256) << "223 glyphs at 256 pixels do not fit 2048 x 2048";
  EXPECT_TRUE(s_Log->Contains("Font Size: " + std::to_string(size) + "\n")) << s_Log->Text();
  EXPECT_FLOAT_EQ(s_Font->GetEmSize(), float(size) * 0.25f);
  EXPECT_GT(s_Font->GetLineHeight(), s_Font->GetEmSize()) << "ascent and descent exceed the em";

  CTexture* texture = s_Font->GetTexture();
  ASSERT_NE(texture, nullptr);
  ASSERT_NE(texture->GetBitmap(), nullptr);
  EXPECT_EQ(texture->GetBitmap()->GetDesc().m_Width, 512u);
  EXPECT_EQ(texture->GetBitmap()->GetDesc().m_Height, 512u);
  EXPECT_EQ(texture->GetFlags() & 0xC0000u, 0u);
  EXPECT_EQ(texture->GetFlags() & 0x30A00u, 0x30A00u);

  // Each code below 33 has no rectangle; each glyph's rectangle lies in the
  // texture, after the previous one, and covers inked texels; the corner
  // outside every rectangle stays clear.
  for (int code = 0; code < 33; ++code)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(s_Font->GetTextureRect(uint8_t(code))[k], 0.0f) << code;
  for (const char c : std::string("0123456789AgW")) {
    const float* r = s_Font->GetTextureRect(uint8_t(c));
    EXPECT_GT(r[0], 0.0f);
    EXPECT_GT(r[1], 0.0f);
    EXPECT_LT(r[2], 1.0f);
    EXPECT_LT(r[3], 1.0f);
    EXPECT_GT(s_Font->GetAbc(uint8_t(c))[1], 0.0f) << c;
    EXPECT_GT(InkIn(*texture, r, 0.0f, 1.0f), 128u) << c;
  }
  // The cell's top and bottom: a capital reaches into the top quarter, a
  // descender into the bottom one.
  EXPECT_GT(InkIn(*texture, s_Font->GetTextureRect('W'), 0.0f, 0.25f), 128u);
  EXPECT_GT(InkIn(*texture, s_Font->GetTextureRect('g'), 0.75f, 1.0f), 128u);
  EXPECT_EQ(InkIn(*texture, s_Font->GetTextureRect('W'), 0.88f, 1.0f), 0u) << "no ink below the baseline";
  EXPECT_LT(s_Font->GetTextureRect('1')[0], s_Font->GetTextureRect('2')[0]) << "codes in order along a row";
  EXPECT_EQ(AlphaAt(*texture, 0.5f / 512.0f, 0.5f / 512.0f), 0u);
  // White everywhere: the glyphs are only in alpha, so a tint colours them.
  for (const float u : {0.001f, 0.1f, 0.3f, 0.7f}) {
    uint32_t colour = 0;
    texture->SamplePixel(colour, u, u);
    EXPECT_EQ(colour & 0xFFFFFFu, 0xFFFFFFu) << u;
  }
}

// Text drawn small or at a slant samples the smaller mip levels: each must
// hold the glyphs, the average of the level-0 texels it stands for, and no
// ink where level 0 has none.
TEST_F(TextureFontTest, EveryMipLevelOfTheGlyphTextureHoldsTheGlyphs) {
  CTextureBitmap* bitmap = s_Font->GetTexture()->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->GetDesc().m_LevelCount, 10u) << "512 down to 1";
  ASSERT_EQ(bitmap->GetDesc().m_BytesPerTexel, 4u);
  const uint8_t* top = bitmap->GetLevelData(0);
  ASSERT_NE(top, nullptr);
  auto alpha = [](const uint8_t* level, uint32_t width, uint32_t x, uint32_t y) {
    return uint32_t(level[(size_t(y) * width + x) * 4 + 3]);
  };
  for (uint32_t level = 1; level <= 6; ++level) {
    const uint8_t* data = bitmap->GetLevelData(level);
    ASSERT_NE(data, nullptr) << level;
    const uint32_t width = bitmap->GetLevelWidth(level), block = 512u / width;
    uint32_t inked = 0, missing = 0, stray = 0, off = 0;
    for (uint32_t y = 0; y < width; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        uint32_t sum = 0;
        for (uint32_t by = 0; by < block; ++by)
          for (uint32_t bx = 0; bx < block; ++bx) sum += alpha(top, 512, x * block + bx, y * block + by);
        const float mean = float(sum) / float(block * block);
        const uint32_t a = alpha(data, width, x, y);
        if (mean >= 4.0f) {
          ++inked;
          missing += a == 0 ? 1 : 0;
        }
        stray += sum == 0 && a != 0 ? 1 : 0;
        // Each halving may round down by less than one step.
        off += std::abs(float(a) - mean) > float(level) ? 1 : 0;
      }
    EXPECT_GT(inked, 0u) << level;
    EXPECT_EQ(missing, 0u) << "level " << level << ": texels without the ink of level 0";
    EXPECT_EQ(stray, 0u) << "level " << level << ": ink where level 0 has none";
    EXPECT_EQ(off, 0u) << "level " << level << ": texels far from the average of level 0";
  }
}

TEST_F(TextureFontTest, WidthsFollowTheAdvanceRule) {
  const float* a = s_Font->GetAbc('a');
  const float* b = s_Font->GetAbc('b');
  const float* space = s_Font->GetAbc(' ');
  float kern = 0.0f;
  for (const CTextureFont::Kerning& k : s_Font->GetKerning('a'))
    if (k.second == 'b') kern = k.amount;
  const float ab = a[0] + a[1] + a[2] + kern + b[0] + b[1];
  EXPECT_NEAR(s_Font->MeasureText("ab", -1, false, false), ab, 1e-5f);
  EXPECT_FLOAT_EQ(s_Font->MeasureText("ab ", -1, false, false), s_Font->MeasureText("ab", -1, false, false))
      << "trailing spaces count only when asked";
  EXPECT_GT(s_Font->MeasureText("ab ", -1, true, false), s_Font->MeasureText("ab", -1, false, false));
  EXPECT_NEAR(s_Font->MeasureText("ab", 1, false, false), a[0] + a[1], 1e-5f) << "at most one character";
  EXPECT_EQ(s_Font->MeasureText("", -1, true, true), 0.0f);

  // Quads: one per visible character, along the pen, the line's band from
  // 0 down to -1 with a texel of overhang.
  float positions[4 * 12], uvs[4 * 8], width = 0;
  ASSERT_EQ(s_Font->BuildQuads("a b", width, nullptr, 4, positions, uvs), 2);
  const float second = a[0] + a[1] + a[2] + space[0] + space[1] + space[2] + b[0];
  EXPECT_NEAR(positions[1], a[0] - 1.0f / 512.0f, 1e-5f);
  EXPECT_NEAR(positions[12 + 1], second - 1.0f / 512.0f, 1e-5f);
  EXPECT_NEAR(positions[12 + 4], second + b[1] + 1.0f / 512.0f, 1e-5f);
  EXPECT_NEAR(width, second + b[1], 1e-5f) << "the pen after the last glyph, without its space after";
  EXPECT_FLOAT_EQ(positions[2], 1.0f / 512.0f);
  EXPECT_FLOAT_EQ(positions[8], -1.0f - 1.0f / 512.0f);
  const float* rb = s_Font->GetTextureRect('b');
  const float expectedUV[8] = {rb[0], rb[1], rb[2], rb[1], rb[2], rb[3], rb[0], rb[3]};
  for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(uvs[8 + k], expectedUV[k]);
  EXPECT_EQ(s_Font->BuildQuads("   ", width, nullptr, 4, positions, uvs), 0) << "spaces give no quads";
  EXPECT_EQ(s_Font->BuildQuads("abcdef", width, nullptr, 4, positions, uvs), 4) << "at most the quads asked for";
}

TEST_F(TextureFontTest, AGroundLabelLiesFlatAndCentredOnItsPoint) {
  CRecordingScene scene(C3DVector(10, 20, 50));
  CCamera above;
  above.m_Orientation.position.Set(10, 20, 50);
  above.m_Orientation.rows[0].Set(0, 0, -1);
  above.m_Orientation.rows[1].Set(-1, 0, 0);
  above.m_Orientation.rows[2].Set(0, 1, 0);
  above.EnableOrthographic();
  above.SetOrthoSize(40);
  scene.context.SetCamera(above, nullptr);
  DrawGroundLabel(&scene.context, s_Fonts, "12", C3DVector(10, 20, 3), 4.0f);
  scene.context.Flush();
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  uint32_t triangles = 0;
  for (const CRecordingRasterizer::Batch& batch : scene.rasterizer.m_Batches) {
    EXPECT_EQ(batch.texture, s_Font->GetTexture());
    triangles += batch.triangles;
    for (const CTLVertex& v : batch.vertices) {
      const C3DVector p = UnprojectToWorld(scene.context, v);
      EXPECT_NEAR(p.z, 3.0f, 1e-2f);
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
  }
  EXPECT_EQ(triangles, 2u * 4u) << "two glyphs, each a two-sided quad";
  float width = 0, positions[2 * 12], uvs[2 * 8];
  s_Font->BuildQuads("12", width, nullptr, 2, positions, uvs);
  EXPECT_NEAR(maxY - minY, 4.0f * (1.0f + 2.0f / 512.0f), 1e-2f) << "one line of the label's size";
  EXPECT_NEAR(0.5f * (minY + maxY), 20.0f, 1e-2f);
  EXPECT_NEAR(minX, 10.0f + 4.0f * (positions[1] - 0.5f * width), 1e-2f);
  EXPECT_NEAR(maxX, 10.0f + 4.0f * (positions[12 + 4] - 0.5f * width), 1e-2f);
  // Reading along +x: the first glyph is the leftmost.
  EXPECT_LT(positions[1], positions[12 + 1]);

  scene.rasterizer.Reset();
  DrawGroundLabel(&scene.context, static_cast<CTextureFontManager*>(nullptr), "12", C3DVector(), 1.0f);
  DrawGroundLabel(&scene.context, s_Font, nullptr, C3DVector(), 1.0f);
  scene.context.Flush();
  EXPECT_TRUE(scene.rasterizer.m_Batches.empty());
}

// The glyph texture is made in memory, not read from a texture file: the
// display device's texture cache frees a bitmap's texels once it has them,
// and a device made anew (a level's, then the menus' again) would get an
// empty texture and every text drawn with the font would vanish. The font
// rendered and the font read from its cache file both keep theirs.
TEST_F(TextureFontTest, TheGlyphTextureKeepsItsTexelsThroughAnUpload) {
  CTextureFontManager fonts;
  CTextureFont* rendered = fonts.GetFont(kGroundLabelFace, false, false);
  ASSERT_NE(rendered, nullptr);
  std::vector<uint8_t> image;
  rendered->WriteCacheImage(image);
  CTextureFont read;
  ASSERT_TRUE(read.ReadCacheImage(image.data(), image.size()));
  const struct {
    const char* what;
    CTextureFont* font;
  } cases[] = {{"rendered", rendered}, {"read from its cache", &read}};
  for (const auto& c : cases) {
    ASSERT_NE(c.font->GetTexture(), nullptr) << c.what;
    CTextureBitmap* bitmap = c.font->GetTexture()->GetBitmap();
    ASSERT_NE(bitmap, nullptr) << c.what;
    bitmap->FreePixels();
    EXPECT_TRUE(bitmap->HasTexels()) << c.what;
  }
}

TEST_F(TextureFontTest, TheCacheFileKeepsTheFontAndADamagedOneIsRefused) {
  std::vector<uint8_t> image;
  s_Font->WriteCacheImage(image);
  CTextureFont copy;
  ASSERT_TRUE(copy.ReadCacheImage(image.data(), image.size()));
  EXPECT_EQ(copy.GetFace(), "Times New Roman");
  EXPECT_EQ(copy.GetCharset(), 1u);
  EXPECT_EQ(copy.GetLineHeight(), s_Font->GetLineHeight());
  EXPECT_EQ(copy.GetEmSize(), s_Font->GetEmSize());
  size_t kerning = 0;
  for (int code = 0; code < 256; ++code) {
    const uint8_t c = uint8_t(code);
    EXPECT_EQ(std::memcmp(copy.GetTextureRect(c), s_Font->GetTextureRect(c), 16), 0) << code;
    EXPECT_EQ(std::memcmp(copy.GetAbc(c), s_Font->GetAbc(c), 12), 0) << code;
    ASSERT_EQ(copy.GetKerning(c).size(), s_Font->GetKerning(c).size()) << code;
    kerning += copy.GetKerning(c).size();
  }
  EXPECT_GT(kerning, 0u) << "the serif face kerns some pairs";
  ASSERT_NE(copy.GetTexture(), nullptr);
  const float* r = s_Font->GetTextureRect('W');
  EXPECT_EQ(AlphaAt(*copy.GetTexture(), 0.5f * (r[0] + r[2]), 0.5f * (r[1] + r[3])),
            AlphaAt(*s_Font->GetTexture(), 0.5f * (r[0] + r[2]), 0.5f * (r[1] + r[3])));

  // Damaged images: each refused, the font left as it was.
  const size_t records = 2 + 16 + 4 + 2 + 8;  // where the first record starts
  std::vector<uint8_t> texture;
  s_Font->GetTexture()->Write(texture, 0);
  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> damaged = {
      {"empty", {}},
      {"another version", image},
      {"a face without its end", std::vector<uint8_t>(image.begin(), image.begin() + 10)},
      {"cut in the header", std::vector<uint8_t>(image.begin(), image.begin() + records - 3)},
      {"cut in the records", std::vector<uint8_t>(image.begin(), image.begin() + records + 1000)},
      {"no texture", std::vector<uint8_t>(image.begin(), image.end() - long(texture.size()))},
      {"a kerning count past the end", image},
  };
  // A cache written before the texture kept its mip levels: its texture
  // has level 0 alone.
  {
    std::vector<uint8_t> flat(image.begin(), image.end() - long(texture.size()));
    const CTextureBitmap* bitmap = s_Font->GetTexture()->GetBitmap();
    CTexture single;
    single.Create(bitmap->GetLevelData(0), 4, 512, 512, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u, 0,
                  "Times New Roman", true);
    ASSERT_EQ(single.GetBitmap()->GetDesc().m_LevelCount, 1u);
    single.Write(flat, 0);
    damaged.push_back({"a texture without its mip levels", std::move(flat)});
  }
  damaged[1].bytes[0] = 1;
  std::memset(damaged[6].bytes.data() + records + 28, 0xFF, 4);
  for (const Damage& d : damaged) {
    CTextureFont font;
    EXPECT_FALSE(font.ReadCacheImage(d.bytes.data(), d.bytes.size())) << d.what;
    EXPECT_EQ(font.GetTexture(), nullptr) << d.what;
    EXPECT_EQ(font.GetLineHeight(), 0.0f) << d.what;
  }
}

TEST(TextureFontCache, AFontIsRenderedOnceAndReadFromItsCacheFileOnLaterRuns) {
  vntest::ScopedTempDir folder;
  ASSERT_TRUE(plat::fs::CreateDirectory("data"));
  vntest::LogCapture log;
  const std::string file = "data/fonts/Times New Roman_1.qwf";
  EXPECT_EQ(CTextureFont::CacheFileName(1, "Times New Roman", false, false), file);
  EXPECT_EQ(CTextureFont::CacheFileName(0, "Arial", true, true), "data/fonts/Arial_b_i.qwf");
  float lineHeight = 0;
  {
    CTextureFontManager fonts;
    lineHeight = fonts.GetFont("Times New Roman", false, false)->GetLineHeight();
  }
  EXPECT_TRUE(log.Contains("Font Size: "));
  ASSERT_TRUE(plat::fs::Exists(file));
  log.Clear();
  {
    CTextureFontManager fonts;
    CTextureFont* font = fonts.GetFont("Times New Roman", false, false);
    EXPECT_EQ(font->GetLineHeight(), lineHeight);
    EXPECT_NE(font->GetTexture(), nullptr);
  }
  EXPECT_FALSE(log.Contains("Font Size: ")) << "read, not rendered";
  ASSERT_TRUE(plat::fs::DeleteFile(file));
  {
    CTextureFontManager fonts;
    fonts.GetFont("Times New Roman", false, false);
  }
  EXPECT_TRUE(log.Contains("Font Size: ")) << "rendered again";
  EXPECT_TRUE(plat::fs::Exists(file));
}

TEST(TextureFontFaces, AnUnknownFaceStillGivesAFontAndCodesMapToTheLatinPage) {
  // fontconfig falls back to some face for any name; a font is built either
  // way and never null.
  vntest::ScopedTempDir folder;
  CTextureFontManager fonts;
  EXPECT_NE(fonts.GetFont("", false, false), nullptr);
  EXPECT_EQ(plat::font::CodePoint('A'), uint32_t('A'));
  EXPECT_EQ(plat::font::CodePoint(0x80), 0x20ACu) << "the euro sign";
  EXPECT_EQ(plat::font::CodePoint(0xE9), 0xE9u);
}

}  // namespace
