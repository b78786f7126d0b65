#pragma once
// The objective and results screens as the challenge's scripts open them;
// the program registers one at start-up (RegisterChallengeScreens).

#include "rules/ChallengeScreens.h"

class CChallengeScreenOpener : public CChallengeScreens {
 public:
  void OpenObjective(const char* text) override;
  void OpenResults(const ResultsParams* params) override;
};

// Hands the challenge's scripts the screens of this library.
void RegisterChallengeScreens();
