#include "screens/BestScores.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/diag/DebugLog.h"
#include "core/ini/IniReader.h"
#include "core/ini/IniWriter.h"

namespace {
// The value is read into a buffer of this many characters, its end included.
constexpr size_t kValueBuffer = 128;
}  // namespace

std::string CBestScores::SectionName(int32_t scenario, int32_t gameNumber) {
  char name[32];
  std::snprintf(name, sizeof(name), "Level%2d%2d", scenario, gameNumber);
  return name;
}

float CBestScores::Read(const char* path, const char* section) {
  std::string value = GetIniString(path, section, "Time", "-999");
  if (value.size() > kValueBuffer - 1) value.resize(kValueBuffer - 1);
  const float best = static_cast<float>(std::strtod(value.c_str(), nullptr));
  // "nan" would beat nothing and keep the scenario's record shut for good.
  return std::isnan(best) ? kNoBestScore : best;
}

bool CBestScores::Record(const char* path, const char* section, float score, float* previous) {
  const float best = Read(path, section);
  if (previous != nullptr) *previous = best;
  if (!(score > best)) return false;
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f", score);
  if (!WriteIniString(path, section, "Time", text)) {
    DebugPrintf("CBestScores: the best score %s of %s could not be written to %s.\n", text, section, path);
    return false;
  }
  return true;
}
