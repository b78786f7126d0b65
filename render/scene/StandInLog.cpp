/*
 * Holds one unowned pointer to the caller's list, which must outlive its time as the record.
 */
#include "render/scene/StandInLog.h"

namespace {
std::vector<std::string>* g_StandInLog = nullptr;
}  // namespace

void SetStandInLog(std::vector<std::string>* log) {
  g_StandInLog = log;
}

std::vector<std::string>* GetStandInLog() {
  return g_StandInLog;
}

void LogStandInCall(std::string_view line) {
  if (g_StandInLog != nullptr) g_StandInLog->emplace_back(line);
}
