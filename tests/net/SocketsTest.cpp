// The socket layer: error texts, the poll's modes and the shared datagram
// socket with its checks of every datagram.

#include <gtest/gtest.h>

#include <string>

#include "NetTestSupport.h"
#include "net/Sockets.h"

namespace {

TEST(WinsockErrorText, KnownCodesHaveTheirTextAndOthersAreUnknown) {
  EXPECT_STREQ(WinsockErrorText(10035),
               "The socket is marked as nonblocking and the receive operation would block. ");
  EXPECT_STREQ(WinsockErrorText(10037), "A nonblocking connect call is in progress on the specified socket.");
  EXPECT_EQ(std::string(WinsockErrorText(10048)).rfind(" A process on the machine", 0), 0u);
  EXPECT_NE(std::string(WinsockErrorText(10054)).find("\"hard\" or \"abortive\" close"), std::string::npos);
  EXPECT_STREQ(WinsockErrorText(10046), "Unknown Error");
  EXPECT_STREQ(WinsockErrorText(0), "Unknown Error");
}

TEST(SocketErrors, HostErrorsMapToTheNumbersTheGamePrints) {
  nettest::SocketPair pair;
  uint8_t byte = 0;
  // Nothing has been sent and the pair is non-blocking, so the receive fails at once instead of
  // waiting.
  EXPECT_EQ(plat::net::Receive(pair.m_Near, &byte, 1), -1);
  EXPECT_EQ(GetLastSocketError(), 10035);
  EXPECT_FALSE(IsNotWouldBlock(GetLastSocketError()));
  // A peer that went away: a send answers reset (and raises no signal).
  plat::net::Close(pair.m_Far);
  // Marks the far end as closed, so the pair's destructor does not close the same descriptor a
  // second time.
  pair.m_Far = plat::net::kInvalidSocket;
  std::vector<uint8_t> data(1 << 16, 1);
  int result = 0;
  // The first sends may still succeed, since the reset comes back only after data has reached the
  // closed end. The loop runs on to the first failure, at most 50 sends of 64 KiB.
  for (int i = 0; i < 50 && result >= 0; ++i) {
    result = plat::net::Send(pair.m_Near, data.data(), static_cast<int>(data.size()));
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(GetLastSocketError(), 10054);
}

TEST(SelectSocket, AModeOutsideTheThreeAnswersZero) {
  nettest::SocketPair pair;
  // A freshly connected pair has room to send but nothing to read, so mode 1 answers 1 and mode 0
  // answers 0.
  EXPECT_EQ(SelectSocket(1, pair.m_Near), 1);
  EXPECT_EQ(SelectSocket(0, pair.m_Near), 0);
  EXPECT_EQ(SelectSocket(3, pair.m_Near), 0);
  EXPECT_EQ(SelectSocket(3, -1), 0) << "no poll at all, so no error";
}

class DatagramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateDatagramSocket(m_Ports.Ports().m_Datagram);
    m_Sender = plat::net::CreateSocket(plat::net::SocketType::Datagram);
  }
  void TearDown() override {
    plat::net::Close(m_Sender);
    CloseDatagramSocket();
  }
  void SendRaw(const std::vector<uint8_t>& bytes) {
    plat::net::SendTo(m_Sender, bytes.data(), static_cast<int>(bytes.size()),
                      plat::net::MakeAddress(nettest::Loopback(), m_Ports.Ports().m_Datagram));
  }
  // Being a member, it sets the ports before SetUp binds one and puts the old ones back only after
  // TearDown has closed the sockets.
  nettest::ScopedLoopbackPorts m_Ports;
  NetSocket m_Sender = plat::net::kInvalidSocket;
};

TEST_F(DatagramTest, OneSocketPerProcessWhateverThePortOfLaterRequests) {
  NetSocket first = GetDatagramSocket();
  ASSERT_GT(first, 0);
  CreateDatagramSocket(static_cast<uint16_t>(m_Ports.Ports().m_Datagram + 1));
  EXPECT_EQ(GetDatagramSocket(), first);
}

TEST_F(DatagramTest, OnlyDatagramsCarryingOneWholeMessageAreTaken) {
  ResetDatagramBytesReceived();
  std::vector<uint8_t> shortWord = nettest::MakeMessage(6, 1, 3);
  // MakeMessage never makes fewer than 7 bytes. Cut to 6, the size word and the datagram's length
  // agree, but the type byte at offset 6 is missing.
  shortWord.resize(6);
  std::vector<uint8_t> longWord = nettest::MakeMessage(20, 2, 3);
  uint16_t hundred = 100;
  // The size word now claims 100 bytes while 20 are sent.
  std::memcpy(longWord.data(), &hundred, 2);
  std::vector<uint8_t> good = nettest::MakeMessage(20, 3, 3);
  SendRaw(shortWord);
  SendRaw(longWord);
  SendRaw(good);
  uint32_t source = 0;
  const ObjectMessage* message = nullptr;
  // The receiving happens in the done callback, so the step is empty and the wait ends at the
  // first message accepted.
  nettest::PumpUntil([] {}, [&] { return (message = ReceiveDatagram(&source)) != nullptr; });
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(uint32_t(message->m_Target), 3u) << "the two malformed ones were dropped";
  EXPECT_EQ(source, nettest::Loopback());
  // Only the accepted datagram counts: 20, not 6 + 20 + 20 = 46.
  EXPECT_EQ(GetDatagramBytesReceived(), 20u);
  EXPECT_EQ(ReceiveDatagram(&source), nullptr);
}

}  // namespace
