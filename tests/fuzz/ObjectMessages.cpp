// Object messages as a peer could send them, handed to a world with a level,
// then a world tick (which removes what the messages killed). The world holds
// two teams and, on a host, the remote player in the second. The input's
// first byte chooses the world: even, a single-player world reading them as
// local; odd, a host reading them from a remote player's connection. The
// network layer hands over only as many bytes as the size field says, so the
// message's first two bytes are set to its length.

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "rules/VarnholtWorld.h"

namespace {

constexpr uint32_t kPeer = 0x0200007Fu;

// Two teams, so that team messages and team switches find a team to act on.
void EnsureTeams(CGameWorld* world) {
  CSessionManager* session = world->GetSessionManager();
  if (session == nullptr) return;
  while (session->GetTeamCount() < 2) {
    const int before = session->GetTeamCount();
    world->NotifyNewObject(new CTeam(), kInvalidObjectId);
    if (session->GetTeamCount() == before) return;
  }
}

void EnsureRemotePlayer(CGameWorld* world) {
  CSessionManager* session = world->GetSessionManager();
  if (session == nullptr) return;
  for (ObjectId id : session->m_Players) {
    auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
    if (player != nullptr && player->m_ConnectionId == kPeer) return;
  }
  auto* player = new CPlayer();
  player->Init("peer", session->GetTeamId(1), kPeer, 64000);
  world->NotifyNewObject(player, kInvalidObjectId);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CVarnholtWorld* world = [] {
    plat::debug::SetEchoToStderr(false);
    auto* made = new CVarnholtWorld(nullptr, nullptr, nullptr);
    made->LoadLevel("fuzz", nullptr);
    return made;
  }();
  if (size < 1 || size > 0xFFFF) return 0;
  bool host = (data[0] & 1) != 0;
  uint32_t mode = host ? kNetworkHost : kNetworkSinglePlayer;
  if (world->GetNetworkMode() != mode) world->SetNetworkMode(mode);
  EnsureTeams(world);
  if (host) EnsureRemotePlayer(world);
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (bytes.size() < 2) bytes.resize(2, 0);
  uint16_t length = static_cast<uint16_t>(bytes.size());
  std::memcpy(bytes.data(), &length, 2);
  world->HandleMessage(host ? kPeer : 0, reinterpret_cast<const ObjectMessage*>(bytes.data()));
  world->Tick(0.033f);
  if (world->GetSessionManager() == nullptr) world->Reset(kNetworkSinglePlayer);
  if (world->GetLevel() == nullptr) world->LoadLevel("fuzz", nullptr);
  return 0;
}
