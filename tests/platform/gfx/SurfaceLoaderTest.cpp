// Loading surfaces from memory, from image files in memory and from other
// surfaces, and saving them as files, on null-device surfaces.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/SurfaceLoader.h"

namespace plat::gfx {
namespace {

class SurfaceLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_System = CreateGfxSystem(true);
    PresentParameters pp;
    ASSERT_EQ(
        m_System->CreateDevice(0, DeviceType::Hal, nullptr, kCreateSoftwareVertexProcessing, &pp, &m_Device),
        kOk);
  }
  void TearDown() override {
    for (Surface* s : m_Surfaces) s->Release();
    m_Device->Release();
    m_System->Release();
  }
  Surface* Make(uint32_t w, uint32_t h, Format f) {
    Surface* s = nullptr;
    EXPECT_EQ(m_Device->CreateImageSurface(w, h, f, &s), kOk);
    m_Surfaces.push_back(s);
    return s;
  }
  static std::vector<uint32_t> ReadArgb(Surface* s) {
    image::Image img;
    EXPECT_EQ(ReadSurface(s, nullptr, &img), kOk);
    std::vector<uint32_t> out(static_cast<size_t>(img.width) * img.height);
    EXPECT_TRUE(image::ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(out.data()), img.width * 4,
                                     nullptr, img.format, img.pixels.data(), img.pitch, img.palette.data(),
                                     img.width, img.height));
    return out;
  }

  GfxSystem* m_System = nullptr;
  Device* m_Device = nullptr;
  std::vector<Surface*> m_Surfaces;
};

TEST_F(SurfaceLoaderTest, LoadsTexelsWithConversionIntoEveryFormat) {
  std::vector<uint32_t> src(8 * 8);
  for (uint32_t i = 0; i < src.size(); ++i) src[i] = (i % 8 < 4) ? 0xFFFF0000u : 0xFF0000FFu;
  const Rect whole{0, 0, 8, 8};
  for (Format f : {Format::R5G6B5, Format::A1R5G5B5, Format::A4R4G4B4, Format::X8R8G8B8, Format::DXT1,
                   Format::DXT3, Format::A8R3G3B2}) {
    Surface* s = Make(8, 8, f);
    ASSERT_EQ(LoadSurfaceFromMemory(s, nullptr, nullptr, src.data(), Format::A8R8G8B8, 32, nullptr, &whole,
                                    kFilterNone, 0),
              kOk)
        << ToU32(f);
    // Pure red and blue survive every format exactly.
    EXPECT_EQ(ReadArgb(s), src) << ToU32(f);
  }
}

