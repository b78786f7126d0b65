// Feeds arbitrary bytes to the AI manager as a level's "scripts" file (its
// spawn points: characters, aliases and the conditions that spawn them),
// then lets the world run a few ticks so that the spawn checks see what was
// read. Whatever the text, the file is read within its bytes, the spawn
// states match the points read, and clearing leaves none.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "app/Services.h"
#include "core/files/FileUtils.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "rules/VarnholtWorld.h"
#include "units/AIManager.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

CVarnholtWorld* g_World = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-aiscripts-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  // The spawn point's orientation and path types come with the editors'
  // services, which the program registers before it makes its world;
  // without them the spawn list has no type and nothing is read.
  InstallProgramServices();
  // The world lives for the whole run, as the game's does.
  g_World = new CVarnholtWorld(nullptr, nullptr, nullptr);
  g_World->Tick(0.0f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen("scripts.ini", "wb");
  if (file == nullptr) return 0;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  // The read cache knows a file by its name alone: without this every run
  // would read the first run's bytes.
  DropCachedFile("scripts.ini");

  auto* ai = dynamic_cast<CAIManager*>(g_World->GetAIManager());
  if (ai == nullptr) return 0;
  ai->LoadScriptFile("scripts.ini");
  Check(ai->GetSpawnStates().size() == ai->GetNumSpawnPoints());
  for (int tick = 0; tick < 4; ++tick) g_World->Tick(0.1f);
  ai->ClearScripts();
  Check(ai->GetNumSpawnPoints() == 0 && ai->GetSpawnStates().empty());
  g_World->Tick(0.0f);
  return 0;
}
