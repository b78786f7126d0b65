// Arbitrary bytes as a savegame that the challenge list names: the header's
// challenge file name is read and that file parsed as a challenge. The first
// byte decides whether a readable challenge file stands at the name the
// header gives, so both the header read and the parse behind it are reached.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "app/Services.h"
#include "platform/debug/Debug.h"
#include "rules/ChallengeTypes.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-challenge-entry-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  std::ofstream("c.ini")
      << "ChallengeLogic = {\n ChallengeName = N\n Description = D\n Stages = {\n  NumElements = 0\n }\n}\n";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CVarnholtWorld* world = [] {
    InstallProgramServices();
    return new CVarnholtWorld(nullptr, nullptr, nullptr);
  }();
  (void)world;
  {
    std::ofstream out("s.vns", std::ios::binary | std::ios::trunc);
    if (size > 0 && (data[0] & 1) != 0) {
      // A header that names the planted challenge, then the input.
      const char header[] = {0, 5, 0, 0, 0, 'c', '.', 'i', 'n', 'i'};
      out.write(header, sizeof(header));
    }
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::string named;
  ReadSavegameChallenge("s.vns", named);
  if (ChallengeRecord* challenge = LoadChallengeDef("s.vns")) FreeChallengeDef(challenge);
  return 0;
}
