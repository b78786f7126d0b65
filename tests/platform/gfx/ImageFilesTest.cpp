// BMP, Targa, DDS and JPEG: round trips through our writers and readers,
// files made by hand in the layouts other tools write, and rejection of
// truncated and hostile files.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "TestSupport.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/image/ImageFiles.h"

namespace plat::gfx::image {
namespace {

using Reader = bool (*)(const uint8_t*, size_t, Image*);

// A small image with a distinct colour per texel and an alpha ramp.
Image MakeImage(uint32_t w, uint32_t h, Format format) {
  Image argb;
  EXPECT_TRUE(argb.Allocate(w, h, Format::A8R8G8B8));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t v = ((x * 37 + y * 11) & 0xFF) << 24 | (x * 40 & 0xFF) << 16 | (y * 50 & 0xFF) << 8 |
                         ((x ^ y) * 20 & 0xFF);
      std::memcpy(argb.Row(y) + x * 4, &v, 4);
    }
  if (format == Format::A8R8G8B8) return argb;
  Image out;
  EXPECT_TRUE(ConvertImage(argb, format, &out));
  return out;
}

Image MakePaletteImage(uint32_t w, uint32_t h) {
  Image img;
  EXPECT_TRUE(img.Allocate(w, h, Format::P8));
  for (uint32_t i = 0; i < 256; ++i)
    img.palette[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                  static_cast<uint8_t>(i * 3), 255};
  img.paletteCount = 256;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) img.Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  return img;
}

uint32_t Texel(const Image& img, uint32_t x, uint32_t y) {
  uint32_t argb = 0;
  ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(&argb), 4, nullptr, img.format,
                img.Row(y) + (IsCompressedFormat(img.format) ? 0 : x * BytesPerPixel(img.format)), img.pitch,
                img.palette.data(), 1, 1);
  return argb;
}

TEST(ImageFilesTest, RoundTripsKeepTexels) {
  struct Case {
    const char* name;
    Format format;
    std::function<bool(const Image&, std::vector<uint8_t>*)> write;
    Reader read;
    Format readFormat;  // what the reader gives back
    bool alphaKept;
  };
  const Case cases[] = {
      {"bmp 24", Format::R8G8B8, WriteBmp, ReadBmp, Format::R8G8B8, false},
      {"bmp from 565", Format::R5G6B5, WriteBmp, ReadBmp, Format::R8G8B8, false},
      {"bmp 32 alpha", Format::A8R8G8B8, WriteBmp, ReadBmp, Format::A8R8G8B8, true},
      {"bmp palette", Format::P8, WriteBmp, ReadBmp, Format::P8, false},
      {"tga 24", Format::X8R8G8B8, WriteTga, ReadTga, Format::R8G8B8, false},
      {"tga 32", Format::A8R8G8B8, WriteTga, ReadTga, Format::A8R8G8B8, true},
      {"tga palette", Format::P8, WriteTga, ReadTga, Format::P8, false},
      {"dds 8888", Format::A8R8G8B8, WriteDds, ReadDds, Format::A8R8G8B8, true},
      {"dds 4444", Format::A4R4G4B4, WriteDds, ReadDds, Format::A4R4G4B4, true},
      {"dds 1555", Format::A1R5G5B5, WriteDds, ReadDds, Format::A1R5G5B5, true},
      {"dds dxt1", Format::DXT1, WriteDds, ReadDds, Format::DXT1, true},
      {"dds dxt3", Format::DXT3, WriteDds, ReadDds, Format::DXT3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image src = c.format == Format::P8 ? MakePaletteImage(13, 7) : MakeImage(13, 7, c.format);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(c.write(src, &bytes));
    Image back;
    ASSERT_TRUE(c.read(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.width, 13u);
    EXPECT_EQ(back.height, 7u);
    EXPECT_EQ(back.format, c.readFormat);
    if (c.readFormat == src.format) {
      EXPECT_EQ(back.pixels, src.pixels);  // same format: the very same bytes
    } else {
      for (uint32_t y = 0; y < 7; ++y)
        for (uint32_t x = 0; x < 13; ++x) {
          const uint32_t mask = c.alphaKept ? 0xFFFFFFFFu : 0x00FFFFFFu;
          ASSERT_EQ(Texel(back, x, y) & mask, Texel(src, x, y) & mask) << x << "," << y;
        }
    }
    // The reader that DetectFileFormat picks is the same one.
    FileFormat detected;
    Image again;
    ASSERT_TRUE(ReadImage(bytes.data(), bytes.size(), &again, &detected));
    EXPECT_EQ(again.pixels, back.pixels);
  }
}

TEST(ImageFilesTest, JpegRoundTripIsClose) {
  // Smooth content survives quality 95 within a few steps per channel.
  Image src;
  ASSERT_TRUE(src.Allocate(40, 24, Format::R8G8B8));
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 40; ++x) {
      uint8_t* p = src.Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(40 + x * 4);
      p[1] = static_cast<uint8_t>(200 - y * 5);
      p[2] = static_cast<uint8_t>(100 + x + y);
    }
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteJpeg(src, 95, &bytes));
  Image back;
  ASSERT_TRUE(ReadJpeg(bytes.data(), bytes.size(), &back));
  ASSERT_EQ(back.format, Format::R8G8B8);
  ASSERT_EQ(back.width, 40u);
  int worst = 0;
  for (uint32_t y = 0; y < 24; ++y)
    for (uint32_t x = 0; x < 120; ++x) worst = std::max(worst, std::abs(src.Row(y)[x] - back.Row(y)[x]));
  EXPECT_LE(worst, 12);
}

