#pragma once
// Records the install folder for other tools of the user's desktop: the value
// "InstallDirectory" under the game's key of the user's registry.

#include <string>

// Errors are ignored by the caller; false when nothing was written.
bool RecordInstallDirectory(const std::string& folder);
