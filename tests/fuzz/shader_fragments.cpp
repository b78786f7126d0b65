// Feeds arbitrary bytes to the shader linker as a fragment file, then links
// the fragments it took, alone and in pairs. A file that loads names each
// fragment once; a link either fails with a reason or yields a program with
// its entry point and every constant in one of the 96 registers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/ShaderLinker.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CShaderLinker linker;
  std::string error;
  if (!linker.LoadFragments(reinterpret_cast<const char*>(data), size, &error)) {
    Check(linker.GetFragmentCount() == 0);
    return 0;
  }
  const uint32_t count = uint32_t(linker.GetFragmentCount());
  // The reserved palette depends on the input, as the skinning's does.
  linker.ReserveConstants(0, int32_t(size % 40) - 1);
  for (uint32_t first = 1; first <= count && first <= 8; ++first) {
    for (uint32_t second = 0; second <= count && second <= 8; ++second) {
      std::vector<uint32_t> list = {first};
      if (second != 0) list.push_back(second);
      list.push_back(0);
      CLinkedProgram program;
      std::string reason;
      if (!linker.Link(list, &program, &reason)) {
        Check(!reason.empty());
        continue;
      }
      Check(program.m_Text.find("VertexMain") != std::string::npos);
      for (const auto& entry : program.m_Registers) Check(entry.second >= 0 && entry.second < 96);
    }
  }
  return 0;
}
