// Fuzz target: the compiled-shader cache reader. The first four bytes are
// the packed key the file is asked for; the rest is the file.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/device/CompiledShaderFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t key;
  std::memcpy(&key, data, 4);
  CCompiledShader shader;
  if (ParseCompiledShader(data + 4, size - 4, key, &shader)) {
    // A file that reads must write back to the same bytes.
    const std::vector<uint8_t> again = BuildCompiledShader(shader);
    if (again.size() != size - 4 || std::memcmp(again.data(), data + 4, again.size()) != 0) __builtin_trap();
  }
  return 0;
}
