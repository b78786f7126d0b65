#pragma once
// One command exchange at a time with the Internet match-making server, each
// over a short-lived non-blocking TCP connection: register, refresh or
// withdraw a hosted game, answer the server's challenge, upload the game's
// data, or fetch the list of registered games. Step advances the exchange by
// one state per tick.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/Sockets.h"

class CMatchList {
 public:
  enum State : uint32_t { kIdle = 0, kConnect, kSend, kAwaitReply, kReceive, kFailed, kDone };
  // The most a reply may hold; a server that sends more fails the exchange.
  static constexpr size_t kMaxReply = 256 * 1024;
  static constexpr uint32_t kRecordHeader = 77;

  CMatchList();
  virtual ~CMatchList();
  CMatchList(const CMatchList&) = delete;
  CMatchList& operator=(const CMatchList&) = delete;

  void SetGame(const char* gameName, uint32_t serverAddress, uint32_t serverPort);
  void SetServerAddress(uint32_t address) { m_ServerAddress = address; }

  // The command builders; each restarts the exchange at connect.
  void RequestList();                                            // 1
  void Register(const std::vector<uint8_t>& record);             // 2: a game record
  void Withdraw();                                               // 3
  void Refresh();                                                // 4
  void SetGameData(const void* data, int size, uint32_t count);  // 6
  void AnswerChallenge(uint32_t a, uint32_t b);                  // 7
  void Ping();                                                   // 8

  void Step();
  virtual void ReceiveMatchData();

  // A game record of 77 + N bytes: name, flag 1, ticket or id, the info.
  static std::vector<uint8_t> MakeGameRecord(const char* name, uint32_t ticket, const void* info,
                                             uint32_t size);
  // The answer to a challenge for this identifier and ticket.
  static uint32_t ChallengeAnswer(uint32_t a, uint32_t b, const uint8_t* identifier, uint32_t ticket);

  uint32_t GetState() const { return m_State; }
  void SetState(uint32_t state) { m_State = state; }
  const std::string& GetLastError() const { return m_LastError; }
  const std::vector<uint8_t>& GetCommand() const { return m_Command; }
  uint32_t GetTicket() const { return m_Ticket; }
  uint32_t GetMatchId() const { return m_MatchId; }
  uint32_t GetReplyValue() const { return m_ReplyValue; }
  const std::u16string& GetServerMessage() const { return m_ServerMessage; }
  bool HasServerMessage() const { return m_HasServerMessage != 0; }
  const std::vector<std::vector<uint8_t>>& GetMatches() const { return m_Matches; }

 private:
  void BeginCommand(uint32_t code, uint32_t length);
  void CloseSocket();
  void Fail(std::string text);
  void ParseRecords();

  uint32_t m_ServerAddress;
  uint32_t m_ServerPort = 8998;
  uint32_t m_State = kIdle;
  NetSocket m_Socket = plat::net::kInvalidSocket;
  uint32_t m_WaitCounter = 0;
  char m_Language[2] = {'E', 'N'};
  std::string m_LastError = "no error";
  std::vector<uint8_t> m_Command;
  // The game identifier is followed by the command code in the command, as
  // the challenge answer's reading of a full identifier expects.
  uint8_t m_Identifier[8] = {};
  std::vector<uint8_t> m_Reply;
  size_t m_ParseOffset = 0;
  uint32_t m_ReplyValue = 0;
  uint32_t m_Ticket = 0xFFFFFFFFu;
  std::u16string m_ServerMessage;
  uint8_t m_HasServerMessage = 0;
  std::vector<uint8_t> m_GameData;
  uint32_t m_Count = 5;
  uint32_t m_MatchId = 0xFFFFFFFFu;
  std::vector<std::vector<uint8_t>> m_Matches;
};
