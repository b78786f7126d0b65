// The match-maker exchange against a fake server on 127.0.0.1: replies that
// arrive in parts, the upload that follows a registration, the challenge, the
// five-second cycle and records a hostile server could send.

#include <gtest/gtest.h>

#include <cstring>

#include "NetTestSupport.h"
#include "net/MatchList.h"
#include "net/MatchmakerInterface.h"

namespace {

using nettest::Loopback;

// A listening socket that takes one exchange at a time.
class FakeServer {
 public:
  FakeServer() {
    m_Listener = plat::net::CreateSocket(plat::net::SocketType::Stream);
    // Port 0 lets the system pick a free port, which is then read back from the bound socket. The
    // sockets are non-blocking so that Poll returns at once when nobody has connected or sent.
    plat::net::Bind(m_Listener, plat::net::MakeAddress(Loopback(), 0));
    plat::net::Listen(m_Listener, 4);
    plat::net::SetNonBlocking(m_Listener);
    plat::net::SocketAddress bound;
    plat::net::GetSocketName(m_Listener, &bound);
    m_Port = plat::net::NetworkToHost16(bound.m_Port);
  }
  ~FakeServer() {
    CloseClient();
    if (m_Listener >= 0) plat::net::Close(m_Listener);
  }
  void StopListening() {
    plat::net::Close(m_Listener);
    m_Listener = plat::net::kInvalidSocket;
  }
  // Accepts and reads what has come; true once a whole command is in.
  bool Poll() {
    if (m_Client < 0) {
      m_Client = plat::net::Accept(m_Listener, nullptr);
      if (m_Client < 0) return false;
      plat::net::SetNonBlocking(m_Client);
      m_Command.clear();
    }
    uint8_t chunk[4096];
    // One call reads at most one chunk, so a command may take several polls; m_Command keeps what
    // came before. Its first four bytes hold the length of the whole command, those four included.
    int got = plat::net::Receive(m_Client, chunk, sizeof(chunk));
    if (got > 0) m_Command.insert(m_Command.end(), chunk, chunk + got);
    if (m_Command.size() < 4) return false;
    uint32_t length = 0;
    std::memcpy(&length, m_Command.data(), 4);
    return m_Command.size() >= length;
  }
  // The command's code is the 32-bit word at offset 12, so fewer than 16 bytes give 0. The tests
  // expect 1 for a list request, 2 for a registration, 4 for a refresh, 6 for an upload and 7 for
  // the answer to a challenge.
  uint32_t Code() const {
    uint32_t code = 0;
    if (m_Command.size() >= 16) std::memcpy(&code, &m_Command[12], 4);
    return code;
  }
  void Reply(const std::vector<uint8_t>& bytes) {
    plat::net::Send(m_Client, bytes.data(), static_cast<int>(bytes.size()));
  }
  void CloseClient() {
    if (m_Client >= 0) plat::net::Close(m_Client);
    m_Client = plat::net::kInvalidSocket;
  }
  uint16_t Port() const { return m_Port; }
  std::vector<uint8_t> m_Command;

 private:
  NetSocket m_Listener = plat::net::kInvalidSocket;
  NetSocket m_Client = plat::net::kInvalidSocket;
  uint16_t m_Port = 0;
};

std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    const auto* p = reinterpret_cast<const uint8_t*>(&word);
    bytes.insert(bytes.end(), p, p + 4);
  }
  return bytes;
}

class MatchListTest : public ::testing::Test {
 protected:
  void SetUp() override { m_List.SetGame("Varnholt", Loopback(), m_Server.Port()); }
  // Steps the exchange until the server holds the whole command.
  void SendCommand() {
    ASSERT_TRUE(nettest::PumpUntil([&] { m_List.Step(); }, [&] { return m_Server.Poll(); }));
  }
  void StepUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(nettest::PumpUntil([&] { m_List.Step(); }, done));
  }
  FakeServer m_Server;
  CMatchList m_List;
};

