// Entry point of the game program.

#include "core/diag/DebugLog.h"

int main(int /*argc*/, char** /*argv*/) {
  DebugPrintf("Varnholt: starting\n");
  DebugPrintf("Program should quit normally now...\n");
  return 0;
}
