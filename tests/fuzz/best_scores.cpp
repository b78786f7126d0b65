// Feeds arbitrary bytes as "Data\BestTimes.his" to the best-score look-up
// and write. The first bytes pick the scenario, the game number and the
// score. Whatever the file holds, a score that beats the stored one must be
// read back afterwards, every other section and key must read as before, and
// a score that does not beat it must leave the file's bytes alone.

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "core/ini/IniReader.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "screens/BestScores.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

std::string ReadFile() {
  std::vector<uint8_t> bytes;
  if (!FileExists(kBestScoresFile) || !ReadWholeFile(kBestScoresFile, bytes)) return std::string();
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-bestscores-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  plat::fs::CreateDirectory("Data");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const int32_t scenario = int8_t(data[0]);
  const int32_t game = int8_t(data[1]);
  int16_t hundredths = 0;
  std::memcpy(&hundredths, data + 2, 2);
  const float score = data[4] == 0xFF ? INFINITY : float(hundredths) / 100.0f;
  const bool withFile = data[5] != 0;
  data += 6;
  size -= 6;

  std::remove("Data/BestTimes.his");
  if (withFile) {
    FILE* file = std::fopen("Data/BestTimes.his", "wb");
    if (file == nullptr) return 0;
    if (size != 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  DropCachedFile(kBestScoresFile);

  const std::string section = CBestScores::SectionName(scenario, game);
  const std::string before = ReadFile();
  CIniFileReader old;
  old.Parse(before);

  float previous = 0;
  const bool written = CBestScores::Record(kBestScoresFile, section.c_str(), score, &previous);
  Check(previous == CBestScores::Read(kBestScoresFile, section.c_str()) || written);
  if (!written) {
    Check(ReadFile() == before);
    return 0;
  }
  Check(score > previous);
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", score);
  Check(CBestScores::Read(kBestScoresFile, section.c_str()) == float(std::strtod(text, nullptr)));

  CIniFileReader now;
  now.Parse(ReadFile());
  for (const std::string& name : old.GetSectionNames()) {
    for (const std::string& key : old.GetKeyNames(name.c_str())) {
      if (strcasecmp(name.c_str(), section.c_str()) == 0 && strcasecmp(key.c_str(), "Time") == 0) continue;
      Check(now.GetValue(name.c_str(), key.c_str(), "\x01") ==
            old.GetValue(name.c_str(), key.c_str(), "\x01"));
    }
  }
  return 0;
}
