// The connection's framing of the TCP stream, its queue of critical messages,
// the hold flag and its statistics, over real sockets of 127.0.0.1.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "NetTestSupport.h"
#include "TestSupport.h"
#include "net/Connection.h"

using nettest::AsMessage;
using nettest::MakeMessage;
using nettest::SocketPair;

namespace {

// The fixture puts m_Connection on the near end of a socket pair and leaves the far end as a bare
// socket, so a test can cut the stream at chosen bytes or read exactly what was sent. TearDown
// closes the connection before the pair goes.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { m_Connection.Init(nettest::Loopback(), m_Pair.TakeNear(), 47625); }
  void TearDown() override { m_Connection.Close(); }

  SocketPair m_Pair;
  CConnection m_Connection;
};

// Fills the connection's send buffer and the peer's receive buffer until the
// socket takes nothing more. The kernel moves queued bytes to the peer's side
// after a send returns, which frees room again, so the filling repeats, down
// to single bytes, until a whole pass finds the socket full from its start.
void FillStream(NetSocket socket) {
  std::vector<uint8_t> filler(4096, 0);
  for (int pass = 0; pass < 1000; ++pass) {
    // One pass tries 4096, 256 and then single bytes, each until a send fails. Only a pass in
    // which the first send of all three sizes fails leaves tookAny false and ends the filling.
    bool tookAny = false;
    for (int size : {4096, 256, 1}) {
      for (int i = 0; i < 100000; ++i) {
        if (plat::net::Send(socket, filler.data(), size) < 0) break;
        tookAny = true;
      }
    }
    if (!tookAny) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(ConnectionTest, AMessageInPiecesOfOneThreeAndTheRestComesWholeOnTheThirdCall) {
  std::vector<uint8_t> message = MakeMessage(20, 5, 3);
  // The first cut falls inside the two-byte size word, the second after four bytes, where the size
  // 20 is known but sixteen bytes of the message are missing. Neither cut may yield a message or
  // lose bytes already read.
  m_Pair.WriteFar({message.begin(), message.begin() + 1});
  EXPECT_EQ(m_Connection.ReceiveTcpMessage(), nullptr);
  m_Pair.WriteFar({message.begin() + 1, message.begin() + 4});
  EXPECT_EQ(m_Connection.ReceiveTcpMessage(), nullptr);
  m_Pair.WriteFar({message.begin() + 4, message.end()});
  const ObjectMessage* whole = m_Connection.ReceiveTcpMessage();
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(whole),
                                 reinterpret_cast<const uint8_t*>(whole) + 20),
            message);
  EXPECT_EQ(m_Connection.ReceiveTcpMessage(), nullptr) << "returned once";
  EXPECT_EQ(m_Connection.GetTcpBytesReceived(), 20u);
  EXPECT_EQ(m_Connection.GetStatus(), CConnection::kOpen);
}

TEST_F(ConnectionTest, SizeWordsNoMessageCanHaveFailTheConnection) {
  struct Case {
    uint16_t size;
    uint32_t status;
  };
  // The accepted sizes run from 7 to 2048, both included; 6 and 2049 lie just outside. Each case
  // has its own pair and connection, since a failed connection could not serve the next one.
  for (Case c : {Case{6, CConnection::kFailed}, Case{2049, CConnection::kFailed}, Case{7, CConnection::kOpen},
                 Case{2048, CConnection::kOpen}}) {
    SocketPair pair;
    CConnection connection;
    connection.Init(nettest::Loopback(), pair.TakeNear(), 47625);
    std::vector<uint8_t> bytes = MakeMessage(c.size, 1, 3);
    std::memcpy(bytes.data(), &c.size, 2);
    pair.WriteFar(bytes);
    // Either outcome ends the wait, a changed status or counted bytes, so a wrong verdict shows up
    // in the check below together with its size word.
    nettest::PumpUntil(
        [&] { connection.ReceiveTcpMessage(); },
        [&] { return connection.GetStatus() != CConnection::kOpen || connection.GetTcpBytesReceived() > 0; });
    EXPECT_EQ(connection.GetStatus(), c.status) << "size word " << c.size;
    connection.Close();
  }
}

