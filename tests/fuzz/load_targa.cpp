// Fuzz target: Targa files made into textures (with every creation request),
// then looked up, written as texture files and saved as Targa again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"

namespace {

// A folder of its own: the file layer resolves names by listing the folder.
std::string TempName(const char* name) {
  static const std::string folder = [] {
    std::string f = "/tmp/vn-fuzz-targa-" + std::to_string(getpid());
    plat::fs::CreateDirectory(f);
    return f;
  }();
  return folder + "/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Refused files would show message boxes.
  setenv("VN_HEADLESS", "1", 1);
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = TempName("in.tga");
  static const std::string output = TempName("out.tga");
  if (size == 0) return 0;
  // The first byte picks the creation requests; the rest is the file.
  const uint8_t options = data[0];
  if (!WriteFileChecked(input.c_str(), data + 1, uint32_t(size - 1), 0, false, true)) return 0;
  CChunkFileRef ref;
  ref.Set(input.c_str(), -1);
  CTexture texture;
  const uint32_t requests = (options & 1 ? 0x1u : 0u) | (options & 2 ? 0x2u : 0u) |
                            (options & 4 ? 0x10u : 0u) | (options & 8 ? 0x100u : 0u);
  if (texture.LoadTarga(&ref, requests)) {
    uint32_t colour = 0;
    texture.SamplePixel(colour, 0.25f, 0.75f, options >> 4);
    std::vector<uint8_t> image;
    texture.Write(image, (options >> 4) & 1 ? 3 : 0);
    texture.SaveTarga(output.c_str(), (options & 0x20) != 0);
  }
  return 0;
}
