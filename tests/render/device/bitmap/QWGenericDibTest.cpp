// Generic bitmaps: file types, the Windows bitmap writer and reader, Targa
// (plain and run-length) and TIFF reading with their checks, the row
// conversions between depths, colour keys and alpha, stretching, pixel
// access and the blend tables.

#include <gtest/gtest.h>

#include "BitmapFixtures.h"
#include "TestSupport.h"
#include "render/device/bitmap/QWGenericDibImpl.h"

using namespace bmtest;

namespace {

QWGenericDibImpl* AsDib(const QWBitmapHandle& handle) {
  return static_cast<QWGenericDibImpl*>(handle.Get());
}

QWBitmapHandle Read(Bytes bytes) {
  static std::vector<Bytes> keep;  // generic bitmaps copy; kept for symmetry
  keep.push_back(std::move(bytes));
  return QWCreateDibFromFileData(keep.back().data(), keep.back().size());
}

TEST(QWGenericDibTest, FileTypesAreTakenFromTheFirstBytes) {
  const struct {
    Bytes head;
    QWFileType type;
  } cases[] = {
      {{'B', 'M', 0}, QWFileType::WindowsBitmap},
      {{'Q', 'W', 0}, QWFileType::Palettized},
      {{'M', 'M', 0}, QWFileType::Tiff},
      {{'I', 'I', 0}, QWFileType::Tiff},
      {{'C', '2', 0}, QWFileType::Compressed},
      {{0, 0, 2}, QWFileType::Targa},
      {{0, 0, 10}, QWFileType::TargaRle},
      {{1, 0, 2}, QWFileType::Unknown},
      {{0, 0, 3}, QWFileType::Unknown},
      {{'B'}, QWFileType::Unknown},
      {{0, 0}, QWFileType::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(QWGetFileType(c.head.data(), c.head.size()), c.type);
  // A Targa header of type 2 is still no image without its pixels.
  EXPECT_FALSE(Read({0, 0, 2}));
}

TEST(QWGenericDibTest, SavedBitmapsReadBackIdentical) {
  vntest::ScopedTempDir dir;
  for (int bits : {15, 16, 24, 32}) {
    QWBitmapHandle handle = QWCreateDibSection(3, 2, bits);
    ASSERT_TRUE(handle->Validate());
    QWGenericDibImpl* dib = AsDib(handle);
    for (int y = 0; y < 2; ++y) {
      for (int i = 0; i < dib->GetPitch(); ++i) dib->Row(y)[i] = static_cast<uint8_t>(17 * y + i + 1);
    }
    EXPECT_EQ(handle->SaveToFile("saved.bmp"), 0);
    const Bytes file = vntest::ReadBytes("saved.bmp");
    ASSERT_EQ(file.size(), 60u + dib->GetPitch() * 2u) << bits;
    EXPECT_EQ(Get32(file, 2), file.size());
    EXPECT_EQ(Get32(file, 10), 60u);
    EXPECT_EQ(file[28], bits == 15 ? 16 : bits);
    // The file's first row is the bitmap's bottom row.
    EXPECT_EQ(file[60], dib->Row(1)[0]);
    QWBitmapHandle back = Read(file);
    ASSERT_TRUE(back) << bits;
    EXPECT_EQ(back->GetBitDepth(), bits == 15 ? 16 : bits);
    for (int y = 0; y < 2; ++y) {
      const int rowBytes = 3 * plat::bitmap::BytesPerPixel(bits);
      EXPECT_TRUE(std::equal(dib->Row(y), dib->Row(y) + rowBytes, AsDib(back)->Row(y)))
          << bits << " row " << y;
    }
  }
}

TEST(QWGenericDibTest, WindowsBitmapPixelsStartAtTheHeadersOffset) {
  // A 2 x 1 24-bit file whose pixels lie 10 bytes after the headers, and a
  // top-down one (negative height).
  Bytes file = {'B', 'M'};
  Put32(file, 0);
  Put32(file, 0);
  Put32(file, 64);
  Put32(file, 40);
  Put32(file, 2);
  Put32(file, 1);
  Put16(file, 1);
  Put16(file, 24);
  file.resize(54, 0);
  file.resize(64, 0xEE);
  for (uint8_t b : {1, 2, 3, 4, 5, 6, 0, 0}) file.push_back(b);
  QWBitmapHandle handle = Read(file);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->GetPixel(0, 0), 0x010203);  // B G R bytes read as 0x00BBGGRR
  EXPECT_EQ(handle->GetPixel(1, 0), 0x040506);
  // Damage: pixels beyond the file, a compressed body, a huge width.
  const struct {
    size_t at;
    uint32_t value;
  } bad[] = {{10, 66}, {30, 1}, {18, 0x40000}, {22, 0}, {28, 4}};
  for (const auto& b : bad) {
    Bytes broken = file;
    Set32(broken, b.at, b.value);
    if (b.at == 28) broken[29] = 0;
    EXPECT_FALSE(Read(broken)) << b.at;
  }
  Bytes cut(file.begin(), file.end() - 3);
  EXPECT_FALSE(Read(cut));
}

Bytes TargaHeader(int type, int width, int height, int depth) {
  Bytes out = {0, 0, static_cast<uint8_t>(type)};
  out.resize(12, 0);
  Put16(out, static_cast<uint32_t>(width));
  Put16(out, static_cast<uint32_t>(height));
  out.push_back(static_cast<uint8_t>(depth));
  out.push_back(0);
  return out;
}

TEST(QWGenericDibTest, TargaRowsComeBottomFirstWithTheirAlpha) {
  // 2 x 2, 32-bit: file rows bottom first, B, G, R, A.
  Bytes plain = TargaHeader(2, 2, 2, 32);
  for (uint8_t b : {1, 1, 1, 0, 2, 2, 2, 255, 3, 3, 3, 128, 4, 4, 4, 0}) plain.push_back(b);
  QWBitmapHandle handle = Read(plain);
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->GetBitDepth(), 24);
  EXPECT_EQ(handle->m_Flags & (QW_HAS_ALPHA | QW_FROM_TARGA), QW_HAS_ALPHA | QW_FROM_TARGA);
  EXPECT_EQ(handle->GetPixel(0, 0), 0x030303);
  EXPECT_EQ(handle->GetPixel(1, 0), -1);  // alpha 0
  EXPECT_EQ(handle->GetPixel(1, 1), 0x020202);
  EXPECT_EQ(handle->GetPixel(0, 1), -1);

  // Run-length, 24-bit, 3 x 2: a repeat packet that runs over the row end,
  // then two literal pixels; a last repeat of 128 is cut at the image's end.
  Bytes packed = TargaHeader(10, 3, 2, 24);
  for (uint8_t b : {0x83, 9, 9, 9, 0x01, 7, 7, 7, 8, 8, 8}) packed.push_back(b);
  QWBitmapHandle rle = Read(packed);
  ASSERT_TRUE(rle);
  EXPECT_EQ(rle->GetPixel(0, 1), 0x090909);
  EXPECT_EQ(rle->GetPixel(2, 1), 0x090909);
  EXPECT_EQ(rle->GetPixel(0, 0), 0x090909);
  EXPECT_EQ(rle->GetPixel(1, 0), 0x070707);
  EXPECT_EQ(rle->GetPixel(2, 0), 0x080808);
  Bytes overlong = TargaHeader(10, 2, 2, 24);
  for (uint8_t b : {0xFF, 5, 5, 5}) overlong.push_back(b);
  QWBitmapHandle cutRun = Read(overlong);
  ASSERT_TRUE(cutRun);
  EXPECT_EQ(cutRun->GetPixel(1, 1), 0x050505);
  // Packets that end before the pixels, depths other than 24 and 32, and a
  // stated size the packets could never reach.
  Bytes shortRuns(packed.begin(), packed.end() - 3);
  EXPECT_FALSE(Read(shortRuns));
  EXPECT_FALSE(Read(TargaHeader(2, 1, 1, 16)));
  Bytes huge = TargaHeader(10, 0xFFFF, 0xFFFF, 32);
  for (uint8_t b : {0xFF, 1, 2, 3, 4}) huge.push_back(b);
  EXPECT_FALSE(Read(huge));
}

// A TIFF with one IFD: width, height, compression, strip offsets (LONG),
// samples and rows per strip; strips follow.
Bytes Tiff(bool bigEndian, int width, int height, int samples, int rowsPerStrip, int compression,
           const Bytes& pixels) {
  Bytes out = {static_cast<uint8_t>(bigEndian ? 'M' : 'I'), static_cast<uint8_t>(bigEndian ? 'M' : 'I')};
  auto put16 = [&](uint32_t v) {
    if (bigEndian) {
      out.push_back(static_cast<uint8_t>(v >> 8));
      out.push_back(static_cast<uint8_t>(v));
    } else {
      Put16(out, v);
    }
  };
  auto put32 = [&](uint32_t v) {
    if (bigEndian) {
      for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    } else {
      Put32(out, v);
    }
  };
  put16(42);
  put32(8);
  const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
  const uint32_t tableAt = 8 + 2 + 6 * 12 + 4;
  const uint32_t pixelsAt = tableAt + 4 * strips;
  put16(6);
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    if (type == 3) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  };
  entry(256, 3, 1, static_cast<uint32_t>(width));
  entry(257, 3, 1, static_cast<uint32_t>(height));
  entry(259, 3, 1, static_cast<uint32_t>(compression));
  entry(273, 4, static_cast<uint32_t>(strips), strips == 1 ? pixelsAt : tableAt);
  entry(277, 3, 1, static_cast<uint32_t>(samples));
  entry(278, 3, 1, static_cast<uint32_t>(rowsPerStrip));
  put32(0);
  const uint32_t stripBytes = static_cast<uint32_t>(width * samples * rowsPerStrip);
  for (int s = 0; s < strips; ++s) put32(pixelsAt + stripBytes * s);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

TEST(QWGenericDibTest, TiffStripsAreReadInEitherByteOrder) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};  // 2 x 2, R G B
  for (bool big : {false, true}) {
    for (int rowsPerStrip : {1, 2}) {
      QWBitmapHandle handle = Read(Tiff(big, 2, 2, 3, rowsPerStrip, 1, rgb));
      ASSERT_TRUE(handle) << big << rowsPerStrip;
      EXPECT_EQ(handle->GetPixel(0, 0), 0x1E140A);
      EXPECT_EQ(handle->GetPixel(1, 1), 0x786E64);
      EXPECT_EQ(handle->m_Flags & QW_FROM_TIFF, QW_FROM_TIFF);
    }
  }
  // Four samples: the fourth goes to the alpha plane.
  QWBitmapHandle rgba = Read(Tiff(false, 2, 1, 4, 1, 1, {1, 2, 3, 0, 4, 5, 6, 9}));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->GetPixel(0, 0), -1);
  EXPECT_EQ(rgba->GetPixel(1, 0), 0x060504);
  // A compressed file is refused with the message; strips past the end too.
  vntest::LogCapture log;
  EXPECT_FALSE(Read(Tiff(false, 2, 2, 3, 2, 5, rgb)));
  EXPECT_TRUE(log.Contains("Compressed Files Not Supproted"));
  Bytes cut = Tiff(false, 2, 2, 3, 1, 1, rgb);
  cut.resize(cut.size() - 1);
  EXPECT_FALSE(Read(cut));
  Bytes wrongOffset = Tiff(false, 2, 2, 3, 2, 1, rgb);
  Set32(wrongOffset, 8 + 2 + 3 * 12 + 8, 0xFFFFFF00u);
  EXPECT_FALSE(Read(wrongOffset));
}

