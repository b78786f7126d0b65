/*
 * Keeps one unowned pointer, null until set, which a later call replaces.
 */
#include "rules/ChallengeScreens.h"

namespace {

CChallengeScreens* s_Registered = nullptr;

}  // namespace

CChallengeScreens* GetChallengeScreens() {
  return s_Registered;
}

void SetChallengeScreens(CChallengeScreens* screens) {
  s_Registered = screens;
}
