// Arbitrary bytes as a player's profile file: a load either fails and leaves
// the record alone, or yields counts that agree with the mask; a loaded
// record saves as 32 bytes and loads back the same.

#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/debug/Debug.h"
#include "screens/PlayerProfile.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool Consistent(const CPlayerProfile& p) {
  int32_t total = 0;
  for (int tier = 0; tier < 4; ++tier) {
    const int32_t count = std::popcount((p.m_CompletedMask >> (8 * tier)) & 0xFFu);
    if (p.m_TierCompleted[tier] != count) return false;
    total += count;
  }
  return p.m_TotalCompleted == total;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-profile-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  std::filesystem::create_directories("profiles/F");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out("profiles/F/F.prf", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  CPlayerProfile profile("Before");
  profile.m_CompletedMask = 0x80000001u;
  profile.Recount();
  if (!profile.Load("F")) {
    Check(profile.m_Name == "Before" && profile.m_CompletedMask == 0x80000001u);
    return 0;
  }
  Check(profile.m_Name == "F" && Consistent(profile));
  Check(profile.Save());
  Check(std::filesystem::file_size("profiles/F/F.prf") == 32);
  CPlayerProfile again;
  Check(again.Load("F"));
  Check(again.m_CompletedMask == profile.m_CompletedMask && Consistent(again));
  for (int i = 0; i < 4; ++i) Check(again.m_Promoted[i] == profile.m_Promoted[i]);
  return 0;
}
