// Entry point of the game program: its start-up, loop and end live in
// app/ProgramStart.cpp, which the whole-program tests start as well.

#include "app/ProgramStart.h"

int main(int argc, char** argv) {
  return RunProgram(argc, argv);
}