TEST_F(MatchListTest, AListReplyInEightThenFourBytesIsParsedOnTheSecondPart) {
  m_List.RequestList();
  SendCommand();
  EXPECT_EQ(m_Server.Code(), 1u);
  // Twelve bytes in all: the size 12, the reply's kind 1 and the value 4242. The cut after eight
  // leaves out just the value.
  std::vector<uint8_t> reply = Words({12, 1, 4242});
  m_Server.Reply({reply.begin(), reply.begin() + 8});
  StepUntil([&] { return m_List.GetState() == CMatchList::kReceive; });
  for (int i = 0; i < 20; ++i) m_List.Step();
  EXPECT_EQ(m_List.GetReplyValue(), 0u) << "eight bytes are not enough";
  m_Server.Reply({reply.begin() + 8, reply.end()});
  StepUntil([&] { return m_List.GetReplyValue() == 4242u; });
  EXPECT_EQ(m_List.GetState(), CMatchList::kReceive);
}

TEST_F(MatchListTest, ARegistrationReplyWithAMatchIdThenCloseStartsTheUploadAtOnce) {
  const uint8_t data[3] = {9, 8, 7};
  m_List.SetGameData(data, 3, 2);
  m_List.Register(CMatchList::MakeGameRecord("game", 0, nullptr, 0));
  SendCommand();
  EXPECT_EQ(m_Server.Code(), 2u);
  m_Server.Reply(Words({16, 3, 1, 77}));
  m_Server.CloseClient();
  // The reply's last word, 77, is the match id. The list goes back to kConnect for the upload, and
  // its next command is already built in that state.
  StepUntil([&] { return m_List.GetState() == CMatchList::kConnect; });
  const std::vector<uint8_t>& command = m_List.GetCommand();
  // The command has 30 bytes of header and 3 of data. The code lies at offset 12 and the id, count
  // and size at 18 to 29; two other bytes stand between, hence the two copies. The data begins at
  // 30 with its first byte, 9.
  ASSERT_EQ(command.size(), 33u);
  uint32_t words[4];
  std::memcpy(words, &command[12], 4);
  std::memcpy(words + 1, &command[18], 12);
  EXPECT_EQ(words[0], 6u);
  EXPECT_EQ(words[1], 77u) << "the match id";
  EXPECT_EQ(words[2], 2u) << "the count";
  EXPECT_EQ(words[3], 3u) << "the data's size";
  EXPECT_EQ(command[30], 9);
}

TEST_F(MatchListTest, AChallengeIsAnsweredWithTheTicketAndTheDigest) {
  m_List.Refresh();
  SendCommand();
  // The challenge carries two values, 111 and 222, and the ticket 333. The command built from it
  // is 18 + 4 + 4 = 26 bytes: the ticket goes back as it came, followed by the answer.
  m_Server.Reply(Words({20, 4, 111, 222, 333}));
  StepUntil([&] { return m_List.GetState() == CMatchList::kConnect; });
  const std::vector<uint8_t>& command = m_List.GetCommand();
  ASSERT_EQ(command.size(), 26u);
  uint32_t code = 0;
  uint32_t ticket = 0;
  uint32_t answer = 0;
  std::memcpy(&code, &command[12], 4);
  std::memcpy(&ticket, &command[18], 4);
  std::memcpy(&answer, &command[22], 4);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(ticket, 333u);
  uint8_t identifier[12] = {'V', 'a', 'r', 'n', 'h', 'o', 'l', 't', 7, 0, 0, 0};
  EXPECT_EQ(answer, CMatchList::ChallengeAnswer(111, 222, identifier, 333));
  EXPECT_NE(answer, CMatchList::ChallengeAnswer(111, 223, identifier, 333));
}

