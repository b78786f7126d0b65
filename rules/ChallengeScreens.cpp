#include "rules/ChallengeScreens.h"

namespace {

CChallengeScreens* s_Registered = nullptr;

}  // namespace

void CChallengeScreens::OpenObjective(const char* text) {
  ++m_ObjectivesOpened;
  m_LastObjective = text != nullptr ? text : "";
}

void CChallengeScreens::OpenResults(void* resultsParams) {
  ++m_ResultsOpened;
  m_LastResults = resultsParams;
}

CChallengeScreens* GetChallengeScreens() {
  static CChallengeScreens s_Counting;
  return s_Registered != nullptr ? s_Registered : &s_Counting;
}

void SetChallengeScreens(CChallengeScreens* screens) {
  s_Registered = screens;
}
