/*
 * Talks to a match server in short exchanges, each on a TCP connection of its own. A command
 * method only builds the bytes, through BeginCommand; repeated calls of Step then take it through
 * connecting, sending, waiting and receiving, one state per call. SetGame must come first, since
 * it starts the socket library and sets the server and identifier that commands use.
 * ReceiveMatchData can itself begin a follow-up command, to answer a challenge or repeat a game
 * data request. The ticket a challenge brings is kept for later commands.
 */
#include "net/MatchList.h"

#include <cstdio>
#include <cstring>

namespace {

// The challenge digest's step; the server uses the same two numbers.
constexpr uint32_t kDigestMultiplier = 1664525u;
constexpr uint32_t kDigestAddend = 1013904223u;

// Unsigned arithmetic wraps at 2^32, and the digest relies on that.
uint32_t DigestStep(uint32_t value) {
  return value * kDigestMultiplier + kDigestAddend;
}

// Copies in the machine's byte order and does not grow the vector: offset + 4 must lie within it.
void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  std::memcpy(&value, &bytes[offset], 4);
  return value;
}

// Each failing call's printer: the codes it knows, the harmless ones, and
// texts of its own; the rest come from the common table, with a line end
// except for the select printer's.
struct Printer {
  std::vector<int> m_Known;
  std::vector<int> m_Harmless;
  std::vector<std::pair<int, const char*>> m_Texts;
  bool m_LineEnd;
  std::vector<int> m_Silent;  // harmless codes that print nothing
};

bool Contains(const std::vector<int>& codes, int code) {
  for (int known : codes) {
    if (known == code) return true;
  }
  return false;
}

// Prints the text for a code and answers whether the caller may carry on. A code missing from
// m_Known prints nothing and counts as a failure. For connect, 10061 is known but not harmless, so
// its common text is printed and the answer is false.
bool Print(const Printer& printer, int code) {
  if (!Contains(printer.m_Known, code)) return false;
  bool harmless = Contains(printer.m_Harmless, code);
  // 10035, would-block, is the everyday answer of a non-blocking socket, so it is kept out of the
  // output even where a printer lists it.
  if (code == 10035 || Contains(printer.m_Silent, code)) return harmless;
  const char* text = nullptr;
  for (const auto& entry : printer.m_Texts) {
    if (entry.first == code) text = entry.second;
  }
  if (text != nullptr) {
    std::fputs(text, stdout);
  } else {
    std::fputs(WinsockErrorText(code), stdout);
    if (printer.m_LineEnd) std::fputs("\n", stdout);
  }
  return harmless;
}

const Printer& SelectPrinter() {
  static const Printer printer{{10024, 10036, 10041, 10043, 10044, 10047, 10050, 10055, 10093},
                               {},
                               {{10047, "The specified address family is not supported. "},
                                {10055, "No buffer space is available. The socket cannot be created. "}},
                               false,
                               {}};
  return printer;
}

const Printer& IoctlPrinter() {
  static const Printer printer{
      {10014, 10036, 10038, 10050, 10093},
      {},
      {{10014, "The argp parameter is not a valid part of the user address space. \n"},
       {10050, "The network subsystem has failed. \n"}},
      true,
      {}};
  return printer;
}

// Its harmless codes leave the exchange in kReceive, so the next Step tries the receive again.
const Printer& RecvPrinter() {
  static const Printer printer{
      {10004, 10014, 10022, 10035, 10036, 10038, 10040, 10045, 10050, 10052, 10053, 10054, 10057, 10058,
       10060, 10093},
      {10035, 10036, 10040},
      {{10014, "The buf parameter is not completely contained in a valid part of the user address space. \n"},
       {10022,
        "The socket has not been bound with bind, or an unknown flag was specified, or MSG_OOB was specified "
        "for a "
        "socket with SO_OOBINLINE enabled or (for byte stream sockets only) len was zero or negative. \n"},
       {10038, "The descriptor is not a socket. \n"},
       {10050, "The network subsystem has failed. \n"},
       {10060,
        "The connection has been dropped because of a network failure or because the peer system failed to "
        "respond. \n"}},
      true,
      {}};
  return printer;
}