TEST(QWGenericDibTest, RowConversionsBetweenDepths) {
  const struct {
    int to, from;
    Bytes source;  // one pixel
    Bytes expected;
  } cases[] = {
      {16, 24, {0xFF, 0x80, 0x08}, {0x1F, 0x0C}},  // B G R to 5:6:5: r 1, g 32, b 31
      {15, 24, {0xFF, 0x80, 0x08}, {0x1F, 0x06}}, {15, 16, {0xFF, 0xFF}, {0xFF, 0x7F}},
      {16, 15, {0xFF, 0x7F}, {0xDF, 0xFF}},       {24, 16, {0x1F, 0xF8}, {0xF8, 0x00, 0xF8}},
      {24, 32, {1, 2, 3, 4}, {1, 2, 3}},          {32, 24, {1, 2, 3}, {1, 2, 3, 0xEE}},
      {24, 15, {0xFF, 0x7F}, {0xEE, 0xEE, 0xEE}},  // a pair that copies nothing
  };
  for (const auto& c : cases) {
    QWBitmapHandle source = QWCreateDibSection(1, 1, c.from);
    QWBitmapHandle target = QWCreateDibSection(1, 1, c.to);
    std::copy(c.source.begin(), c.source.end(), AsDib(source)->Row(0));
    std::fill(AsDib(target)->Row(0), AsDib(target)->Row(0) + 4, 0xEE);
    source->BltTo(target, 0, 0);
    EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), AsDib(target)->Row(0)))
        << c.to << "<-" << c.from;
  }
  // Unsupported pairs say so (15 as 16) and copy nothing.
  vntest::LogCapture log;
  QWBitmapHandle eight = QWCreateDibSection(1, 1, 8);
  QWBitmapHandle target = QWCreateDibSection(1, 1, 16);
  EXPECT_EQ(eight->BltTo(target, 0, 0), 0);
  EXPECT_TRUE(log.Contains("Source Dib = 8 Bpp, Dest Dib = 16 Bpp."));
}

