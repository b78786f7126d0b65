// The font manager's shared fonts and the TrueType font: metrics, line
// breaks, where a clipped line's ink lands, the scratch bitmap's size, the
// coverage blend of each surface format, and the game's own font files.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/font/FontFace.h"
#include "ui/FontManager.h"
#include "ui/TrueTypeFont.h"

using namespace vntest;

namespace {

// A surface of 32-bit pixels, all black.
struct Surface32 {
  Surface32(int w, int h) : pixels(size_t(w) * h, 0) {
    lock.m_Pixels = pixels.data();
    lock.m_Width = w;
    lock.m_Height = h;
    lock.m_Pitch = w * 4;
    lock.m_BitsPerPixel = 32;
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * lock.m_Width + x]; }
  // Rows with any ink, top first.
  std::vector<int> InkRows() const {
    std::vector<int> rows;
    for (int y = 0; y < lock.m_Height; ++y)
      for (int x = 0; x < lock.m_Width; ++x)
        if ((At(x, y) & 0xFFFFFF) != 0) {
          rows.push_back(y);
          break;
        }
    return rows;
  }
  std::vector<uint32_t> pixels;
  UISurface lock;
};

CTrueTypeFont MonoFont(int height = 16, int supersample = 0) {
  return CTrueTypeFont(1, "Liberation Mono", height, CColor(0xFFFFFF), false, false, false, 0, 0, CColor(0),
                       supersample);
}

TEST(FontManagerTest, SharesFontsByFaceSizeColourAndStyle) {
  CFontManager fonts;
  CFont* orange = fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), true);
  ASSERT_NE(orange, nullptr);
  EXPECT_EQ(fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), true), orange);
  EXPECT_EQ(fonts.GetFont("comic sans ms", false, 16, CColor(0xf1782f), true), orange);
  // Shadow colour and offsets count only with the shadow on.
  EXPECT_EQ(
      fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), true, false, false, 3, 3, CColor(0xff)),
      orange);
  CFont* shadowed =
      fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), true, false, true, 0, 0, CColor(0));
  EXPECT_NE(shadowed, orange);
  EXPECT_NE(
      fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), true, false, true, 0, 0, CColor(0xff)),
      shadowed);
  EXPECT_NE(fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), false), orange);
  EXPECT_NE(fonts.GetFont("Comic Sans MS", false, 17, CColor(0xf1782f), true), orange);
  EXPECT_NE(
      fonts.GetFont("Comic Sans MS", false, 16, CColor(0xf1782f), true, false, false, 0, 0, CColor(0), 1),
      orange);

  // Texture fonts are made 1.175 times higher and found by the asked height.
  CFont* texture = fonts.GetFont("Times New Roman", true, 16);
  EXPECT_EQ(texture->GetHeight(), 18);
  EXPECT_EQ(fonts.GetFont("Times New Roman", true, 16), texture);
  EXPECT_NE(texture, fonts.GetFont("Times New Roman", false, 16));
}

TEST(TrueTypeFontTest, ShadowOffsetsFollowTheHeight) {
  struct Case {
    int height;
    int x, y;
  } cases[] = {{12, 1, 0}, {13, 1, 0}, {14, 1, 1}, {16, 1, 2}, {24, 2, 2}, {38, 3, 3}};
  for (const Case& c : cases) {
    CTrueTypeFont font(1, "arial", c.height, CColor(0xFFFFFF), false, false, true, 0, 0, CColor(0), 0);
    EXPECT_EQ(font.m_ShadowX, c.x) << c.height;
    EXPECT_EQ(font.m_ShadowY, c.y) << c.height;
  }
  CTrueTypeFont given(1, "arial", 16, CColor(0xFFFFFF), false, false, true, 4, 0, CColor(0), 0);
  EXPECT_EQ(given.m_ShadowX, 4);
  EXPECT_EQ(given.m_ShadowY, 0);
}

