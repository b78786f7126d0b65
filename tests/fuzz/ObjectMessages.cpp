// Object messages as a peer could send them, handed to a single-player world
// with a level, then a world tick (which removes what the messages killed).
// The network layer hands over only as many bytes as the size field says, so
// the input's first two bytes are set to its length.

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/world/GameWorld.h"
#include "rules/VarnholtWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CVarnholtWorld* world = [] {
    auto* made = new CVarnholtWorld(nullptr, nullptr, nullptr);
    made->LoadLevel("fuzz", nullptr);
    return made;
  }();
  if (size > 0xFFFF) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  if (bytes.size() < 2) bytes.resize(2, 0);
  uint16_t length = static_cast<uint16_t>(bytes.size());
  std::memcpy(bytes.data(), &length, 2);
  world->HandleMessage(0, reinterpret_cast<const ObjectMessage*>(bytes.data()));
  world->Tick(0.033f);
  if (world->GetSessionManager() == nullptr) world->Reset(kNetworkSinglePlayer);
  if (world->GetLevel() == nullptr) world->LoadLevel("fuzz", nullptr);
  return 0;
}
