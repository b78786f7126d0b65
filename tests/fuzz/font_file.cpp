// Fuzzes the game's own font files (a "*.ttf" under data/fonts): arbitrary
// bytes are added as a face file; a face that opens is measured and a line
// drawn with it into a small bitmap, then the file is taken out again.
// Whatever the file holds, nothing is written outside the bitmap and the
// face table is left as it was.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug/Debug.h"
#include "platform/font/FontFace.h"
#include "platform/font/TextFont.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string g_Path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vnfuzz-font-XXXXXX";
  const char* made = mkdtemp(pattern);
  g_Path = std::string(made != nullptr ? made : "/tmp") + "/face.ttf";
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FILE* out = std::fopen(g_Path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(bytes, 1, size, out);
  std::fclose(out);

  std::string family;
  if (!plat::font::AddFontFile(g_Path, &family)) return 0;
  plat::font::CTextFont font;
  if (font.Create(family.c_str(), 1 + (size > 0 ? bytes[0] % 40 : 0), false, false)) {
    // The bitmap with a guard row on each side.
    constexpr int kW = 64, kH = 24, kPitch = kW * 3;
    std::vector<uint8_t> bitmap(size_t(kPitch) * (kH + 2), 0);
    const char text[] = "Ag\xE9\x80 Wj";
    (void)font.GetTextWidth(text, int(sizeof(text) - 1));
    font.DrawLine(text, int(sizeof(text) - 1), -3, -2, bitmap.data() + kPitch, kW, kH, kPitch, 3);
    for (int i = 0; i < kPitch; ++i)
      Check(bitmap[size_t(i)] == 0 && bitmap[size_t(kPitch) * (kH + 1) + i] == 0);
  }
  Check(plat::font::RemoveFontFile(g_Path));
  Check(!plat::font::RemoveFontFile(g_Path));
  return 0;
}