TEST(ImageFilesTest, HandMadeFilesOfOtherLayouts) {
  vntest::LogCapture log;
  // A top-down 2x2 BMP with a 40-byte header and 24-bit rows padded to 8 bytes.
  std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 0xFE,
                              0xFF, 0xFF, 0xFF,  // height -2:
                                                 // top-down
                              1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0,  // red, green
                              0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0};       // blue, white
  Image img;
  ASSERT_TRUE(ReadBmp(bmp.data(), bmp.size(), &img));
  EXPECT_EQ(Texel(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Texel(img, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(Texel(img, 0, 1), 0xFF0000FFu);

  // An 8-bit run-length BMP: a run of 3 of index 1, an absolute run of
  // indices 0, 1, 0 (padded; its last texel falls beyond the width), end of
  // line, end of bitmap; bottom-up.
  std::vector<uint8_t> rle = {
      'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0,    0,    5,    0, 0,
      0,   2,   0, 0, 0, 1, 0, 8, 0, 1, 0,  0, 0, 0, 0,  0, 0,    0,    0,    0, 0,
      0,   0,   0, 0, 2, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0xFF, 0xFF, 0xFF, 0,  // palette: black, white
      3,   1,   0, 3, 0, 1, 0, 0, 0, 0, 0,  1};
  ASSERT_TRUE(ReadBmp(rle.data(), rle.size(), &img));
  ASSERT_EQ(img.format, Format::P8);
  const uint8_t bottom[5] = {1, 1, 1, 0, 1};
  EXPECT_EQ(0, std::memcmp(img.Row(1), bottom, 5));  // first row of the file is the bottom one
  EXPECT_EQ(img.Row(0)[0], 0);

  // A run-length Targa, bottom-up, 24-bit: a run of 3 red then 1 raw blue.
  std::vector<uint8_t> tga = {0,    0,    10,   0,   0, 0,  0, 0,    0,    0,    0,
                              0,    2,    0,    2,   0, 24, 0, 0x82, 0x00, 0x00, 0xFF,  // run of 3 red
                              0x00, 0xFF, 0x00, 0x00};                                  // 1 raw blue
  ASSERT_TRUE(ReadTga(tga.data(), tga.size(), &img));
  EXPECT_EQ(Texel(img, 0, 1), 0xFFFF0000u);  // first pixels are the bottom row
  EXPECT_EQ(Texel(img, 1, 1), 0xFFFF0000u);
  EXPECT_EQ(Texel(img, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Texel(img, 1, 0), 0xFF0000FFu);

  // A 24-bit DDS whose header names a padded pitch of 12 bytes for 3 texels.
  std::vector<uint8_t> dds(128, 0);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(&dds[at], &v, 4); };
  put(0, 0x20534444);
  put(4, 124);
  put(8, 0x100F);  // caps, height, width, pitch, pixel format
  put(12, 2);
  put(16, 3);
  put(20, 12);
  put(76, 32);
  put(80, 0x40);  // masks describe the texels
  put(88, 24);
  put(92, 0xFF0000);
  put(96, 0xFF00);
  put(100, 0xFF);
  put(108, 0x1000);
  const uint8_t rows[] = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  dds.insert(dds.end(), rows, rows + sizeof rows);
  ASSERT_TRUE(ReadDds(dds.data(), dds.size(), &img));
  EXPECT_EQ(Texel(img, 2, 0), 0xFF0000FFu);
  EXPECT_EQ(Texel(img, 0, 1), 0xFF030201u);
  dds.pop_back();  // the last row must be whole
  EXPECT_FALSE(ReadDds(dds.data(), dds.size(), &img));

  // An 8-bit grey Targa becomes three equal channels.
  std::vector<uint8_t> grey = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0x20, 0x80};
  ASSERT_TRUE(ReadTga(grey.data(), grey.size(), &img));
  EXPECT_EQ(Texel(img, 0, 0), 0xFF808080u);
}

// Every prefix of a valid file shorter than the whole (sampled) must be
// refused with a log line; none may crash.
void ExpectTruncationsRejected(const std::vector<uint8_t>& bytes, Reader read, size_t keepsValidFrom) {
  vntest::LogCapture log;
  for (size_t n = 0; n < keepsValidFrom; n += (n < 200 ? 1 : 97)) {
    Image img;
    EXPECT_FALSE(read(bytes.data(), n, &img)) << "length " << n;
  }
  EXPECT_TRUE(log.Contains("rejected"));
}

TEST(ImageFilesTest, TruncatedFilesAreRejected) {
  std::vector<uint8_t> bytes;
  const Image rgba = MakeImage(33, 17, Format::A8R8G8B8);
  ASSERT_TRUE(WriteBmp(rgba, &bytes));
  ExpectTruncationsRejected(bytes, ReadBmp, bytes.size());
  ASSERT_TRUE(WriteBmp(MakePaletteImage(33, 17), &bytes));
  ExpectTruncationsRejected(bytes, ReadBmp, bytes.size());
  ASSERT_TRUE(WriteTga(rgba, &bytes));
  ExpectTruncationsRejected(bytes, ReadTga, bytes.size());
  ASSERT_TRUE(WriteDds(MakeImage(33, 17, Format::DXT3), &bytes));
  ExpectTruncationsRejected(bytes, ReadDds, bytes.size());
  ASSERT_TRUE(WriteDds(rgba, &bytes));
  ExpectTruncationsRejected(bytes, ReadDds, bytes.size());
  // A run-length Targa whose one run packet fills the image: cut inside the
  // packet's pixel, no later packet is left to notice the end.
  const std::vector<uint8_t> run = {0, 0, 10, 0, 0, 0,  0, 0,    0,    0,    0,
                                    0, 2, 0,  2, 0, 24, 0, 0x83, 0x10, 0x20, 0x30};
  Image whole;
  ASSERT_TRUE(ReadTga(run.data(), run.size(), &whole));
  EXPECT_EQ(Texel(whole, 1, 1), 0xFF302010u);
  ExpectTruncationsRejected(run, ReadTga, run.size());
  Image rgb;
  ASSERT_TRUE(ConvertImage(rgba, Format::R8G8B8, &rgb));
  ASSERT_TRUE(WriteJpeg(rgb, 80, &bytes));
  // The last two bytes are the end mark, which the decoder does not need.
  ExpectTruncationsRejected(bytes, ReadJpeg, bytes.size() - 2);
}

TEST(ImageFilesTest, HostileHeadersAreRejected) {
  vntest::LogCapture log;
  Image img;
  // Targa claiming 65535 x 65535 with no data.
  std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 32, 0};
  EXPECT_FALSE(ReadTga(tga.data(), tga.size(), &img));
  // Run-length Targa whose packet runs past the image.
  std::vector<uint8_t> overrun = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x85, 1, 2, 3};
  EXPECT_FALSE(ReadTga(overrun.data(), overrun.size(), &img));
  // Colour-mapped Targa whose map would run past 256 entries.
  std::vector<uint8_t> map = {0, 1, 1, 200, 0, 100, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0};
  EXPECT_FALSE(ReadTga(map.data(), map.size(), &img));
  // BMP whose pixel offset points beyond the file.
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteBmp(MakeImage(4, 4, Format::R8G8B8), &bytes));
  bytes[10] = 0xFF;
  bytes[11] = 0xFF;
  EXPECT_FALSE(ReadBmp(bytes.data(), bytes.size(), &img));
  // BMP with a header size larger than the file.
  ASSERT_TRUE(WriteBmp(MakeImage(4, 4, Format::R8G8B8), &bytes));
  bytes[14] = 0xFF;
  bytes[15] = 0xFF;
  EXPECT_FALSE(ReadBmp(bytes.data(), bytes.size(), &img));
  // DDS claiming a size beyond the limit.
  ASSERT_TRUE(WriteDds(MakeImage(4, 4, Format::DXT1), &bytes));
  bytes[16] = 0xFF;
  bytes[17] = 0xFF;
  bytes[18] = 0xFF;
  EXPECT_FALSE(ReadDds(bytes.data(), bytes.size(), &img));
  // DDS of a compressed format the layer does not have.
  ASSERT_TRUE(WriteDds(MakeImage(4, 4, Format::DXT1), &bytes));
  bytes[87] = '5';
  EXPECT_FALSE(ReadDds(bytes.data(), bytes.size(), &img));
  // JPEG with a corrupted scan.
  Image rgb;
  ASSERT_TRUE(ConvertImage(MakeImage(32, 32, Format::A8R8G8B8), Format::R8G8B8, &rgb));
  ASSERT_TRUE(WriteJpeg(rgb, 80, &bytes));
  for (size_t i = bytes.size() / 2; i < bytes.size() - 2; ++i) bytes[i] = 0xFF;
  EXPECT_FALSE(ReadJpeg(bytes.data(), bytes.size(), &img));
  EXPECT_FALSE(ReadImage(bytes.data(), 0, &img));
  EXPECT_TRUE(log.Contains("rejected"));
}

TEST(ImageFilesTest, SaveImageFileWritesThroughATemporaryName) {
  vntest::ScopedTempDir dir;
  const Image img = MakeImage(8, 8, Format::X8R8G8B8);
  ASSERT_TRUE(SaveImageFile("shot.bmp", FileFormat::Bmp, img));
  const std::vector<uint8_t> bytes = vntest::ReadBytes("shot.bmp");
  Image back;
  ASSERT_TRUE(ReadBmp(bytes.data(), bytes.size(), &back));
  EXPECT_EQ(back.format, Format::R8G8B8);
  EXPECT_FALSE(vntest::ReadBytes("shot.bmp.tmp").size());
  // A folder that does not exist fails and leaves nothing behind.
  vntest::LogCapture log;
  EXPECT_FALSE(SaveImageFile("missing/shot.bmp", FileFormat::Bmp, img));
  EXPECT_FALSE(SaveImageFile("shot.png", FileFormat::Png, img));
}

}  // namespace
}  // namespace plat::gfx::image