TEST(QWGenericDibTest, ColourKeysAndAlphaPlanesOnTheWayIntoATarget) {
  // Source pixels: red (the key), grey 0x404040 at alpha 128.
  QWBitmapHandle keyed = Make24(2, 1, {0xFF0000, 0x404040});
  keyed->SetColourKey(0x0000FF);
  QWBitmapHandle target = Make24(2, 1, {0x101010, 0x101010});
  EXPECT_EQ(keyed->BltTo(target, 0, 0), 1);
  EXPECT_EQ(target->GetPixel(0, 0), 0x101010);
  EXPECT_EQ(target->GetPixel(1, 0), 0x404040);
  EXPECT_EQ(keyed->GetPixel(0, 0), -1);
  keyed->SetColourKey(0x010000FF);  // top byte 1: key off
  EXPECT_EQ(keyed->GetPixel(0, 0), 0x0000FF);

  QWBitmapHandle blended = Make24(1, 1, {0xF0F0F0}, {128});
  QWBitmapHandle under24 = Make24(1, 1, {0x101010});
  EXPECT_EQ(blended->BltTo(under24, 0, 0), 1);
  EXPECT_EQ(under24->GetPixel(0, 0), 0x808080);  // 16 + 120 - 8
  QWBitmapHandle under16 = QWCreateDibSection(1, 1, 16);
  AsDib(under16)->Row(0)[0] = 0;
  EXPECT_EQ(blended->BltTo(under16, 0, 0), 1);
  // alpha 16 of 31, channel 30 over 0: 15 (green 6 bits: 30 << 1).
  EXPECT_EQ(AsDib(under16)->Row(0)[0] | (AsDib(under16)->Row(0)[1] << 8), (15 << 11) | (30 << 5) | 15);
  // Rectangles outside either bitmap copy nothing.
  EXPECT_EQ(blended->BltTo(under24, Rect(0, 0, 0, 0), Rect(1, 0, 1, 0)), 0);
}

