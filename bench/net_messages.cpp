// Framed messages a second through one connection over loopback TCP, at the
// smallest, a typical and the largest size; and one host tick of the session
// with 32 remote players being fed state updates. Both count allocations
// (per message and per tick) beside the time.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CountingAllocator.h"
#include "core/settings/Settings.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "net/Connection.h"
#include "platform/debug/Debug.h"

namespace {

struct Pair {
  CConnection writer;
  CConnection reader;
  Pair() {
    NetSocket listener = plat::net::CreateSocket(plat::net::SocketType::Stream);
    plat::net::Bind(listener, plat::net::MakeAddress(htonl(INADDR_LOOPBACK), 0));
    plat::net::Listen(listener, 1);
    plat::net::SocketAddress bound;
    plat::net::GetSocketName(listener, &bound);
    NetSocket near = plat::net::CreateSocket(plat::net::SocketType::Stream);
    plat::net::Connect(near, bound);
    NetSocket far = plat::net::Accept(listener, nullptr);
    plat::net::Close(listener);
    plat::net::SetNonBlocking(near);
    plat::net::SetNonBlocking(far);
    writer.Init(htonl(INADDR_LOOPBACK), near, 47625);
    reader.Init(htonl(INADDR_LOOPBACK), far, 47625);
  }
  ~Pair() {
    writer.Close();
    reader.Close();
  }
};

void BM_FramedMessages(benchmark::State& state) {
  plat::debug::SetEchoToStderr(false);
  Pair pair;
  const uint16_t size = static_cast<uint16_t>(state.range(0));
  std::vector<uint8_t> bytes(size, 0x5A);
  std::memcpy(bytes.data(), &size, 2);
  const auto* message = reinterpret_cast<const ObjectMessage*>(bytes.data());
  uint64_t received = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    uint64_t before = g_Allocations.load();
    // Sent non-critical: a full socket drops it, so the loop never queues.
    pair.writer.Send(message, true, false);
    while (pair.reader.ReceiveTcpMessage() != nullptr) ++received;
    allocations += g_Allocations.load() - before;
  }
  while (pair.reader.ReceiveTcpMessage() != nullptr) ++received;
  state.SetItemsProcessed(static_cast<int64_t>(received));
  state.counters["received"] = static_cast<double>(received);
  state.counters["allocs/msg"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FramedMessages)->Arg(7)->Arg(64)->Arg(2048);

void BM_HostTick32Players(benchmark::State& state) {
  plat::debug::SetEchoToStderr(false);
  CSettings settings;
  settings.GetAudio().m_NetworkRate = 100000;
  SetSettings(&settings);
  auto world = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, false);
  world->SetNetworkMode(kNetworkHost);
  CSessionManager* session = world->GetSessionManager();
  for (uint32_t i = 0; i < 32; ++i) {
    auto* player = new CPlayer();
    player->Init("remote", 0, htonl(0x7F000002u + i), 64000);
    player->m_Ready = 1;
    world->NotifyNewObject(player, kInvalidObjectId);
  }
  session->StartSession();
  // Every player replicates its state periodically, so each feed has work.
  for (ObjectId id : session->m_Players) world->FindObject(id)->AddFlags(ObjectFlags::Flag8);
  world->Tick(0.1f);
  uint64_t allocations = 0;
  for (auto _ : state) {
    uint64_t before = g_Allocations.load();
    world->Tick(0.1f);
    allocations += g_Allocations.load() - before;
  }
  state.counters["allocs/tick"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  world.reset();
  SetSettings(nullptr);
}
BENCHMARK(BM_HostTick32Players);

}  // namespace
