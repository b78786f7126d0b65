// Datagrams from anyone: the shared datagram socket's check of each message,
// and a client listening for LAN announcements. The network stays on
// 127.0.0.1 ports of its own.

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "net/NetClient.h"
#include "net/Sockets.h"
#include "platform/debug/Debug.h"

namespace {

// Binding to port 0 makes the system choose a port. The probe is closed before returning so that
// the caller's own socket can bind that number, given in host byte order.
uint16_t FreePort() {
  NetSocket probe = plat::net::CreateSocket(plat::net::SocketType::Datagram);
  plat::net::Bind(probe, plat::net::MakeAddress(plat::net::HostToNetwork32(0x7F000001u), 0));
  plat::net::SocketAddress bound;
  plat::net::GetSocketName(probe, &bound);
  plat::net::Close(probe);
  return plat::net::NetworkToHost16(bound.m_Port);
}

// Built once and kept for all inputs, so the client and the sockets carry their state from one
// input to the next. The two ports are chosen at run time, and the fuzz function gets them back
// through GetNetPorts.
struct Setup {
  std::unique_ptr<CNetClient> client;
  NetSocket sender;
  Setup() {
    plat::debug::SetEchoToStderr(false);
    NetPorts ports;
    ports.m_BindAddress = plat::net::HostToNetwork32(0x7F000001u);
    ports.m_BroadcastAddress = ports.m_BindAddress;
    ports.m_Datagram = FreePort();
    ports.m_PeerDatagram = ports.m_Datagram;
    ports.m_Lan = FreePort();
    SetNetPorts(ports);
    CreateDatagramSocket(ports.m_Datagram);
    client = std::make_unique<CNetClient>();
    client->SetDiscovery(true);
    client->Tick(0);
    sender = plat::net::CreateSocket(plat::net::SocketType::Datagram);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size > 1400) return 0;
  const NetPorts& ports = GetNetPorts();
  // The same bytes go to both ports, so one input exercises the datagram check and the LAN
  // listener.
  plat::net::SendTo(setup.sender, data, static_cast<int>(size),
                    plat::net::MakeAddress(ports.m_BindAddress, ports.m_Datagram));
  plat::net::SendTo(setup.sender, data, static_cast<int>(size),
                    plat::net::MakeAddress(ports.m_BindAddress, ports.m_Lan));
  uint32_t source = 0;
  // Reading until null empties the queue; a message left over would be compared with the next
  // input's size and could abort there.
  while (const ObjectMessage* message = ReceiveDatagram(&source)) {
    if (message->m_Size != size || size < sizeof(ObjectMessage)) std::abort();
  }
  setup.client->Tick(0);
  // The client outlives the input, so sizes are held to fixed limits, 72 up to kMaxAnnouncement
  // inclusive, not to this input's size.
  for (const auto& game : setup.client->GetDiscoveredGames()) {
    if (game.second.size() < 72 || game.second.size() > CNetClient::kMaxAnnouncement) std::abort();
  }
  return 0;
}
