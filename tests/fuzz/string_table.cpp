// Fuzzes the string-table reader with arbitrary files: odd byte counts,
// missing line ends, lines far longer than one piece, unterminated quotes,
// numbers and dates of any shape. Every key read must look up again.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug/Debug.h"
#include "ui/StringTable.h"

namespace {

std::string g_Path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/vnfuzz-strings-XXXXXX";
  const char* made = mkdtemp(pattern);
  g_Path = std::string(made != nullptr ? made : "/tmp") + "/table.eng";
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FILE* out = std::fopen(g_Path.c_str(), "wb");
  if (out == nullptr) return 0;
  std::fwrite(bytes, 1, size, out);
  std::fclose(out);

  CStringTable table;
  table.m_LineBreakFlag = size > 0 && (bytes[0] & 1) != 0;
  table.Load(g_Path.c_str(), false);
  table.Load(g_Path.c_str(), false);  // every key again: the first records stay
  (void)table.GetText("FIELD_ID");
  table.Clear();
  return 0;
}
