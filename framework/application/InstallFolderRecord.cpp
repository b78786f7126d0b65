/*
 * Creates the registry key, writes the folder as a string value and closes the key even when the
 * write fails.
 */
#include "framework/application/InstallFolderRecord.h"

#include "platform/registry/Registry.h"

bool RecordInstallDirectory(const std::string& folder) {
  plat::registry::Key key;
  if (!plat::registry::CreateKey("Software\\QuorlwickGames\\Varnholt\\", &key)) return false;
  bool written = plat::registry::SetString(key, "InstallDirectory", folder);
  plat::registry::CloseKey(&key);
  return written;
}