TEST_F(MatchListTest, RecordsAreTakenWholeAndOneWhoseSizeWrapsIsRefused) {
  m_List.RequestList();
  SendCommand();
  // The records follow the twelve-byte header directly, and a record is 77 bytes plus its data: 81
  // for the first and 79 for the second, of which 78 are sent here.
  std::vector<uint8_t> reply = Words({0, 1, 5});
  std::vector<uint8_t> record = CMatchList::MakeGameRecord("first", 1, "abcd", 4);
  reply.insert(reply.end(), record.begin(), record.end());
  std::vector<uint8_t> partial = CMatchList::MakeGameRecord("second", 2, "xy", 2);
  reply.insert(reply.end(), partial.begin(), partial.end() - 1);
  m_Server.Reply(reply);
  StepUntil([&] { return m_List.GetMatches().size() == 1; });
  for (int i = 0; i < 20; ++i) m_List.Step();
  EXPECT_EQ(m_List.GetMatches().size(), 1u) << "the second waits for its last byte";
  m_Server.Reply({partial.back()});
  StepUntil([&] { return m_List.GetMatches().size() == 2; });

  // 77 + N wraps to 61 in 32 bits: that is no record of 61 bytes.
  std::vector<uint8_t> hostile = CMatchList::MakeGameRecord("third", 3, nullptr, 0);
  uint32_t wraps = 0xFFFFFFF0u;
  std::memcpy(&hostile[73], &wraps, 4);
  // With 200 bytes at hand, a sum wrapped to 61 would pass as a whole record, so the size itself
  // has to be refused. The two matches taken before stay in the list.
  hostile.resize(200, 0);
  m_Server.Reply(hostile);
  StepUntil([&] { return m_List.GetState() == CMatchList::kFailed; });
  EXPECT_EQ(m_List.GetMatches().size(), 2u);
  EXPECT_EQ(m_List.GetLastError(), "Error receiving match data.");
}

TEST(MatchmakerInterface, AFailureSendsARegistrationFiveSecondsLater) {
  FakeServer server;
  CMatchmakerInterface matchmaker;
  matchmaker.Start("Varnholt", Loopback(), server.Port(), true);
  matchmaker.Enable();
  matchmaker.SetInfo("info", 4);
  matchmaker.SetInfo("info", 4);
  CMatchList* list = matchmaker.GetMatchList();
  // Time is handed in, 0.1 seconds a tick, so the five-second cycle depends on the number of ticks
  // and not on the clock.
  auto tick = [&] { matchmaker.Tick(0.1f); };
  // The first cycle registers; the server answers by closing.
  ASSERT_TRUE(nettest::PumpUntil(tick, [&] { return server.Poll(); }));
  EXPECT_EQ(server.Code(), 2u);
  server.CloseClient();
  ASSERT_TRUE(nettest::PumpUntil(tick, [&] { return list->GetState() == CMatchList::kIdle; }));
  // Nothing changed: the next is a refresh, five seconds on.
  for (int i = 0; i < 45; ++i) tick();
  EXPECT_EQ(list->GetState(), CMatchList::kIdle);
  ASSERT_TRUE(nettest::PumpUntil(tick, [&] { return server.Poll(); }));
  EXPECT_EQ(server.Code(), 4u);
  server.CloseClient();
  ASSERT_TRUE(nettest::PumpUntil(tick, [&] { return list->GetState() == CMatchList::kIdle; }));

  // The server goes away: the refresh fails, and the cycle after registers.
  server.StopListening();
  ASSERT_TRUE(nettest::PumpUntil(tick, [&] { return list->GetState() == CMatchList::kFailed; }));
  // The failed state lasts until the next tick, which puts the list back to kIdle, where the wait
  // for the next cycle is spent.
  tick();
  EXPECT_EQ(list->GetState(), CMatchList::kIdle);
  for (int i = 0; i < 45; ++i) tick();
  EXPECT_EQ(list->GetState(), CMatchList::kIdle) << "waits the five seconds";
  ASSERT_TRUE(nettest::PumpUntil(tick, [&] { return list->GetState() != CMatchList::kIdle; }));
  uint32_t code = 0;
  // No server is left to receive the command, so the code is read from the list's own buffer, at
  // the same offset 12.
  std::memcpy(&code, &list->GetCommand()[12], 4);
  EXPECT_EQ(code, 2u);
}

}  // namespace
