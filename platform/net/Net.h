#pragma once
// Sockets for the game's network layer: IPv4 TCP and datagram sockets, polled
// on the main thread. The calls are shaped after the ones the network code
// makes (socket, bind, listen, accept, connect, send, recv, select ...), and a
// failure answers -1 with the cause readable from GetLastError as the error
// numbers the network code prints and tests (10035 would block, 10054 reset by
// the peer ...). Sends never raise a signal when the peer has gone.

#include <cstdint>
#include <string>

namespace plat::net {

using Socket = int;
inline constexpr Socket kInvalidSocket = -1;
inline constexpr int kSocketError = -1;

// Error numbers of GetLastError.
inline constexpr int kErrInterrupted = 10004;
inline constexpr int kErrAccess = 10013;
inline constexpr int kErrFault = 10014;
inline constexpr int kErrInvalid = 10022;
inline constexpr int kErrTooManySockets = 10024;
inline constexpr int kErrWouldBlock = 10035;
inline constexpr int kErrAlready = 10037;
inline constexpr int kErrNotSocket = 10038;
inline constexpr int kErrMessageSize = 10040;
inline constexpr int kErrAddressInUse = 10048;
inline constexpr int kErrAddressNotAvailable = 10049;
inline constexpr int kErrNetworkDown = 10050;
inline constexpr int kErrNetworkUnreachable = 10051;
inline constexpr int kErrConnectionAborted = 10053;
inline constexpr int kErrConnectionReset = 10054;
inline constexpr int kErrNoBuffers = 10055;
inline constexpr int kErrIsConnected = 10056;
inline constexpr int kErrNotConnected = 10057;
inline constexpr int kErrTimedOut = 10060;
inline constexpr int kErrConnectionRefused = 10061;
inline constexpr int kErrHostUnreachable = 10065;

// An IPv4 socket address as the network code keeps it: 16 bytes, the port
// and the address in network byte order.
struct SocketAddress {
  uint16_t m_Family = 2;
  uint16_t m_Port = 0;     // network byte order
  uint32_t m_Address = 0;  // network byte order
  uint8_t m_Zero[8] = {};
};
static_assert(sizeof(SocketAddress) == 16, "an IPv4 socket address is 16 bytes");

// Builds an address from a host-order port and a network-order address.
SocketAddress MakeAddress(uint32_t networkAddress, uint16_t hostPort);
uint16_t HostToNetwork16(uint16_t value);
uint16_t NetworkToHost16(uint16_t value);
uint32_t HostToNetwork32(uint32_t value);

// Starting the layer cannot fail here; the texts describe the implementation.
int Startup(std::string* description, std::string* status);
void Cleanup();

enum class SocketType { Stream, Datagram };
Socket CreateSocket(SocketType type);
int Close(Socket socket);
int Shutdown(Socket socket);
int Bind(Socket socket, const SocketAddress& address);
int Listen(Socket socket, int backlog);
// The accepted socket, or kInvalidSocket.
Socket Accept(Socket socket, SocketAddress* peer);
int Connect(Socket socket, const SocketAddress& address);
int GetSocketName(Socket socket, SocketAddress* address);
// Bytes taken or received, or -1.
int Send(Socket socket, const void* data, int size);
int Receive(Socket socket, void* data, int size);
int SendTo(Socket socket, const void* data, int size, const SocketAddress& to);
// With peek the datagram stays queued and the answer is its whole length,
// even when that is more than size.
int ReceiveFrom(Socket socket, void* data, int size, SocketAddress* from, bool peek);

int SetNonBlocking(Socket socket);
enum class Option { Broadcast, SendBuffer, ReceiveBuffer, NoDelay, ReuseAddress };
int SetOption(Socket socket, Option option, int value);
int GetOption(Socket socket, Option option, int* value);

// One poll of a single socket with a time-out in microseconds: mode 0
// readable, 1 writable, 2 failed (an exception, such as a refused connection).
// 1 ready, 0 not, -1 error.
int Select(int mode, Socket socket, int microseconds);

// The error of the last failing call on this thread.
int GetLastError();
void SetLastError(int error);

// Tests limit how much one stream send takes (0: no limit), as a busy link
// does, to see that a message taken in part keeps the stream framed.
void SetSendLimitForTesting(int bytes);

// The first IPv4 address of a host name in network byte order; 0 when it
// does not resolve. Dotted addresses are taken as they stand.
uint32_t ResolveHost(const char* name);

}  // namespace plat::net