TEST(QWGenericDibTest, StretchingAveragesAreasAndNearestPixelScales) {
  // 2 x 2 to 1 x 1: the mean of the four.
  QWBitmapHandle source = Make24(2, 2, {0x000000, 0x646464, 0xC8C8C8, 0x646464}, {0, 100, 200, 100});
  QWBitmapHandle target = QWCreateDibSection(1, 1, 24);
  EXPECT_EQ(source->StretchTo(target, Rect(0, 0, 1, 1), Rect(0, 0, 0, 0)), 1);
  EXPECT_EQ(AsDib(target)->Row(0)[0], 100);
  EXPECT_EQ(AsDib(target)->AlphaPlane()[0], 100);
  // Regions that do not fit the bitmaps are refused.
  EXPECT_EQ(source->StretchTo(target, Rect(0, 0, 3, 3), Rect(0, 0, 0, 0)), 0);
  EXPECT_EQ(QWCreateDibSection(2, 2, 16)->StretchTo(target, Rect(0, 0, 1, 1), Rect(0, 0, 0, 0)), 0);
  // Different sizes through BltFrom: nearest pixel, doubled.
  QWBitmapHandle big = QWCreateDibSection(4, 4, 24);
  EXPECT_EQ(source->BltTo(big, Rect(0, 0, 1, 1), Rect(0, 0, 3, 3)), 1);
  EXPECT_EQ(big->GetPixel(1, 1), 0x000000);
  EXPECT_EQ(big->GetPixel(2, 1), 0x646464);
  EXPECT_EQ(big->GetPixel(3, 3), 0x646464);
  EXPECT_EQ(big->GetPixel(0, 2), 0xC8C8C8);
}