// A non-blocking connect usually answers 10035 while it is still under way, so that code must stay
// harmless or Step would give up on each such connection.
const Printer& ConnectPrinter() {
  static const Printer printer{
      {10004, 10013, 10014, 10022, 10035, 10036, 10037, 10038, 10047, 10048, 10049, 10050, 10051, 10055,
       10056, 10060, 10061, 10093},
      {10022, 10035, 10037},
      {{10004, "The (blocking) Windows Socket 1.1 call was canceled through WSACancelBlockingCall. \n"},
       {10014,
        "The name or the namelen parameter is not a valid part of the user address space, the namelen "
        "parameter "
        "is too small, or the name parameter contains incorrect address format for the associated address "
        "family. \n"},
       {10038, "The descriptor is not a socket. \n"},
       {10048,
        "The socket's local address is already in use and the socket was not marked to allow address reuse "
        "with "
        "SO_REUSEADDR. This error usually occurs when executing bind, but could be delayed until this "
        "function if "
        "the bind was to a partially wild-card address (involving ADDR_ANY) and if a specific address needs "
        "to be "
        "committed at the time of this function. \n"},
       {10050, "The network subsystem has failed. \n"}},
      true,
      {10022, 10037}};
  return printer;
}

// Shared by all CMatchList objects, so the socket library is started by the first SetGame only.
bool s_Started = false;

}  // namespace

// The address is held in network byte order; SetGame stores its argument unconverted, so callers
// must pass the same order.
CMatchList::CMatchList() : m_ServerAddress(plat::net::HostToNetwork32(0x7F000001u)) {}

CMatchList::~CMatchList() {
  CloseSocket();
}

void CMatchList::SetGame(const char* gameName, uint32_t serverAddress, uint32_t serverPort) {
  m_ServerPort = serverPort;
  m_ServerAddress = serverAddress;
  // Clearing first pads a short name with zeros. A name that fills the field has no NUL, so the
  // identifier must be read by length and not as a C string.
  std::memset(m_Identifier, 0, sizeof(m_Identifier));
  if (gameName != nullptr) std::memcpy(m_Identifier, gameName, strnlen(gameName, sizeof(m_Identifier)));
  if (!s_Started) {
    s_Started = true;
    std::printf("MatchList for <%s> game\n", gameName != nullptr ? gameName : "");
    std::printf("Getting connections on port %d\n", static_cast<int>(serverPort));
    WinsockStartup();
  }
}

void CMatchList::CloseSocket() {
  if (m_Socket != plat::net::kInvalidSocket) plat::net::Close(m_Socket);
  m_Socket = plat::net::kInvalidSocket;
}

// Leaves the socket alone; unless the caller closes it, the next Step does so on finding kFailed.
void CMatchList::Fail(std::string text) {
  m_LastError = std::move(text);
  m_State = kFailed;
}

// Drops whatever exchange is in progress and prepares the next; nothing is sent until Step runs.
// The 18-byte head is the length at 0, the identifier at 4, the code at 12 and the language at 16,
// so length must be at least 18. m_Reply is emptied here, so values needed from it must be read
// beforehand.
void CMatchList::BeginCommand(uint32_t code, uint32_t length) {
  CloseSocket();
  m_Reply.clear();
  m_Command.clear();
  m_ParseOffset = 0;
  m_ReplyValue = 0;
  m_WaitCounter = 0;
  m_State = kConnect;
  m_LastError = "no error";
  m_Command.assign(length, 0);
  PutU32(m_Command, 0, length);
  std::memcpy(&m_Command[4], m_Identifier, 8);
  PutU32(m_Command, 12, code);
  std::memcpy(&m_Command[16], m_Language, 2);
}

void CMatchList::RequestList() {
  m_Matches.clear();
  BeginCommand(1, 18);
}