TEST_F(SurfaceLoaderTest, ScalesRectanglesAndKeysColours) {
  // A 4x4 source of four 2x2 quadrants; the middle texel of each quadrant
  // edge is what point sampling must pick.
  std::vector<uint32_t> src(16);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      src[y * 4 + x] = (y < 2 ? (x < 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 2 ? 0xFF0000FFu : 0xFFFFFFFFu));
  const Rect whole{0, 0, 4, 4};
  Surface* half = Make(2, 2, Format::A8R8G8B8);
  ASSERT_EQ(LoadSurfaceFromMemory(half, nullptr, nullptr, src.data(), Format::A8R8G8B8, 16, nullptr, &whole,
                                  kFilterBox, 0),
            kOk);
  EXPECT_EQ(ReadArgb(half), (std::vector<uint32_t>{0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}));

  // Box filtering of a checkerboard gives the average.
  std::vector<uint32_t> checker = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
  const Rect two{0, 0, 2, 2};
  Surface* one = Make(1, 1, Format::A8R8G8B8);
  ASSERT_EQ(LoadSurfaceFromMemory(one, nullptr, nullptr, checker.data(), Format::A8R8G8B8, 8, nullptr, &two,
                                  kFilterLinear, 0),
            kOk);
  EXPECT_EQ(ReadArgb(one)[0], 0xFF808080u);

  // Point sampling up to 8x8 repeats each texel twice across.
  Surface* big = Make(8, 8, Format::A8R8G8B8);
  ASSERT_EQ(LoadSurfaceFromMemory(big, nullptr, nullptr, src.data(), Format::A8R8G8B8, 16, nullptr, &whole,
                                  kFilterPoint, 0),
            kOk);
  const std::vector<uint32_t> px = ReadArgb(big);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[3], 0xFFFF0000u);
  EXPECT_EQ(px[4], 0xFF00FF00u);
  EXPECT_EQ(px[63], 0xFFFFFFFFu);

  // No filter: no scaling; the uncovered part of the target is transparent
  // black. The colour key turns green into transparent black.
  ASSERT_EQ(LoadSurfaceFromMemory(big, nullptr, nullptr, src.data(), Format::A8R8G8B8, 16, nullptr, &whole,
                                  kFilterNone, 0xFF00FF00u),
            kOk);
  const std::vector<uint32_t> none = ReadArgb(big);
  EXPECT_EQ(none[0], 0xFFFF0000u);
  EXPECT_EQ(none[2], 0u);  // keyed
  EXPECT_EQ(none[4], 0u);  // beyond the source
  EXPECT_EQ(none[3 * 8 + 3], 0xFFFFFFFFu);

  // Into a rectangle of the target only.
  const Rect part{4, 4, 8, 8};
  ASSERT_EQ(LoadSurfaceFromMemory(big, nullptr, &part, src.data(), Format::A8R8G8B8, 16, nullptr, &whole,
                                  kFilterNone, 0),
            kOk);
  EXPECT_EQ(ReadArgb(big)[4 * 8 + 4], 0xFFFF0000u);

  EXPECT_EQ(LoadSurfaceFromMemory(big, nullptr, nullptr, src.data(), Format::A8R8G8B8, 16, nullptr, nullptr,
                                  kFilterNone, 0),
            kErrInvalidCall);  // the source rectangle is required
  const Rect outside{4, 4, 9, 8};
  EXPECT_EQ(LoadSurfaceFromMemory(big, nullptr, &outside, src.data(), Format::A8R8G8B8, 16, nullptr, &whole,
                                  kFilterNone, 0),
            kErrInvalidCall);
}

TEST_F(SurfaceLoaderTest, PalettizedSourcesAndTargets) {
  std::vector<PaletteEntry> pal(256);
  pal[1] = {255, 0, 0, 255};
  pal[2] = {0, 255, 0, 255};
  const uint8_t idx[4] = {1, 2, 2, 1};
  const Rect whole{0, 0, 2, 2};
  Surface* argb = Make(2, 2, Format::A8R8G8B8);
  EXPECT_EQ(
      LoadSurfaceFromMemory(argb, nullptr, nullptr, idx, Format::P8, 2, nullptr, &whole, kFilterNone, 0),
      kErrInvalidCall);  // a P8 source needs its palette
  ASSERT_EQ(
      LoadSurfaceFromMemory(argb, nullptr, nullptr, idx, Format::P8, 2, pal.data(), &whole, kFilterNone, 0),
      kOk);
  EXPECT_EQ(ReadArgb(argb)[1], 0xFF00FF00u);
  // P8 into P8 keeps the indices.
  Surface* p8 = Make(2, 2, Format::P8);
  ASSERT_EQ(
      LoadSurfaceFromMemory(p8, nullptr, nullptr, idx, Format::P8, 2, pal.data(), &whole, kFilterNone, 0),
      kOk);
  LockedRect lr;
  p8->LockRect(&lr, nullptr, kLockReadOnly);
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[lr.pitch], 2);
  p8->UnlockRect();
  // Colours into P8 pick the nearest entry of the target palette.
  ASSERT_EQ(LoadSurfaceFromSurface(p8, pal.data(), nullptr, argb, nullptr, nullptr, kFilterNone, 0), kOk);
  p8->LockRect(&lr, nullptr, kLockReadOnly);
  EXPECT_EQ(static_cast<uint8_t*>(lr.bits)[0], 1);
  p8->UnlockRect();
}