TEST(TrueTypeFontTest, MeasuresLinesAndBreaks) {
  for (int supersample : {0, 1, 2}) {
    CTrueTypeFont font = MonoFont(16, supersample);
    ASSERT_TRUE(font.HasFace());
    const int advance = font.GetTextWidth("a", 1, false);
    ASSERT_GT(advance, 0);
    EXPECT_GT(font.GetLineHeight(), 16 - 1) << supersample;
    struct Case {
      const char* text;
      int count;
      bool blanks;
      int chars;
    } widths[] = {
        {"ab\n\n", -1, false, 2},  {"ab  ", -1, false, 2}, {"ab  ", -1, true, 4}, {"ab \n\n", -1, true, 3},
        {"ab\t \t", -1, false, 2}, {"   ", -1, false, 0},  {"abcd", 2, false, 2}, {"ab", 99, false, 2},
    };
    // Widths are whole scaled pixels shifted down, so they add up only
    // without supersampling.
    for (const auto& w : widths) {
      if (supersample == 0) {
        EXPECT_EQ(font.GetTextWidth(w.text, w.count, w.blanks), w.chars * advance) << w.text;
      }
    }

    // A width that eight characters exceed and seven do not.
    const int width = 7 * advance + advance / 2;
    struct Break {
      const char* text;
      int index;
    } breaks[] = {
        {"abcde fghij", 5},   // the space
        {"abc\ndefg", 3},     // a line feed in a text that fits
        {"abcdefgh", -1},     // the last character never breaks
        {"abcdefghijk", 7},   // one word: cut after the character that made it too wide
        {" abcdefghijk", 7},  // a space at index 0 counts as none
        {"", -1},
    };
    for (const Break& b : breaks) EXPECT_EQ(font.FindLineBreak(b.text, width), b.index) << b.text;
  }
}

TEST(TrueTypeFontTest, ALongFaceNameGivesAFontThatDrawsNothing) {
  CFontManager fonts;
  const char* name = "A face name of thirty-one chars";
  ASSERT_EQ(std::string(name).size(), 31u);
  auto* font = static_cast<CTrueTypeFont*>(fonts.GetFont(name, false, 16));
  EXPECT_FALSE(font->HasFace());
  EXPECT_EQ(fonts.GetFont(name, false, 16), font);
  EXPECT_EQ(font->GetLineHeight(), 0);
  EXPECT_EQ(font->GetTextWidth("abc", -1, true), 0);
  EXPECT_EQ(font->FindLineBreak("abc def", 1), -1);
  Surface32 surface(64, 32);
  font->DrawText(&surface.lock, 0, 0, "abc", {0, 0, 64, 32}, -1);
  EXPECT_TRUE(surface.InkRows().empty());
}