void CMatchList::Register(const std::vector<uint8_t>& record) {
  BeginCommand(2, static_cast<uint32_t>(18 + record.size()));
  std::memcpy(&m_Command[18], record.data(), record.size());
  // Writes the current ticket over the one in the record, at the record's offset 69, so a record
  // built before the server issued a ticket still goes out with the right one.
  if (record.size() >= kRecordHeader) PutU32(m_Command, 18 + 69, m_Ticket);
}

void CMatchList::Withdraw() {
  BeginCommand(3, 22);
  PutU32(m_Command, 18, m_Ticket);
}

void CMatchList::Refresh() {
  BeginCommand(4, 22);
  PutU32(m_Command, 18, m_Ticket);
}

// Sends the game data with a match id of 0xFFFFFFFF, which stands for none yet. After the head
// come the id at 18, the count at 22, the data size at 26 and the data from 30. Null data or a
// negative size sends no data, and a count of 0 becomes 5.
void CMatchList::SetGameData(const void* data, int size, uint32_t count) {
  if (size < 0 || data == nullptr) size = 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // ReceiveMatchData passes m_GameData's own bytes back in, and a vector must not be assigned from
  // a range within itself.
  if (bytes != m_GameData.data()) m_GameData.assign(bytes, bytes + size);
  m_Count = count < 1 ? 5 : count;
  m_MatchId = 0xFFFFFFFFu;
  m_Matches.clear();
  BeginCommand(6, static_cast<uint32_t>(30 + m_GameData.size()));
  PutU32(m_Command, 18, m_MatchId);
  PutU32(m_Command, 22, m_Count);
  PutU32(m_Command, 26, static_cast<uint32_t>(m_GameData.size()));
  if (!m_GameData.empty()) std::memcpy(&m_Command[30], m_GameData.data(), m_GameData.size());
}

// Rebuilds the 12 bytes the command will carry at offsets 4 to 15, identifier and then code,
// because the digest runs over both. Code 7 here must equal the one given to BeginCommand.
void CMatchList::AnswerChallenge(uint32_t a, uint32_t b) {
  uint8_t identifier[12];
  std::memcpy(identifier, m_Identifier, 8);
  uint32_t code = 7;
  std::memcpy(identifier + 8, &code, 4);
  uint32_t answer = ChallengeAnswer(a, b, identifier, m_Ticket);
  BeginCommand(7, 26);
  PutU32(m_Command, 18, m_Ticket);
  PutU32(m_Command, 22, answer);
}

void CMatchList::Ping() {
  BeginCommand(8, 18);
}

// Mixes both challenge numbers, the identifier and the ticket, with a digest step between them.
// The identifier goes in four bytes to a word: 'AB' XORs 0x41 and then 0x4200, and the fifth byte
// starts again at the lowest position.
uint32_t CMatchList::ChallengeAnswer(uint32_t a, uint32_t b, const uint8_t* identifier, uint32_t ticket) {
  uint32_t value = DigestStep(a);
  value ^= b;
  value = DigestStep(value);
  // A full identifier has no NUL and runs on into the command code after it,
  // which holds one (7 is 07 00 00 00).
  for (uint32_t i = 0; i < 12 && identifier[i] != 0; ++i) {
    // The byte is sign-extended before the shift, so one of 0x80 or more changes the higher bits
    // too: 0xE9 at index 1 XORs 0xFFFFE900. Treating it as unsigned would give a different answer
    // for such names.
    value ^= static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(identifier[i])) << ((i % 4) * 8));
  }
  value = DigestStep(value);
  value ^= ticket;
  return DigestStep(value);
}

// Builds the layout that Register patches and ParseRecords reads: name from 0, ticket at 69, info
// size at 73, info after the header.
std::vector<uint8_t> CMatchList::MakeGameRecord(const char* name, uint32_t ticket, const void* info,
                                                uint32_t size) {
  if (info == nullptr) size = 0;
  std::vector<uint8_t> record(kRecordHeader + size, 0);
  // At most 63 bytes are copied, so byte 63 stays zero and the name is always terminated.
  if (name != nullptr) std::memcpy(record.data(), name, strnlen(name, 63));
  record[64] = 1;
  PutU32(record, 69, ticket);
  PutU32(record, 73, size);
  if (size > 0) std::memcpy(&record[kRecordHeader], info, size);
  return record;
}