TEST_F(SurfaceLoaderTest, FilesInMemoryAndSurfaceCopies) {
  // A DXT1 surface saved as DDS and read back into a 16-bit surface.
  std::vector<uint32_t> src(16 * 16);
  for (uint32_t i = 0; i < src.size(); ++i) src[i] = (i / 16 < 8) ? 0xFFFFFFFFu : 0xFF000000u;
  const Rect whole{0, 0, 16, 16};
  Surface* dxt = Make(16, 16, Format::DXT1);
  ASSERT_EQ(LoadSurfaceFromMemory(dxt, nullptr, nullptr, src.data(), Format::A8R8G8B8, 64, nullptr, &whole,
                                  kFilterNone, 0),
            kOk);
  vntest::ScopedTempDir dir;
  ASSERT_EQ(SaveSurfaceToFile("copy.DDS", image::FileFormat::Dds, dxt, nullptr, nullptr), kOk);
  const std::vector<uint8_t> dds = vntest::ReadBytes("copy.DDS");
  ASSERT_EQ(dds.size(), 128u + 16 * 16 / 2);  // header and the blocks as they were
  Surface* wide = Make(16, 16, Format::R5G6B5);
  ImageInfo info;
  ASSERT_EQ(LoadSurfaceFromFileInMemory(wide, nullptr, nullptr, dds.data(), dds.size(), nullptr, kFilterNone,
                                        0, &info),
            kOk);
  EXPECT_EQ(info.format, Format::DXT1);
  EXPECT_EQ(info.fileFormat, image::FileFormat::Dds);
  EXPECT_EQ(info.width, 16u);
  EXPECT_EQ(ReadArgb(wide), src);

  // The back buffer saved as a bitmap, as screenshots are.
  Surface* back = nullptr;
  ASSERT_EQ(m_Device->GetBackBuffer(0, &back), kOk);
  m_Surfaces.push_back(back);
  ASSERT_EQ(m_Device->Clear(0, nullptr, kClearTarget, 0xFF204060u, 1.0f, 0), kOk);
  ASSERT_EQ(SaveSurfaceToFile("shot.bmp", image::FileFormat::Bmp, back, nullptr, nullptr), kOk);
  const std::vector<uint8_t> bmp = vntest::ReadBytes("shot.bmp");
  Surface* reread = Make(800, 600, Format::X8R8G8B8);
  ASSERT_EQ(LoadSurfaceFromFileInMemory(reread, nullptr, nullptr, bmp.data(), bmp.size(), nullptr,
                                        kFilterNone, 0, &info),
            kOk);
  EXPECT_EQ(info.fileFormat, image::FileFormat::Bmp);
  EXPECT_EQ(ReadArgb(reread)[599 * 800 + 799], 0xFF204060u);

  // Unreadable data fails with a log line and leaves the target alone.
  vntest::LogCapture log;
  const uint8_t junk[20] = {'B', 'M', 1, 2, 3};
  EXPECT_EQ(LoadSurfaceFromFileInMemory(wide, nullptr, nullptr, junk, sizeof junk, nullptr, kFilterNone, 0,
                                        nullptr),
            kErrInvalidCall);
  EXPECT_TRUE(log.Contains("could not be read"));
  EXPECT_EQ(ReadArgb(wide), src);
  // A P8 surface cannot be saved without its palette.
  Surface* p8 = Make(4, 4, Format::P8);
  EXPECT_EQ(SaveSurfaceToFile("p8.bmp", image::FileFormat::Bmp, p8, nullptr, nullptr), kErrInvalidCall);
}

}  // namespace
}  // namespace plat::gfx