TEST_F(ConnectionTest, APeerThatClosesItsEndFailsTheConnection) {
  vntest::LogCapture log;
  plat::net::Close(m_Pair.m_Far);
  m_Pair.m_Far = plat::net::kInvalidSocket;
  nettest::PumpUntil([&] { m_Connection.ReceiveTcpMessage(); },
                     [&] { return m_Connection.GetStatus() != CConnection::kOpen; });
  // An orderly close by the peer ends in kFailed as well, although the log line calls it normal;
  // kClosed is the status that Close() itself leaves.
  EXPECT_EQ(m_Connection.GetStatus(), CConnection::kFailed);
  EXPECT_TRUE(log.Contains("Connection closed normally\n"));
}

TEST_F(ConnectionTest, UnderHoldOnlyAReliableCriticalMessageGoes) {
  m_Connection.SetHold(true);
  // The three sizes differ, so the byte counts below tell which message went. Send takes the
  // reliable flag first and the critical flag second.
  std::vector<uint8_t> unreliable = MakeMessage(9, 1, 1);
  std::vector<uint8_t> nonCritical = MakeMessage(10, 2, 2);
  std::vector<uint8_t> critical = MakeMessage(11, 3, 3);
  m_Connection.Send(AsMessage(unreliable), false, true);
  m_Connection.Send(AsMessage(nonCritical), true, false);
  m_Connection.Send(AsMessage(critical), true, true);
  std::vector<uint8_t> received;
  nettest::PumpUntil(
      [&] {
        std::vector<uint8_t> more = m_Pair.ReadFar();
        received.insert(received.end(), more.begin(), more.end());
      },
      [&] { return received.size() >= critical.size(); });
  // The critical message was sent last and TCP keeps order, so the bytes of a non-critical one let
  // through before it would stand at the front here.
  EXPECT_EQ(received, critical);
  EXPECT_EQ(m_Connection.GetUdpBytesSent(), 0u);
  EXPECT_EQ(m_Connection.GetTcpBytesSent(), 11u);
}

TEST_F(ConnectionTest, QueuedCriticalMessagesLeaveOldestFirstOnceTheSocketTakesThem) {
  // The socket must be full before the first Send, or the messages would go straight out and never
  // reach the queue.
  FillStream(m_Connection.GetSocket());
  vntest::LogCapture log;
  std::vector<uint8_t> first = MakeMessage(30, 11, 3);
  std::vector<uint8_t> second = MakeMessage(40, 12, 3);
  m_Connection.Send(AsMessage(first), true, true);
  m_Connection.Send(AsMessage(second), true, true);
  ASSERT_EQ(m_Connection.GetQueueLength(), 2u);
  EXPECT_TRUE(log.Contains("Adding Blocking Critical Message to queue. MsgSize=30, QueueSize=1"));
  EXPECT_TRUE(log.Contains("Adding Blocking Critical Message to queue. MsgSize=40, QueueSize=2"));

  // While the queue waits, nothing else that is not critical and reliable goes.
  std::vector<uint8_t> other = MakeMessage(12, 13, 3);
  m_Connection.Send(AsMessage(other), true, false);
  m_Connection.Send(AsMessage(other), false, false);
  EXPECT_EQ(m_Connection.GetQueueLength(), 2u);
  EXPECT_NE(log.Text().find("CConnection: Non-Critical Message Dropped!\n"), std::string::npos);

  std::vector<uint8_t> received;
  nettest::PumpUntil(
      [&] {
        std::vector<uint8_t> more = m_Pair.ReadFar();
        received.insert(received.end(), more.begin(), more.end());
        // Reading the far end frees room in the socket, and Service() then sends from the queue.
        m_Connection.Service();
      },
      [&] {
        // The size is tested before end() - 40 is formed, since that iterator needs at least 40
        // bytes received. The last 40 bytes must be the second message, as an empty queue alone
        // does not mean that all has arrived.
        return m_Connection.GetQueueLength() == 0 && received.size() >= 70 &&
               std::equal(second.begin(), second.end(), received.end() - 40);
      });
  ASSERT_GE(received.size(), 70u);
  // The filler's zeros come ahead of the messages in the stream, so only the last 30 + 40 = 70
  // bytes are compared.
  std::vector<uint8_t> tail(received.end() - 70, received.end());
  std::vector<uint8_t> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(tail, expected) << "oldest first, nothing between them";
  size_t one = log.Text().find("Blocked Critical Message Sent! MsgSize: 30, QueueSize: 1");
  size_t zero = log.Text().find("Blocked Critical Message Sent! MsgSize: 40, QueueSize: 0");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(zero, std::string::npos);
  EXPECT_LT(one, zero);
}