// Does one state's work and returns, so the caller has to keep calling it. The waiting states
// block for one or two short selects at most.
void CMatchList::Step() {
  switch (m_State) {
    case kConnect: {
      m_Socket = plat::net::CreateSocket(plat::net::SocketType::Stream);
      if (m_Socket == plat::net::kInvalidSocket || SetNonBlocking(m_Socket) != 0) {
        int error = GetLastSocketError();
        std::printf("Error calling ioctl, %d", error);
        Print(IoctlPrinter(), error);
        CloseSocket();
        Fail("Error creating matchmaker network interface.");
        return;
      }
      plat::net::SocketAddress server =
          plat::net::MakeAddress(m_ServerAddress, static_cast<uint16_t>(m_ServerPort));
      // A connect still in progress counts as success here; kSend finds out how it ended.
      if (plat::net::Connect(m_Socket, server) != 0 && !Print(ConnectPrinter(), GetLastSocketError())) {
        CloseSocket();
        Fail("Error connecting to Matchmaker.");
        return;
      }
      m_State = kSend;
      return;
    }
    case kSend: {
      int ready = plat::net::Select(1, m_Socket, 30);
      if (ready < 0) {
        Fail("Error selecting socket -- please wait " + std::to_string(GetLastSocketError()));
        return;
      }
      // Not writable yet, so the third select kind is asked whether the connect has failed. The
      // counter grows by 30 a round and must exceed 30000, so the timeout comes in round 1001, at
      // 30030.
      if (ready == 0) {
        m_WaitCounter += 30;
        if (plat::net::Select(2, m_Socket, 30) == 1) {
          Fail("Could not connect to server (" + std::to_string(m_WaitCounter) + " ms)");
        } else if (m_WaitCounter > 30000) {
          Fail("Timeout connecting to server (" + std::to_string(m_WaitCounter) + " ms)");
        }
        return;
      }
      if (plat::net::Send(m_Socket, m_Command.data(), static_cast<int>(m_Command.size())) < 0) {
        Fail("Error sending cmd (Code " + std::to_string(GetLastSocketError()) + ")");
        return;
      }
      m_State = kAwaitReply;
      // Restarts the count, so the wait for the reply does not include the time spent connecting.
      m_WaitCounter = 0;
      return;
    }
    case kAwaitReply: {
      int ready = plat::net::Select(0, m_Socket, 30);
      if (ready < 0) {
        int error = GetLastSocketError();
        std::printf("Error selecting socket %d", error);
        Print(SelectPrinter(), error);
        Fail("Error creating matchmaker network interface.");
        return;
      }
      if (ready == 0) {
        m_WaitCounter += 30;
        return;
      }
      m_State = kReceive;
      return;
    }
    case kReceive:
      ReceiveMatchData();
      return;
    case kFailed:
    case kDone:
      // The state stays as it is, so the outcome can still be read, and closing again on later
      // calls has no effect.
      CloseSocket();
      return;
    default:
      return;
  }
}

