#include "framework/app/InstallFolderRecord.h"

// The user registry (platform/registry) is joining the platform layer; this is
// the one place that writes to it, under "Software\QuorlwickGames\Varnholt\"
// with the value "InstallDirectory". Until it is here nothing is written.
bool RecordInstallDirectory(const std::string&) {
  return false;
}
