#include "launcher/StartHelper.h"

#include <cstdio>
#include <string>

#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/InstallRoots.h"
#include "platform/process/Process.h"

int SwapWinMain(int, const char* const*) {
  // The launcher is in the working folder (the install folder), or beside
  // this helper in an installed copy.
  const plat::fs::InstallLayout layout = plat::fs::FindInstallLayout(plat::fs::GetExecutableFolder());
  const std::string folder = layout.installed ? layout.programs : plat::fs::GetCurrentDirectory();
  const std::string fresh = folder + "/NewVNUpdater";
  const std::string launcher = folder + "/VNUpdater";
  if (std::FILE* file = std::fopen(fresh.c_str(), "rb")) {
    std::fclose(file);
    // One rename replaces the old launcher: there is never a moment without
    // one, and a failed rename leaves both as they were.
    if (!plat::fs::RenameFile(fresh, launcher)) {
      plat::debug::OutputDebugString(("VNStart: could not put " + fresh + " in place\n").c_str());
    }
  }
  // The two words are what the launcher has always been given; it ignores them.
  plat::process::ExecReplace(launcher, {launcher, "_execl", "two"});
  return 0;
}