TEST(QWGenericDibTest, PixelAccessClonesAndFlips) {
  QWBitmapHandle handle = Make24(2, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C}, {255, 0, 1, 2});
  EXPECT_EQ(handle->GetPixel(0, 0), 0x030201);  // red 1, green 2, blue 3 as 0x00BBGGRR
  EXPECT_EQ(handle->GetPixel(1, 0), -1);
  EXPECT_EQ(handle->GetPixel(2, 0), -1);
  EXPECT_EQ(handle->SetPixel(1, 1, 0x112233), 1);
  EXPECT_EQ(handle->SetPixel(2, 1, 0x112233), 0);
  EXPECT_EQ(handle->GetPixel(1, 1), 0x112233);
  QWBitmapHandle copy = handle->Clone();
  handle->FlipHorizontal();
  EXPECT_EQ(handle->GetPixel(1, 0), 0x030201);
  EXPECT_EQ(handle->GetPixel(0, 0), -1);  // the alpha went along
  handle->FlipVertical();
  EXPECT_EQ(handle->GetPixel(1, 1), 0x030201);
  EXPECT_EQ(copy->GetPixel(0, 0), 0x030201);
  EXPECT_EQ(copy->GetPixel(1, 1), 0x112233);
  QWRect bounds;
  copy->GetBounds(&bounds);
  EXPECT_EQ(bounds.right, 1);
  EXPECT_EQ(bounds.bottom, 1);
  // 16-bit pixels widen their channels.
  QWBitmapHandle wide = QWCreateDibSection(1, 1, 16);
  EXPECT_EQ(wide->SetPixel(0, 0, 0xFFFFFF), 1);
  EXPECT_EQ(wide->GetPixel(0, 0), 0xF8FCF8);
  // A size that cannot be made leaves a bitmap without pixels.
  QWBitmapHandle tooWide = QWCreateDibSection(0x10000, 1, 24);
  EXPECT_EQ(tooWide->m_Flags & QW_HAS_PIXELS, 0);
  EXPECT_EQ(tooWide->GetPixel(0, 0), -1);
}

TEST(QWGenericDibTest, BlendTablesFollowTheirFormulas) {
  QWInitBlendTables();
  for (int a = 0; a < 32; ++a) {
    for (int s = 0; s < 32; ++s) {
      for (int d = 0; d < 32; ++d) {
        ASSERT_EQ(BlendTable32[a][s][d], std::clamp(d + s * a / 32 - d * a / 32, 0, 31)) << a << s << d;
      }
      EXPECT_EQ(ScaleTable[a][s], s * a / 32);
    }
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(BlendTable3[i][31][5], BlendTable32[8 * (i + 1)][31][5]);
}

}  // namespace

namespace {

TEST(QWGenericDibTest, GammaRaisesTheChannelsOfEveryKind) {
  // Generic: 8-bit channels, black left alone.
  QWBitmapHandle generic = Make24(2, 1, {0x80FF00, 0x000000});
  generic->ApplyGamma(2.0f);
  EXPECT_EQ(generic->GetPixel(0, 0), 0x00FF40);  // red 128 -> 64, green 255 stays
  EXPECT_EQ(generic->GetPixel(1, 0), 0);
  // Palettized: the palette's 5-bit channels.
  Bytes qw = MakeQW(1, 1, {(15u << 10) | (31u << 5) | 0}, 15, {{0}}, false);
  QWBitmapHandle pal = QWCreateDibFromFileData(qw.data(), qw.size());
  ASSERT_TRUE(pal);
  pal->ApplyGamma(2.0f);
  Buffer out15(1, 1, 15);
  out15.Draw(pal.Get(), Rect(0, 0, 0, 0), Rect(0, 0, 0, 0));
  EXPECT_EQ(out15.At(0, 0), (7u << 10) | (31u << 5));
  // Compressed sprite: 5:6:5 with a 6-bit green (32 -> 16).
  Bytes c2 = MakeC2(1, 1, 16, {{3, 1, 0, 0x00, 0x04}});
  QWBitmapHandle sprite = QWCreateDibFromFileData(c2.data(), c2.size());
  ASSERT_TRUE(sprite);
  sprite->ApplyGamma(2.0f);
  EXPECT_EQ(c2[55 + 4 + 3] | (c2[55 + 4 + 4] << 8), 16 << 5);
}

}  // namespace
