#pragma once
// Loopback helpers of the network tests: free ports of 127.0.0.1, connected
// socket pairs, and a world that records what the network hands it. Every wait
// is bounded, so a broken peer fails a test instead of hanging the suite.

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net/MessageReceiver.h"
#include "net/Sockets.h"
#include "platform/net/Net.h"

namespace nettest {

inline uint32_t Loopback() {
  return htonl(INADDR_LOOPBACK);
}

// A port of 127.0.0.1 that was free a moment ago.
inline uint16_t FreePort(plat::net::SocketType type) {
  NetSocket probe = plat::net::CreateSocket(type);
  plat::net::Bind(probe, plat::net::MakeAddress(Loopback(), 0));
  plat::net::SocketAddress bound;
  plat::net::GetSocketName(probe, &bound);
  plat::net::Close(probe);
  return plat::net::NetworkToHost16(bound.m_Port);
}

// Puts the network on free ports of 127.0.0.1 for the life of the object.
class ScopedLoopbackPorts {
 public:
  ScopedLoopbackPorts() : m_Saved(GetNetPorts()) {
    NetPorts ports;
    ports.m_Tcp = FreePort(plat::net::SocketType::Stream);
    ports.m_Datagram = FreePort(plat::net::SocketType::Datagram);
    ports.m_PeerDatagram = ports.m_Datagram;
    ports.m_Lan = FreePort(plat::net::SocketType::Datagram);
    ports.m_Matchmaker = FreePort(plat::net::SocketType::Stream);
    ports.m_BindAddress = Loopback();
    ports.m_BroadcastAddress = Loopback();
    SetNetPorts(ports);
  }
  ~ScopedLoopbackPorts() { SetNetPorts(m_Saved); }
  const NetPorts& Ports() const { return GetNetPorts(); }

 private:
  NetPorts m_Saved;
};

// Runs step until done answers true or twenty seconds pass (a loaded machine
// may hold a loopback packet back for long); true when done.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Two connected, non-blocking TCP sockets on 127.0.0.1.
struct SocketPair {
  NetSocket m_Near = plat::net::kInvalidSocket;
  NetSocket m_Far = plat::net::kInvalidSocket;
  SocketPair() {
    NetSocket listener = plat::net::CreateSocket(plat::net::SocketType::Stream);
    plat::net::Bind(listener, plat::net::MakeAddress(Loopback(), 0));
    plat::net::Listen(listener, 1);
    plat::net::SocketAddress bound;
    plat::net::GetSocketName(listener, &bound);
    m_Near = plat::net::CreateSocket(plat::net::SocketType::Stream);
    plat::net::Connect(m_Near, bound);
    m_Far = plat::net::Accept(listener, nullptr);
    plat::net::Close(listener);
    plat::net::SetNonBlocking(m_Near);
    plat::net::SetNonBlocking(m_Far);
  }
  ~SocketPair() {
    if (m_Near >= 0) plat::net::Close(m_Near);
    if (m_Far >= 0) plat::net::Close(m_Far);
  }
  SocketPair(const SocketPair&) = delete;
  SocketPair& operator=(const SocketPair&) = delete;
  // Hands the near socket to a connection (which then closes it).
  NetSocket TakeNear() {
    NetSocket taken = m_Near;
    m_Near = plat::net::kInvalidSocket;
    return taken;
  }
  // Everything the far end has received so far.
  std::vector<uint8_t> ReadFar() {
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    for (;;) {
      int got = plat::net::Receive(m_Far, chunk, sizeof(chunk));
      if (got <= 0) break;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    return bytes;
  }
  void WriteFar(const std::vector<uint8_t>& bytes) {
    plat::net::Send(m_Far, bytes.data(), static_cast<int>(bytes.size()));
  }
};

// A message of the size with the target and type given, the rest a pattern.
inline std::vector<uint8_t> MakeMessage(uint16_t size, uint32_t target, uint8_t type) {
  std::vector<uint8_t> bytes(size < 7 ? 7 : size);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
  std::memcpy(&bytes[0], &size, 2);
  std::memcpy(&bytes[2], &target, 4);
  bytes[6] = type;
  return bytes;
}

inline const ObjectMessage* AsMessage(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const ObjectMessage*>(bytes.data());
}

// Records every message (with its connection id) and every link event.
class CRecordingReceiver : public CMessageReceiver {
 public:
  struct Received {
    uint32_t m_Connection;
    std::vector<uint8_t> m_Bytes;
  };
  void HandleMessage(ObjectId sender, const ObjectMessage* message) override {
    const auto* bytes = reinterpret_cast<const uint8_t*>(message);
    m_Messages.push_back({sender, std::vector<uint8_t>(bytes, bytes + message->m_Size)});
  }
  void OnNetworkEvent(const NetworkEvent& event) override { m_Events.push_back(event); }
  std::vector<Received> m_Messages;
  std::vector<NetworkEvent> m_Events;
};

}  // namespace nettest
