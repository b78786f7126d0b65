// A match-making server's replies, cut into the pieces the input chooses, read
// by the match list.

#include <cstdint>
#include <cstring>

#include "net/MatchList.h"
#include "platform/debug/Debug.h"

namespace {

struct Server {
  NetSocket listener;
  uint16_t port;
  Server() {
    plat::debug::SetEchoToStderr(false);
    listener = plat::net::CreateSocket(plat::net::SocketType::Stream);
    plat::net::Bind(listener, plat::net::MakeAddress(plat::net::HostToNetwork32(0x7F000001u), 0));
    plat::net::Listen(listener, 16);
    plat::net::SocketAddress bound;
    plat::net::GetSocketName(listener, &bound);
    port = plat::net::NetworkToHost16(bound.m_Port);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  CMatchList list;
  list.SetGame("fuzzgame", plat::net::HostToNetwork32(0x7F000001u), server.port);
  list.RequestList();
  // Accept runs only once the list awaits a reply; if four steps don't get it there, the input is
  // dropped.
  for (int i = 0; i < 4 && list.GetState() != CMatchList::kAwaitReply; ++i) list.Step();
  if (list.GetState() != CMatchList::kAwaitReply) return 0;
  NetSocket peer = plat::net::Accept(server.listener, nullptr);
  if (peer < 0) return 0;
  size_t at = 0;
  while (at < size) {
    // The length byte gives 1 to 64: 130 % 64 + 1 asks for 3 bytes. The clamp leaves 0 when that
    // byte is the last one, so nothing is sent.
    size_t piece = static_cast<size_t>(data[at] % 64) + 1;
    ++at;
    if (piece > size - at) piece = size - at;
    if (piece > 0) plat::net::Send(peer, data + at, static_cast<int>(piece));
    at += piece;
    for (int steps = 0; steps < 4; ++steps) list.Step();
    if (list.GetState() == CMatchList::kFailed || list.GetState() == CMatchList::kConnect) break;
  }
  plat::net::Close(peer);
  // With the peer closed, a list still receiving gets up to four steps to meet the end of the
  // stream.
  for (int steps = 0; steps < 4 && list.GetState() == CMatchList::kReceive; ++steps) list.Step();
  return 0;
}
