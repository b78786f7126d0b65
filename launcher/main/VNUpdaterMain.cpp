/*
 * Passes the command line to LauncherWinMain, whose result is the exit code.
 */
#include "launcher/LauncherScreen.h"

int main(int argc, char** argv) {
  return LauncherWinMain(argc, argv);
}
