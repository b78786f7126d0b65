// Fuzzes the art-set reader, read in pieces and mapped, and the sprites with
// arbitrary files: every sprite record, every frame's size, offsets, bounds,
// hit tests and animation, and drawing each frame into a 16-bit and a 32-bit
// surface, partly outside them and doubled, must stay inside the file's
// bytes and the surfaces; a textured load cuts every chunk into tiles.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/SurfaceLock.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"

namespace {

std::string g_Folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vnfuzz-artset-XXXXXX";
  const char* made = mkdtemp(pattern);
  g_Folder = made != nullptr ? made : "/tmp";
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string path = g_Folder + "/art.bin";
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(bytes, 1, size, out);
  std::fclose(out);

  // The first byte picks the path: read in pieces, mapped, or read as
  // textured (which also cuts the chunks into tiles).
  const int mode = size > 0 ? bytes[0] % 3 : 0;
  CArtSet art;
  if (mode == 1) {
    art.MemoryMap(path.c_str(), false);
  } else {
    art.Load(path.c_str(), mode == 2);
  }
  CSprite* sprite = art.CreateSprite("mousecursor");
  if (sprite == nullptr) sprite = art.CreateRandomSprite();
  if (sprite == nullptr) return 0;
  std::vector<uint16_t> small(37 * 23);
  std::vector<uint32_t> wide(16 * 16);
  CSurfaceLock surface16;
  surface16.m_Pixels = small.data();
  surface16.m_Width = 37;
  surface16.m_Height = 23;
  surface16.m_Pitch = 37 * 2;
  surface16.m_BitsPerPixel = 16;
  surface16.m_GreenMask = 0x7E0;
  CSurfaceLock surface32;
  surface32.m_Pixels = wide.data();
  surface32.m_Width = 16;
  surface32.m_Height = 16;
  surface32.m_Pitch = 16 * 4;
  surface32.m_BitsPerPixel = 32;
  const int frames = sprite->GetFrameCount();
  for (int frame = 0; frame < frames && frame < 64; ++frame) {
    sprite->SetFrame(frame);
    int32_t rect[4];
    sprite->GetRect(rect);
    sprite->GetBounds(rect);
    (void)sprite->GetWidth();
    (void)sprite->GetHeight();
    (void)sprite->HitTest(3.0f, 4.0f);
    (void)sprite->HitTest(-1.5f, 20.0f);
    sprite->Draw(&surface16, 3, -4);
    sprite->Draw(&surface16, -5, 2, true);
    sprite->Draw(&surface32, -2, 5);
    sprite->DrawTextured(nullptr, 1, 1);
  }
  sprite->m_Speed = -1.5f;
  for (int step = 0; step < 8; ++step) sprite->Advance(37.0f);
  return 0;
}
