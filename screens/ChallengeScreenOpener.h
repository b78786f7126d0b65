#pragma once
// The objective and results screens as the challenge's scripts open them;
// the program hands the rules' host this library's (ProgramChallengeScreens).

#include "rules/ChallengeScreens.h"

class CChallengeScreenOpener : public CChallengeScreens {
 public:
  void OpenObjective(const char* text) override;
  void OpenResults(const ResultsParams* params) override;
};

// The screens of this library, for the challenge's scripts.
CChallengeScreens* ProgramChallengeScreens();
