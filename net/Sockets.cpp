/*
 * Keeps one datagram socket, its receive buffer and the port settings for the whole process, and
 * forwards the other socket calls to the platform layer. CreateDatagramSocket binds the socket and
 * makes it non-blocking; ReceiveDatagram then drains it, checks each datagram's framing and hands
 * out a pointer into the shared buffer. Failures are logged with a text looked up by error number.
 * The state has no lock, so calls must stay on one thread.
 */
#include "net/Sockets.h"

#include <string>

#include "core/diag/DebugLog.h"

namespace {

// m_Buffer is the very memory ReceiveDatagram returns a pointer into, so the next receive
// overwrites the message a caller still holds.
struct DatagramState {
  NetSocket m_Socket = plat::net::kInvalidSocket;
  uint8_t m_Buffer[kMaxNetMessageSize] = {};
  uint32_t m_BytesReceived = 0;
};

// The function-local static is built on first use, so it is ready even when another file's static
// initialiser calls in.
DatagramState& Datagrams() {
  static DatagramState state;
  return state;
}

NetPorts& Ports() {
  static NetPorts ports;
  return ports;
}

// A flood of malformed datagrams must not hold the tick: this many are
// dropped per call at most, the rest wait for the next one.
constexpr int kMaxDroppedPerCall = 64;

struct ErrorText {
  int m_Code;
  const char* m_Text;
};

// Searched from the top by code, so the order carries no meaning. The texts hold no line break;
// the log formats add it.
constexpr ErrorText kErrorTexts[] = {
    {10004, "The (blocking) call was canceled through WSACancelBlockingCall. "},
    {10013,
     "Attempt to connect datagram socket to broadcast address failed because setsockopt option SO_BROADCAST "
     "is "
     "not enabled. "},
    {10014,
     "The name or the namelen parameter is not a valid part of the user address space, the namelen parameter "
     "is too small, the name parameter contains incorrect address format for the associated address family, "
     "or the first two bytes of the memory block specified by name does not match the address family "
     "associated with the socket descriptor s. "},
    {10022,
     "The parameter s is a listening socket, or the destination address specified is not consistent with "
     "that "
     "of the constrained group the socket belongs to. "},
    {10024, "No more socket descriptors are available. "},
    {10035, "The socket is marked as nonblocking and the receive operation would block. "},
    {10036,
     "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a "
     "callback function. "},
    {10037, "A nonblocking connect call is in progress on the specified socket."},
    {10038, "The descriptor s is not a socket. "},
    {10040, "The message was too large to fit into the specified buffer and was truncated. "},
    {10041, "The specified protocol is the wrong type for this socket. "},
    {10042, "The option is unknown or unsupported for the specified provider or socket. "},
    {10043, "The specified protocol is not supported. "},
    {10044, "The specified socket type is not supported in this address family. "},
    {10045,
     "MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, out-of-band data "
     "is "
     "not supported in the communication domain associated with this socket, or the socket is unidirectional "
     "and supports only send operations. "},
    {10047, "Addresses in the specified family cannot be used with this socket. "},
    {10048,
     " A process on the machine is already bound to the same fully-qualified address and the socket has not "
     "been marked to allow address re-use with SO_REUSEADDR. For example, IP address and port are bound in "
     "the "
     "af_inet case) . (See the SO_REUSEADDR socket option under setsockopt.) "},
    {10049, "The remote address is not a valid address (such as ADDR_ANY). "},
    {10050, "The network subsystem or the associated service provider has failed. "},
    {10051, "The network cannot be reached from this host at this time. "},
    {10052,
     "The connection has been broken due to the keep-alive activity detecting a failure while the operation "
     "was in progress. "},
    {10053,
     "The virtual circuit was terminated due to a time-out or other failure. The application should close "
     "the "
     "socket as it is no longer usable. "},
    {10054,
     "The virtual circuit was reset by the remote side executing a \"hard\" or \"abortive\" close. The "
     "application should close the socket as it is no longer usable. On a UDP datagram socket this error "
     "would indicate that a previous send operation resulted in an ICMP \"Port Unreachable\" message. "},
    {10055, "No buffer space is available. The socket cannot be connected. "},
    {10056, "The socket is already connected (connection-oriented sockets only). "},
    {10057, "The socket is not connected. "},
    {10058,
     "The socket has been shut down; it is not possible to recv on a socket after shutdown has been invoked "
     "with how set to SD_RECEIVE or SD_BOTH. "},
    {10060, "Attempt to connect timed out without establishing a connection. "},
    {10061, "The attempt to connect was forcefully rejected. "},
    {10093, "A successful WSAStartup must occur before using this function. "},
};

}  // namespace

// Hands out a reference to the live settings, so a later SetNetPorts shows through a reference
// kept from before.
const NetPorts& GetNetPorts() {
  return Ports();
}

// Replaces the whole set at once. A datagram socket that is already bound keeps its address, so a
// new bind address must be set before CreateDatagramSocket.
void SetNetPorts(const NetPorts& ports) {
  Ports() = ports;
}

