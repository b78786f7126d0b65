#pragma once
// The start helper: puts a newly downloaded launcher ("NewVNUpdater") in
// place of "VNUpdater" in the current folder and replaces its own process
// with the launcher. Answers 0 only when the launcher cannot be started.

int SwapWinMain(int argc, const char* const* argv);