TEST_F(ConnectionTest, AStreamOfLargeMessagesThroughAFullSocketKeepsItsFraming) {
  // The socket takes every message only in part; the rest must go before the
  // next message.
  vntest::LogCapture quiet;
  // With 1000 bytes to a send, a message of 2048 needs at least three sends, of 1000, 1000 and 48
  // bytes. The limit is not tied to m_Connection, so it is set back to 0 once the loop ends.
  plat::net::SetSendLimitForTesting(1000);
  SocketPair& pair = m_Pair;
  CConnection reader;
  reader.Init(nettest::Loopback(), pair.m_Far, 47625);
  pair.m_Far = plat::net::kInvalidSocket;
  constexpr int kCount = 300;
  int next = 0;
  int got = 0;
  bool inOrder = true;
  nettest::PumpUntil(
      [&] {
        for (int i = 0; i < 8 && next < kCount; ++i, ++next) {
          // The target carries the message's number, so the reader can tell a lost, repeated or
          // shifted message by comparing it with got.
          std::vector<uint8_t> message = MakeMessage(2048, static_cast<uint32_t>(next), 3);
          m_Connection.Send(AsMessage(message), true, true);
        }
        m_Connection.Service();
        while (const ObjectMessage* message = reader.ReceiveTcpMessage()) {
          if (message->m_Target != static_cast<uint32_t>(got) || message->m_Size != 2048) inOrder = false;
          ++got;
        }
      },
      [&] { return got == kCount || reader.GetStatus() != CConnection::kOpen; });
  plat::net::SetSendLimitForTesting(0);
  EXPECT_EQ(got, kCount);
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(reader.GetStatus(), CConnection::kOpen);
  reader.Close();
}

TEST(ConnectionClose, ASocketlessConnectionWritesNoStatisticsAndEndsClosed) {
  CConnection connection;
  vntest::LogCapture log;
  connection.Close();
  EXPECT_EQ(connection.GetStatus(), CConnection::kClosed);
  EXPECT_FALSE(log.Contains("Connection "));
}

TEST(ConnectionInit, ResetsTheProcessWideDatagramCounter) {
  nettest::ScopedLoopbackPorts ports;
  CreateDatagramSocket(ports.Ports().m_Datagram);
  NetSocket sender = plat::net::CreateSocket(plat::net::SocketType::Datagram);
  std::vector<uint8_t> message = MakeMessage(9, 1, 3);
  plat::net::SendTo(sender, message.data(), 9,
                    plat::net::MakeAddress(nettest::Loopback(), ports.Ports().m_Datagram));
  uint32_t source = 0;
  nettest::PumpUntil([] {}, [&] { return ReceiveDatagram(&source) != nullptr; });
  ASSERT_EQ(GetDatagramBytesReceived(), 9u);
  SocketPair pair;
  CConnection connection;
  // The counter is read through a free function and belongs to no connection: the Init of one that
  // never saw the datagram still takes it from 9 to 0.
  connection.Init(nettest::Loopback(), pair.TakeNear(), 47625);
  EXPECT_EQ(GetDatagramBytesReceived(), 0u);
  connection.Close();
  plat::net::Close(sender);
  CloseDatagramSocket();
}

}  // namespace
