// Fuzz target: the text form of a mesh's animation sound triggers (".sndt"),
// read beside a small tree of meshes. Every record must land on a mesh of
// the tree with a joint of that mesh, its texts within their room.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SoundTrigger.h"
#include "tests/fuzz/SoundTriggerFuzz.h"

namespace {
std::string g_Stem;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VN_HEADLESS", "1", 1);
  plat::debug::SetEchoToStderr(false);
  g_Stem = "/tmp/vn-fuzz-sndt-" + std::to_string(getpid()) + ".";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vnfuzz::LoadTriggersFrom(g_Stem, "sndt", data, size);
  return 0;
}
