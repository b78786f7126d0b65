#pragma once
// The screens a rules test registers: they count what the challenge opens
// (the rules link no screens).

#include <string>

#include "rules/ChallengeScreens.h"
#include "rules/RulesHost.h"

namespace vntest {

class CountingChallengeScreens : public CChallengeScreens {
 public:
  CountingChallengeScreens() {
    RulesHost host = m_Kept;
    host.challengeScreens = this;
    InstallRulesHost(host);
  }
  ~CountingChallengeScreens() override { InstallRulesHost(m_Kept); }
  void OpenObjective(const char* text) override {
    ++m_ObjectivesOpened;
    m_LastObjective = text != nullptr ? text : "";
  }
  void OpenResults(const ResultsParams* params) override {
    ++m_ResultsOpened;
    m_LastResults = params;
  }

  int m_ObjectivesOpened = 0;
  int m_ResultsOpened = 0;
  std::string m_LastObjective;
  const ResultsParams* m_LastResults = nullptr;

 private:
  // The host as it was, put back when the screens go.
  const RulesHost m_Kept = GetRulesHost();
};

}  // namespace vntest
