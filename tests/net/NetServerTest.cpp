// The server and client over 127.0.0.1: links, messages both ways, lost links,
// a second link from one address, and the LAN announcements.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NetTestSupport.h"
#include "TestSupport.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

using nettest::AsMessage;
using nettest::CRecordingReceiver;
using nettest::Loopback;
using nettest::MakeMessage;
using nettest::PumpUntil;

// Server and client run in one process on the same loopback ports and are moved on by hand through
// Tick. Messages and events from the server arrive in m_Host, those of the client in m_Joiner;
// TearDown destroys both ends while these receivers still exist.
class ServerClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Server = std::make_unique<CNetServer>();
    m_Server->SetWorld(&m_Host);
    m_Server->Start("game", nullptr, 0);
    m_Client = std::make_unique<CNetClient>();
    m_Client->SetWorld(&m_Joiner);
  }
  void TearDown() override {
    m_Client.reset();
    m_Server.reset();
  }
  void Tick() {
    m_Server->Tick(10);
    m_Client->Tick(10);
  }
  vntest::LogCapture m_Log;
  nettest::ScopedLoopbackPorts m_Ports;
  CRecordingReceiver m_Host;
  CRecordingReceiver m_Joiner;
  std::unique_ptr<CNetServer> m_Server;
  std::unique_ptr<CNetClient> m_Client;
};

TEST_F(ServerClientTest, AClientJoinsExchangesMessagesAndItsLeavingIsReported) {
  ASSERT_NE(m_Client->Connect(Loopback()), -1);
  ASSERT_TRUE(PumpUntil([&] { Tick(); },
                        [&] { return m_Client->IsConnected() && m_Server->GetConnectionCount() == 1; }));
  EXPECT_TRUE(m_Log.Contains("Connected to by 127.0.0.1\n"));

  std::vector<uint8_t> up = MakeMessage(30, 1, 14);
  m_Client->Send(AsMessage(up), true, true);
  ASSERT_TRUE(PumpUntil([&] { Tick(); }, [&] { return !m_Host.m_Messages.empty(); }));
  EXPECT_EQ(m_Host.m_Messages[0].m_Connection, Loopback()) << "the peer's address is its connection id";
  EXPECT_EQ(m_Host.m_Messages[0].m_Bytes, up);

  std::vector<uint8_t> down = MakeMessage(40, 5, 3);
  m_Server->Send(kTargetAllPeers, AsMessage(down), true, true);
  ASSERT_TRUE(PumpUntil([&] { Tick(); }, [&] { return !m_Joiner.m_Messages.empty(); }));
  EXPECT_EQ(m_Joiner.m_Messages[0].m_Connection, 0u) << "everything from the host comes as connection 0";
  EXPECT_EQ(m_Joiner.m_Messages[0].m_Bytes, down);

  // A connection id that is not in the table sends nothing.
  m_Server->Send(12345, AsMessage(down), true, true);
  // The server is not told through any call here; it finds the closed link in its own ticks, drops
  // it from the table and reports event code 0 with the peer's address as the player.
  m_Client->Close();
  ASSERT_TRUE(PumpUntil([&] { Tick(); }, [&] { return !m_Host.m_Events.empty(); }));
  EXPECT_EQ(m_Host.m_Events[0].m_Code, 0u);
  EXPECT_EQ(m_Host.m_Events[0].m_PlayerId, Loopback());
  EXPECT_EQ(m_Server->GetConnectionCount(), 0u);
  // Still only the broadcast: the message for id 12345 has not reached the one client there was.
  EXPECT_EQ(m_Joiner.m_Messages.size(), 1u);
}

// A connected client hands on the datagrams of its host alone: one from
// another address (127.0.0.2, a loopback address of its own) is dropped.
TEST_F(ServerClientTest, AClientTakesDatagramsFromItsHostOnly) {
  ASSERT_NE(m_Client->Connect(Loopback()), -1);
  ASSERT_TRUE(PumpUntil([&] { Tick(); },
                        [&] { return m_Client->IsConnected() && m_Server->GetConnectionCount() == 1; }));
  const plat::net::SocketAddress to = plat::net::MakeAddress(Loopback(), m_Ports.Ports().m_Datagram);
  auto sendFrom = [&](uint32_t address, const std::vector<uint8_t>& bytes) {
    NetSocket sender = plat::net::CreateSocket(plat::net::SocketType::Datagram);
    // The bound address is the source the client sees and filters by; port 0 leaves the port to
    // the system.
    ASSERT_EQ(plat::net::Bind(sender, plat::net::MakeAddress(address, 0)), 0);
    plat::net::SendTo(sender, bytes.data(), static_cast<int>(bytes.size()), to);
    plat::net::Close(sender);
  };
  const std::vector<uint8_t> stranger = MakeMessage(20, 7, 3);
  const std::vector<uint8_t> host = MakeMessage(24, 8, 3);
  sendFrom(htonl(INADDR_LOOPBACK + 1), stranger);
  sendFrom(Loopback(), host);
  // Only the client reads the shared datagram socket now.
  ASSERT_TRUE(PumpUntil([&] { m_Client->Tick(10); }, [&] { return !m_Joiner.m_Messages.empty(); }));
  // The extra ticks leave time for a wrongly accepted datagram to turn up, so that the count of
  // one means something.
  for (int i = 0; i < 20; ++i) m_Client->Tick(10);
  ASSERT_EQ(m_Joiner.m_Messages.size(), 1u);
  EXPECT_EQ(m_Joiner.m_Messages[0].m_Connection, 0u);
  EXPECT_EQ(m_Joiner.m_Messages[0].m_Bytes, host);
}

