#include "render/device/ShaderLinker.h"

#include "platform/debug/Debug.h"

bool LoadLinker() {
  plat::debug::OutputDebugString("Could not find linker dll (nvlinker.dll)\n");
  return false;
}

void UnloadLinker() {}

bool IsLinkerLoaded() {
  return false;
}
