#pragma once
// The player interface's parts of the hosts as the program's start-up
// installs them, the command layer and the display together, while the
// object lives: a level then runs under both as in the program. The parts
// installed before come back when it goes. (The screens' test programs
// install the rules' part of the host alone: they do not link the editors'
// level edit services of the program's piece.)

#include "rules/RulesHost.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "tests/units/ScopedUnitsHost.h"
#include "units/UnitsHost.h"

namespace vntest {

class ScopedPlayerInterface {
 public:
  ScopedPlayerInterface() = default;
  ScopedPlayerInterface(const ScopedPlayerInterface&) = delete;
  ScopedPlayerInterface& operator=(const ScopedPlayerInterface&) = delete;

 private:
  ScopedUnitsHost<CommandLayerFactory> m_CommandLayers{&UnitsHost::commandLayer, CreateCommandLayer};
  ScopedUnitsHost<HUDFactory> m_Displays{&UnitsHost::hud, CreateHUD};
};

// The program's challenge screens in the rules' host while the object lives;
// the host as it was comes back when it goes.
class ScopedProgramChallengeScreens {
 public:
  ScopedProgramChallengeScreens() {
    RulesHost host = m_Kept;
    host.challengeScreens = ProgramChallengeScreens();
    InstallRulesHost(host);
  }
  ~ScopedProgramChallengeScreens() { InstallRulesHost(m_Kept); }
  ScopedProgramChallengeScreens(const ScopedProgramChallengeScreens&) = delete;
  ScopedProgramChallengeScreens& operator=(const ScopedProgramChallengeScreens&) = delete;

 private:
  const RulesHost m_Kept = GetRulesHost();
};

}  // namespace vntest