TEST(TrueTypeFontTest, AClippedLineShowsInPlace) {
  CTrueTypeFont font = MonoFont(20);
  Surface32 whole(200, 100);
  font.DrawText(&whole.lock, 20, 20, "HHH", {0, 0, 200, 100}, -1);
  const std::vector<int> rows = whole.InkRows();
  ASSERT_FALSE(rows.empty());

  // The same line drawn 5 pixels above its clip's top: what shows is the
  // whole line's picture from its sixth row, in place.
  Surface32 above(200, 100);
  const int top = rows.front() + 2;  // the clip cuts into the ink
  font.DrawText(&above.lock, 20, 20, "HHH", {0, top, 200, 100}, -1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(above.At(x, y), y < top ? 0u : whole.At(x, y)) << x << ", " << y;

  // Likewise a line that begins left of its clip.
  Surface32 left(200, 100);
  font.DrawText(&left.lock, 20, 20, "HHH", {25, 0, 200, 100}, -1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(left.At(x, y), x < 25 ? 0u : whole.At(x, y)) << x << ", " << y;
}

TEST(TrueTypeFontTest, DrawsLinesInARectangle) {
  CTrueTypeFont font = MonoFont(16);
  Surface32 surface(200, 100);
  font.DrawTextInRect(&surface.lock, "\n\n", {0, 0, 200, 100}, -1);
  EXPECT_TRUE(surface.InkRows().empty());
  font.DrawText(&surface.lock, 0, 0, "\n\n", {0, 0, 200, 100}, -1);
  EXPECT_TRUE(surface.InkRows().empty());

  // Two lines: ink on both, none below them.
  font.DrawTextInRect(&surface.lock, "Ab\nCd", {10, 10, 200, 100}, -1);
  const std::vector<int> rows = surface.InkRows();
  ASSERT_FALSE(rows.empty());
  const int line = font.GetLineHeight();
  EXPECT_GE(rows.front(), 10);
  EXPECT_LT(rows.front(), 10 + line);
  EXPECT_GE(rows.back(), 10 + line);
  EXPECT_LT(rows.back(), 10 + 2 * line);
}

TEST(TrueTypeFontTest, TheScratchFollowsTheSurfaceSize) {
  CTrueTypeFont font = MonoFont(16);
  int32_t w = 0, h = 0;
  CTrueTypeFont::GetScratchSize(w, h);
  EXPECT_GT(w, 0);
  Surface32 surface(800, 600);
  font.DrawText(&surface.lock, 0, 0, "x", {0, 0, 800, 600}, -1);
  CTrueTypeFont::GetScratchSize(w, h);
  EXPECT_EQ(w, 3200);
  EXPECT_EQ(h, 2400);
}

TEST(TrueTypeFontTest, BlendsCoverageIntoEachFormat) {
  struct Case {
    const char* name;
    int depth;
    int bytes;
    uint32_t old;
    uint8_t a;
    uint32_t expected;
  } cases[] = {
      {"32: full", 32, 4, 0xAA000000u, 255, 0xAA80FF40u},
      {"32: none", 32, 4, 0xAA123456u, 0, 0xAA123456u},
      // 255 x 128 / 256 = 127, 0x80 x 128 / 256 = 64, 0x40 x 128 / 256 = 32
      {"32: half", 32, 4, 0xAA000000u, 128, 0xAA407F20u},
      {"24 four bytes a pixel: half", 24, 4, 0xAA000000u, 128, 0xAA407F20u},
      // 5-6-5: red 16, green 31 (top five), blue 8; level 16 of black
      {"16: full", 16, 2, 0, 255, (16u << 11) | (31u << 6) | 8u},
      {"16: half", 16, 2, 0, 128, (8u << 11) | (15u << 6) | 4u},
      // white at level 16: 31 + 16 x 16 / 32 - 31 x 16 / 32 = 24 (red), 31, 20
      {"15: half of white", 15, 2, 0x7FFF, 128, (24u << 10) | (31u << 5) | 20u},
  };
  for (const Case& c : cases) {
    uint32_t pixel = c.old;
    UISurface surface;
    surface.m_Pixels = &pixel;
    surface.m_Width = 1;
    surface.m_Height = 1;
    surface.m_Pitch = c.bytes;
    surface.m_BitsPerPixel = c.depth;
    const uint8_t mask[1] = {c.a};
    CTrueTypeFont::BlendCoverage(&surface, {0, 0, 1, 1}, CColor(0x80FF40), mask, 1);
    const uint32_t got = c.bytes == 2 ? (pixel & 0xFFFF) : pixel;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(TrueTypeFontTest, TheGamesFontFilesAreFacesWhileTheManagerLives) {
  ScopedTempDir dir;
  const std::string system = plat::font::FindFaceFile("DejaVu Sans Mono", false, false);
  ASSERT_FALSE(system.empty());
  std::filesystem::create_directories("data/fonts/extra");
  std::filesystem::copy_file(system, "data/fonts/extra/Mono.ttf");
  const std::string copied = (std::filesystem::current_path() / "data/fonts/extra/Mono.ttf").string();
  {
    CFontManager fonts;
    EXPECT_TRUE(
        std::filesystem::equivalent(plat::font::FindFaceFile("dejavu sans mono", false, false), copied));
  }
  EXPECT_EQ(plat::font::FindFaceFile("DejaVu Sans Mono", false, false), system);
}

// A font file of the game's that cannot be read is named, and left out: the
// faces it would have given come from the system's fonts.
TEST(TrueTypeFontTest, ADamagedFontFileIsNamedAndLeftOut) {
  ScopedTempDir dir;
  const std::string system = plat::font::FindFaceFile("DejaVu Sans Mono", false, false);
  ASSERT_FALSE(system.empty());
  std::filesystem::create_directories("data/fonts");
  std::vector<unsigned char> bytes = ReadBytes(system);
  const struct {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"cut.ttf", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 10)},
      {"empty.ttf", {}},
      {"flipped.ttf",
       [&] {
         auto b = bytes;
         for (size_t i = 0; i < 64; ++i) b[i] ^= 0xFF;
         return b;
       }()},
  };
  for (const auto& c : cases) WriteBytes(std::string("data/fonts/") + c.name, c.bytes);
  LogCapture log;
  {
    CFontManager fonts;
    EXPECT_EQ(plat::font::FindFaceFile("DejaVu Sans Mono", false, false), system);
  }
  for (const auto& c : cases) {
    EXPECT_TRUE(log.Contains(std::string("fonts/") + c.name + "' holds no font that can be read"))
        << c.name << ": " << log.Text();
  }
}

}  // namespace
