// The renderer interface's own answers, the format descriptions and the
// texts of device results.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/device/PixelFormat.h"
#include "render/device/RasterizerInterface.h"

namespace {

// A renderer with only the operations that have no default.
class PureOnly : public CRasterizerInterface {
 public:
  // These four overrides are just what makes the class instantiable; every other answer in the
  // test below comes from the base.
  CSurfaceLock* GetSurfaceLock() override { return &m_Lock; }
  CSurfaceLock* LockBackBuffer() override { return nullptr; }
  void* Reserved7() override { return nullptr; }
  void DrawPrimitives(const CTLVertex*, uint32_t, const uint16_t*, uint32_t, CTexture*, CTexture*,
                      uint32_t) override {}
  CSurfaceLock m_Lock;
};

TEST(RasterizerInterface, DefaultsOfARendererWithOnlyThePureOperations) {
  PureOnly renderer;
  CRasterizerInterface& r = renderer;
  EXPECT_FALSE(r.IsInScene());
  EXPECT_FALSE(r.HasHardwareTnL());
  EXPECT_FALSE(r.HasVertexShaders());
  EXPECT_TRUE(r.IsCullingEnabled());
  EXPECT_EQ(r.GetZCompareFunction(), 4u);
  EXPECT_TRUE(r.IsWindowed());
  EXPECT_EQ(r.GetTextureState(nullptr), 2u);
  EXPECT_EQ(r.GetCustomTextureState(7), 2u);
  EXPECT_EQ(r.GetTextureTick(), 0xFFFFFFFFu);
  EXPECT_EQ(r.CreateCustomTextureOfFormats(nullptr, {21, 25}, 64, 64, 0, true, false, false, false, false),
            0);
  EXPECT_EQ(r.CreateCustomTexture(nullptr, 21, 64, 64, 0, true, false, false, false, false), 0);
  EXPECT_TRUE(r.IsSourceUnbuffered(nullptr));
  EXPECT_EQ(r.LockZBuffer(), nullptr);
  CSurfaceLock lock;
  // The 99 is a marker: a refused texture lock must leave the caller's description untouched, not
  // clear it.
  lock.m_Width = 99;
  EXPECT_FALSE(r.LockTexture(nullptr, 0, &lock, false));
  EXPECT_EQ(lock.m_Width, 99);
  // The flag word is the base's own.
  EXPECT_EQ(r.GetRendererFlags(), 0u);
  // Writing the field directly shows that GetRendererFlags reports the stored word and not a
  // constant.
  renderer.m_Flags = 5;
  EXPECT_EQ(r.GetRendererFlags(), 5u);
}

// Formats are looked up by number. Compressed ones are four-character codes with the first letter
// in the lowest byte: 0x31545844 holds 0x44 'D', 0x58 'X', 0x54 'T', 0x31 '1'. They report one
// byte and no masks, while a format that is not supported reports zero throughout.
TEST(PixelFormat, BytesAndMasksOfTheFormats) {
  struct Case {
    uint32_t format;
    CPixelFormat expected;  // bytes, alpha, red, green, blue
  } cases[] = {
      {20, {3, 0, 0xFF0000, 0xFF00, 0xFF}},
      {21, {4, 0xFF000000, 0xFF0000, 0xFF00, 0xFF}},
      {22, {4, 0, 0xFF0000, 0xFF00, 0xFF}},
      {23, {2, 0, 0xF800, 0x7E0, 0x1F}},
      {24, {2, 0, 0x7C00, 0x3E0, 0x1F}},
      {25, {2, 0x8000, 0x7C00, 0x3E0, 0x1F}},
      {26, {2, 0xF000, 0xF00, 0xF0, 0xF}},
      {27, {1, 0, 0xE0, 0x1C, 0x3}},
      {28, {1, 0xFF, 0, 0, 0}},
      {29, {2, 0xFF00, 0xE0, 0x1C, 0x3}},
      {30, {2, 0, 0xF00, 0xF0, 0xF}},
      {41, {1, 0, 0, 0, 0}},
      {0x31545844, {1, 0, 0, 0, 0}},  // DXT1
      {0x33545844, {1, 0, 0, 0, 0}},  // DXT3
      {0x35545844, {0, 0, 0, 0, 0}},  // DXT5: not drawn with
      {80, {0, 0, 0, 0, 0}},          // a depth format
      {0, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Starting from nines proves that all five fields are written, also for unknown formats, where
    // a result left alone would otherwise look like the expected zeros.
    CPixelFormat f{9, 9, 9, 9, 9};
    GetPixelFormat(c.format, &f);
    EXPECT_EQ(f.m_BytesPerTexel, c.expected.m_BytesPerTexel) << c.format;
    EXPECT_EQ(f.m_AlphaMask, c.expected.m_AlphaMask) << c.format;
    EXPECT_EQ(f.m_RedMask, c.expected.m_RedMask) << c.format;
    EXPECT_EQ(f.m_GreenMask, c.expected.m_GreenMask) << c.format;
    EXPECT_EQ(f.m_BlueMask, c.expected.m_BlueMask) << c.format;
  }
}

// Texts are chosen by exact value. The code 1 is not negative, so it is no failure as an HRESULT,
// yet it gets the unknown text because only 0 has the success one.
TEST(PixelFormat, TextsOfDeviceResults) {
  struct Case {
    uint32_t result;
    const char* text;
  } cases[] = {
      {0, "No error occurred.\n"},
      {0x88760868,
       "The device is lost and cannot be restored at the current time, so rendering is not possible.\n"},
      {0x88760869, "The device cannot be reset.\n"},
      {0x8876017C, "Direct3D does not have enough display memory to perform the operation.\n"},
      {0x80070057, "An invalid parameter was passed to the returning function\n"},
      {0x88760820, "Error Type Unknown - see d3d8 docs\n"},
      {1, "Error Type Unknown - see d3d8 docs\n"},
  };
  // The table holds unsigned values because codes such as 0x88760868 do not fit a signed 32-bit
  // initializer; the cast restores the signed form the function takes.
  for (const Case& c : cases)
    EXPECT_STREQ(GetD3DErrorText(static_cast<int32_t>(c.result)), c.text) << c.result;
}

}  // namespace
