// The launcher's window picture shown through OpenGL on SDL's off-screen
// driver: what the window shows after a present is the 5-5-5 picture
// converted, pixel for pixel, top row at the top.

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/bitmap/MemoryBitmap.h"
#include "platform/bitmap/WindowPresenter.h"

namespace plat::bitmap {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A 5-5-5 picture in which neighbouring pixels, rows and columns differ, so
// a flip, a shift, a squeeze or a swapped channel shows.
void Paint(MemoryBitmap* picture, int seed) {
  ASSERT_TRUE(picture->Create(kWidth, kHeight, 15));
  const DrawTarget target = picture->Target();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t red = ((x + seed) * 8) & 0xF8;
      const uint32_t green = ((y + 3 * seed) * 8) & 0xF8;
      const uint32_t blue = ((x / 32 + y / 32 + seed) * 40) & 0xF8;
      WriteColour(target, x, y, red | (green << 8) | (blue << 16));
    }
  }
}

TEST(GlWindowPresenter, TheWindowShowsThePictureConvertedFrameAfterFrame) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  WindowPresenter presenter;
  if (!presenter.Create(nullptr, kWidth, kHeight)) GTEST_SKIP() << "no OpenGL 3.3: " << SDL_GetError();

  // The second frame reuses the texture of the first; it must show itself.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    MemoryBitmap picture;
    Paint(&picture, frame * 5);
    DrawTarget target;
    ASSERT_TRUE(presenter.Lock(kWidth, kHeight, &target));
    ASSERT_EQ(target.bitsPerPixel, 32);
    ASSERT_TRUE(Blt(target, 0, 0, kWidth, kHeight, picture.Target(), 0, 0));
    ASSERT_TRUE(presenter.Present());

    // The off-screen driver keeps the window's picture after the swap.
    std::vector<uint8_t> shown(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, shown.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int wrong = 0;
    for (int y = 0; y < kHeight && wrong < 5; ++y) {
      for (int x = 0; x < kWidth && wrong < 5; ++x) {
        const uint32_t expected = ReadColour(picture.Target(), x, y);
        const uint8_t* px = &shown[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
        const uint32_t got = px[0] | (px[1] << 8) | (px[2] << 16);
        if (got != expected) {
          ++wrong;
          ADD_FAILURE() << "pixel " << x << "," << y << ": shown " << std::hex << got << ", drawn "
                        << expected;
        }
      }
    }
  }
}

TEST(GlWindowPresenter, NothingIsShownWithoutAContextOrAPicture) {
  WindowPresenter presenter;
  DrawTarget target;
  EXPECT_FALSE(presenter.Lock(kWidth, kHeight, &target));
  EXPECT_EQ(target.pixels, nullptr);
  EXPECT_FALSE(presenter.Present());
}

}  // namespace
}  // namespace plat::bitmap