// Takes one chunk of up to 1024 bytes per call, adds it to m_Reply and reads as far as the bytes
// allow. A reply may be split anywhere, so each case checks that its fields have arrived and
// otherwise waits for the next chunk.
void CMatchList::ReceiveMatchData() {
  uint8_t chunk[1024];
  int received = plat::net::Receive(m_Socket, chunk, sizeof(chunk));
  if (received < 0) {
    if (!Print(RecvPrinter(), GetLastSocketError())) Fail("Error receiving match data.");
    return;
  }
  if (received == 0) {
    m_State = kDone;
    // A finished reply of type 3 that gave a match id starts the game data request again, which
    // moves the state from kDone back to kConnect.
    if (m_Reply.size() >= 8 && GetU32(m_Reply, 4) == 3 && m_MatchId != 0xFFFFFFFFu) {
      uint32_t matchId = m_MatchId;
      SetGameData(m_GameData.data(), static_cast<int>(m_GameData.size()), m_Count);
      // SetGameData resets the id to none, so the saved one is put back both in the member and in
      // the command at offset 18.
      m_MatchId = matchId;
      PutU32(m_Command, 18, m_MatchId);
    }
    return;
  }
  if (m_Reply.size() + static_cast<size_t>(received) > kMaxReply) {
    Fail("Error receiving match data.");
    return;
  }
  m_Reply.insert(m_Reply.end(), chunk, chunk + received);
  size_t size = m_Reply.size();
  // An offset of 0 means the reply's head has not been read yet. Bytes 0 to 3 hold the length and
  // 4 to 7 the type, hence the 8 bytes needed.
  if (m_ParseOffset == 0 && size > 7) {
    uint32_t length = GetU32(m_Reply, 0);
    switch (GetU32(m_Reply, 4)) {
      case 1:
        if (size > 11) {
          m_ReplyValue = GetU32(m_Reply, 8);
          m_ParseOffset = 12;
        }
        break;
      case 2:
        // Waits for the whole text before failing with it, so m_LastError does not get cut at a
        // chunk's end.
        if (length == size) {
          std::string text;
          for (size_t i = 8; i < size && m_Reply[i] != 0; ++i) text.push_back(static_cast<char>(m_Reply[i]));
          Fail(text);
          return;
        }
        break;
      case 3:
        if (size > 15) {
          m_ReplyValue = GetU32(m_Reply, 8);
          m_MatchId = GetU32(m_Reply, 12);
          m_ParseOffset = 16;
        }
        break;
      case 4:
        if (size > 19) {
          // The ticket must be stored before the answer is computed, since the digest includes it.
          // Type 5 carries none and uses the ticket already held.
          m_Ticket = GetU32(m_Reply, 16);
          AnswerChallenge(GetU32(m_Reply, 8), GetU32(m_Reply, 12));
          // AnswerChallenge has emptied m_Reply and set kConnect, so nothing of this reply may be
          // touched afterwards.
          return;
        }
        break;
      case 5:
        if (size > 15) {
          AnswerChallenge(GetU32(m_Reply, 8), GetU32(m_Reply, 12));
          return;
        }
        break;
      case 6:
        if (length <= size && length >= 10) {
          m_ServerMessage.clear();
          // Two bytes make one character, low byte first: a length of 14 gives those at 10 and 12.
          // The i + 1 test skips an odd last byte.
          for (size_t i = 10; i + 1 < length; i += 2) {
            char16_t c = static_cast<char16_t>(m_Reply[i] | m_Reply[i + 1] << 8);
            if (c == 0) break;
            m_ServerMessage.push_back(c);
          }
          m_HasServerMessage = m_ServerMessage.empty() ? 0 : 1;
          m_ParseOffset = length;
        }
        break;
      default:
        break;
    }
  }
  if (m_ParseOffset != 0) ParseRecords();
}

// Cuts complete records out of the reply and moves m_ParseOffset past each, so later chunks do not
// add them twice. A record that is only partly there stays until more bytes arrive.
void CMatchList::ParseRecords() {
  while (m_Reply.size() >= m_ParseOffset + kRecordHeader) {
    // Counted in 64 bits: a size near 2^32 must not wrap to a short record.
    uint64_t length = uint64_t(kRecordHeader) + GetU32(m_Reply, m_ParseOffset + 73);
    // The reply itself may not exceed kMaxReply, so a longer record could never be completed; it
    // fails now and not after a useless wait.
    if (length > kMaxReply) {
      Fail("Error receiving match data.");
      return;
    }
    if (m_ParseOffset + length > m_Reply.size()) return;
    m_Matches.emplace_back(m_Reply.begin() + static_cast<std::ptrdiff_t>(m_ParseOffset),
                           m_Reply.begin() + static_cast<std::ptrdiff_t>(m_ParseOffset + length));
    m_ParseOffset += static_cast<size_t>(length);
  }
}
