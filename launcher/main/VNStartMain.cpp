/*
 * Passes the command line to SwapWinMain, whose result is the exit code.
 */
#include "launcher/StartHelper.h"

int main(int argc, char** argv) {
  return SwapWinMain(argc, argv);
}
