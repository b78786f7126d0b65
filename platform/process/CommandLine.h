#pragma once
// The program's command line as one text: the (quoted) program path followed
// by the arguments, separated by spaces. The game searches it for its switch
// words and takes its own folder from it.

#include <string>

namespace plat::process {

// Builds the text from main's arguments; the program path is the running
// executable's full path, so the folder can always be cut from it. A folder
// given stands for the executable's (a program started from another
// program's process: a test's copy of the install folder).
void SetCommandLine(int argc, const char* const* argv, const char* folder = nullptr);
// Replaces the whole text (tests).
void SetCommandLineText(const std::string& text);
const char* GetCommandLine();

// Closes the game's help file when its window closes. On Linux the game
// opens no help viewer, so there is nothing to close and this does nothing.
void CloseHelp(const char* helpFile);

}  // namespace plat::process
