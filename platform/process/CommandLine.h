#pragma once
// The program's command line as one text: the (quoted) program path followed
// by the arguments, separated by spaces. The game searches it for its switch
// words and takes its own folder from it.

#include <string>

namespace plat::process {

// Builds the text from main's arguments; the program path is the running
// executable's full path, so the folder can always be cut from it.
void SetCommandLine(int argc, const char* const* argv);
// Replaces the whole text (tests).
void SetCommandLineText(const std::string& text);
const char* GetCommandLine();

// The help viewer of the original platform has no counterpart; closing it
// does nothing.
void CloseHelp(const char* helpFile);

}  // namespace plat::process