TEST_F(ServerClientTest, ASecondLinkFromOneAddressReplacesTheFirstAndIsReportedGone) {
  ASSERT_NE(m_Client->Connect(Loopback()), -1);
  ASSERT_TRUE(PumpUntil([&] { Tick(); }, [&] { return m_Server->GetConnectionCount() == 1; }));
  NetSocket second = plat::net::CreateSocket(plat::net::SocketType::Stream);
  // A bare socket is enough for a second link: the server knows a peer by its address, and this
  // one also comes from 127.0.0.1.
  plat::net::Connect(second, plat::net::MakeAddress(Loopback(), m_Ports.Ports().m_Tcp));
  ASSERT_TRUE(PumpUntil([&] { m_Server->Tick(10); }, [&] { return !m_Host.m_Events.empty(); }));
  EXPECT_EQ(m_Host.m_Events.size(), 1u);
  EXPECT_EQ(m_Host.m_Events[0].m_PlayerId, Loopback());
  EXPECT_EQ(m_Server->GetConnectionCount(), 0u);
  plat::net::Close(second);
}

TEST_F(ServerClientTest, AnnouncementsCarryTheNameInItsFieldAndReachTheListener) {
  // Seventy letters overrun the name field of 64 bytes, offsets 8 to 71, so 63 are kept and byte
  // 71 is the terminator. The extra data follows at 72, which makes 72 + 3 = 75 bytes.
  std::string longName(70, 'n');
  m_Server->Start(longName.c_str(), "xyz", 3);
  const std::vector<uint8_t>& record = m_Server->GetAnnouncement();
  ASSERT_EQ(record.size(), 75u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[8])), std::string(63, 'n'));
  EXPECT_EQ(record[71], 0);
  EXPECT_EQ(record[6], 100);
  EXPECT_EQ(record[72], 'x');

  m_Client->SetDiscovery(true);
  m_Client->Tick(0);  // opens the listener
  m_Server->SetAdvertising(true);
  m_Server->Tick(1001);
  m_Client->Tick(0);
  EXPECT_TRUE(m_Client->GetDiscoveredGames().empty()) << "the first interval only makes the socket";
  ASSERT_TRUE(PumpUntil(
      [&] {
        m_Server->Tick(1001);
        m_Client->Tick(0);
      },
      [&] { return m_Client->GetDiscoveredGames().count(Loopback()) == 1; }));

  // From a sender of its own: too short, too long, then a wrong marker.
  NetSocket sender = plat::net::CreateSocket(plat::net::SocketType::Datagram);
  plat::net::SocketAddress lan = plat::net::MakeAddress(Loopback(), m_Ports.Ports().m_Lan);
  // The server must fall silent first: a fresh announcement would enter the game again, as it
  // comes from the same address as the datagrams below.
  m_Server->SetAdvertising(false);
  auto send = [&](std::vector<uint8_t> bytes) {
    plat::net::SendTo(sender, bytes.data(), static_cast<int>(bytes.size()), lan);
  };
  std::vector<uint8_t> wrongMarker = record;
  wrongMarker.resize(72);
  // Flipping every bit makes the marker byte differ whatever it was. The 72 bytes kept are the
  // shortest length that passes the size check, one more than the datagram sent first.
  wrongMarker[2] ^= 0xFF;
  send(std::vector<uint8_t>(record.begin(), record.begin() + 71));
  send(std::vector<uint8_t>(1200, 0));
  send(wrongMarker);
  for (int i = 0; i < 2; ++i) PumpUntil([&] { m_Client->Tick(0); }, [] { return true; });
  EXPECT_EQ(m_Client->GetDiscoveredGames().count(Loopback()), 1u) << "71 bytes, then a datagram too long";
  // A wrong marker from a listed address removes its entry. Its going thus proves that the last
  // datagram was read, after the two that left the entry alone.
  ASSERT_TRUE(PumpUntil([&] { m_Client->Tick(0); },
                        [&] { return m_Client->GetDiscoveredGames().count(Loopback()) == 0; }))
      << "the long datagram must not block the one after it";
  plat::net::Close(sender);
}

}  // namespace
