#pragma once
// Starting other programs: beside this one (the game from its launcher), in
// place of this one (the start helper), and the desktop's handler for an
// address (a web site). Arguments are handed over as they are, never through
// a shell.

#include <string>
#include <vector>

namespace plat::process {

// Starts the program with the arguments (the first is its name) and does not
// wait for it. False when it cannot be started.
bool Spawn(const std::string& program, const std::vector<std::string>& args);

// Replaces this process with the program; returns (false) only when that fails.
bool ExecReplace(const std::string& program, const std::vector<std::string>& args);

// Opens an address with the desktop's handler (xdg-open). False for an empty
// address or when the handler cannot be started.
bool OpenUrl(const std::string& url);

}  // namespace plat::process
