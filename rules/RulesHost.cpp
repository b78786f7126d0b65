/*
 * Keeps the RulesHost interface behind one accessor: installing assigns the whole struct, and both
 * getters read that same object.
 */
#include "rules/RulesHost.h"

#include "core/InstalledHost.h"
#include "rules/ChallengeScreens.h"

namespace {

RulesHost& Host() { return InstalledHost<RulesHost>(); }

}  // namespace

void InstallRulesHost(const RulesHost& host) { Host() = host; }

const RulesHost& GetRulesHost() { return Host(); }

CChallengeScreens* GetChallengeScreens() {
  return Host().challengeScreens;
}
