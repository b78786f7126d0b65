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

void LogStandInCall(const std::string& line) {
  if (g_StandInLog != nullptr) g_StandInLog->push_back(line);
}
