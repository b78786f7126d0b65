#pragma once
// What the challenge asks of the player-interface screens: the objective
// window of a persistent message and the results screen of a finished
// scenario. The screens live above the rules: the rules' host gives them
// (RulesHost.h); without them the scripts say so once and go on.

struct ResultsParams;

class CChallengeScreens {
 public:
  virtual ~CChallengeScreens() = default;
  // Shows the text in a window on top of the layer stack.
  virtual void OpenObjective(const char* text) = 0;
  // Puts the results screen for the record on top of the layer stack (the
  // script keeps the record).
  virtual void OpenResults(const ResultsParams* params) = 0;
};

// The host's screens, null when it gives none.
CChallengeScreens* GetChallengeScreens();
