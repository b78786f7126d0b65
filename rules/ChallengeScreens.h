#pragma once
// What the challenge asks of the player-interface screens: the objective
// window of a persistent message and the results screen of a finished
// challenge. The screens library registers its implementation at start-up;
// until it does, the calls are only counted (tests read the counts).

#include <string>

class CChallengeScreens {
 public:
  virtual ~CChallengeScreens() = default;
  // Shows the text in a window on top of the layer stack.
  virtual void OpenObjective(const char* text);
  // Opens the results screen for a "ResultsParams" value.
  virtual void OpenResults(void* resultsParams);

  int m_ObjectivesOpened = 0;
  int m_ResultsOpened = 0;
  std::string m_LastObjective;
  void* m_LastResults = nullptr;
};

// The registered screens; a built-in counting one when none is registered.
CChallengeScreens* GetChallengeScreens();
// Null puts the built-in one back. The caller keeps ownership.
void SetChallengeScreens(CChallengeScreens* screens);
