#pragma once
// The game program's start and end as main runs them, in one place, so that
// whatever starts the program (main, or a whole-program test in its own
// process) goes through the same steps: the composition root's services, the
// command line, the quit signals, then the shell's start-up (single copy,
// working folder, settings, window, world, first screen, first frame).

struct ProgramStartOptions {
  // The folder the program runs from: null for the running executable's own
  // folder (a test names its copy of the install folder).
  const char* folder = nullptr;
};

// Starts the program: true when it runs on (the caller then runs the loop,
// AppLoopPass, and calls EndProgram once it ends); false when it ended at
// once (another copy runs, no window), with its exit code in `result`.
bool StartProgram(int argc, const char* const* argv, int& result, const ProgramStartOptions& options = {});

// After the loop (or a start that ended at once): the window system closed
// and the single-copy lock and its files removed.
void EndProgram();

// main's whole work: start, the loop, the end; the program's exit code.
int RunProgram(int argc, const char* const* argv);