// A failure is only logged; the caller gets no result to test.
void WinsockStartup() {
  std::string description;
  std::string status;
  int result = plat::net::Startup(&description, &status);
  if (result != 0) {
    DebugPrintf("Error initializing WSA %d\n", result);
    return;
  }
  DebugPrintf("Initialized %s, %s\n", description.c_str(), status.c_str());
}

void WinsockCleanup() {
  plat::net::Cleanup();
}

int SetNonBlocking(NetSocket socket) {
  return plat::net::SetNonBlocking(socket);
}

int SetBroadcast(NetSocket socket) {
  return plat::net::SetOption(socket, plat::net::Option::Broadcast, 1);
}

// Ask straight after the failing call, since a later socket call may replace the stored code.
int GetLastSocketError() {
  return plat::net::GetLastError();
}

bool IsNotWouldBlock(int code) {
  return code != plat::net::kErrWouldBlock;
}

int SelectSocket(int mode, NetSocket socket) {
  if (mode < 0 || mode > 2) return 0;
  return plat::net::Select(mode, socket, 100);
}

// The answer is a string literal and never null, so callers can pass it straight to %s and must
// not free it.
const char* WinsockErrorText(int code) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.m_Code == code) return entry.m_Text;
  }
  return "Unknown Error";
}

void CreateDatagramSocket(uint16_t port) {
  DatagramState& state = Datagrams();
  // A second call keeps the existing socket, even when it names a different port; close the socket
  // first to move it.
  if (state.m_Socket != plat::net::kInvalidSocket) return;
  state.m_Socket = plat::net::CreateSocket(plat::net::SocketType::Datagram);
  if (state.m_Socket == plat::net::kInvalidSocket) {
    DebugPrintf("Error creating dgram, %s\n", WinsockErrorText(GetLastSocketError()));
  }
  if (plat::net::Bind(state.m_Socket, plat::net::MakeAddress(Ports().m_BindAddress, port)) != 0) {
    DebugPrintf("Error calling bind, %s\n", WinsockErrorText(GetLastSocketError()));
  }
  // ReceiveDatagram relies on this: its loop ends when a receive reports would-block, where a
  // blocking socket would stall the tick.
  if (SetNonBlocking(state.m_Socket) != 0) {
    DebugPrintf("Error doing non-blocking, %s\n", WinsockErrorText(GetLastSocketError()));
  }
}

void CloseDatagramSocket() {
  DatagramState& state = Datagrams();
  if (state.m_Socket > 0) plat::net::Close(state.m_Socket);
  // Marking the socket invalid lets CreateDatagramSocket make a new one. The byte counter is left
  // as it was.
  state.m_Socket = plat::net::kInvalidSocket;
}

NetSocket GetDatagramSocket() {
  return Datagrams().m_Socket;
}

// Null means either that a receive failed, would-block included, or that 64 datagrams in a row
// were dropped. In both cases sourceAddress is left unwritten.
const ObjectMessage* ReceiveDatagram(uint32_t* sourceAddress) {
  DatagramState& state = Datagrams();
  for (int dropped = 0; dropped < kMaxDroppedPerCall; ++dropped) {
    plat::net::SocketAddress from;
    int received =
        plat::net::ReceiveFrom(state.m_Socket, state.m_Buffer, sizeof(state.m_Buffer), &from, false);
    // Zero is not an error here: an empty datagram goes on to the framing check and is dropped
    // there.
    if (received < 0) {
      int error = GetLastSocketError();
      // Would-block just means the queue is empty, the normal end of a drain, so it is not logged.
      if (IsNotWouldBlock(error)) DebugPrintf("Error calling recv, %s\n", WinsockErrorText(error));
      return nullptr;
    }
    uint16_t size = 0;
    // The size word is little-endian: bytes 0x4F 0x00 give 79, and 0x00 0x08 give 2048. With fewer
    // than two bytes received the size stays 0, so stale buffer contents are not read.
    if (received >= 2) size = static_cast<uint16_t>(state.m_Buffer[0] | state.m_Buffer[1] << 8);
    // A datagram carries exactly one whole message; anything else is not
    // one of ours, or was cut on its way.
    if (received < static_cast<int>(sizeof(ObjectMessage)) || size != static_cast<uint32_t>(received)) {
      DebugPrintf("Dropping a datagram of %d bytes whose size word is %u\n", received,
                  static_cast<unsigned>(size));
      continue;
    }
    if (sourceAddress != nullptr) *sourceAddress = from.m_Address;
    // Only accepted datagrams count; dropped ones leave the total unchanged.
    state.m_BytesReceived += size;
    return reinterpret_cast<const ObjectMessage*>(state.m_Buffer);
  }
  return nullptr;
}

uint32_t GetDatagramBytesReceived() {
  return Datagrams().m_BytesReceived;
}

void ResetDatagramBytesReceived() {
  Datagrams().m_BytesReceived = 0;
}
