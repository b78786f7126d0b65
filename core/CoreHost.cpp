/*
 * Keeps one process-wide host, overwritten whole on install and read by reference.
 */
#include "core/CoreHost.h"

#include "core/InstalledHost.h"

namespace {

CoreHost& Host() { return InstalledHost<CoreHost>(); }

}  // namespace

void InstallCoreHost(const CoreHost& host) { Host() = host; }

const CoreHost& GetCoreHost() { return Host(); }
