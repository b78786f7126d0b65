/*
 * Wraps the BSD socket calls for IPv4 and turns errno into the error numbers of Net.h. A typical
 * call converts its address with ToNative, makes the system call and hands the answer to Result,
 * which on failure goes through Fail to store the mapped error for the thread. Success leaves the
 * stored error alone, so GetLastError is meaningful only after a call has answered -1. Arguments
 * rejected before a system call set the error directly, because errno would be stale there.
 */
#include "platform/net/Net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat::net {
namespace {

thread_local int t_LastError = 0;
// Zero or less means no cap. Only Send reads it, so datagrams are not cut.
int s_SendLimit = 0;

// Several causes share one number: a connect still under way (EINPROGRESS) reads as would block,
// and a write to a closed connection (EPIPE) as a reset. An errno without a case becomes 10000
// plus itself.
int MapErrno(int error) {
  switch (error) {
    // Where both names have the same value, as on Linux, a second case label would not compile,
    // hence the guard.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS:
      return kErrWouldBlock;
    case EINTR:
      return kErrInterrupted;
    case EACCES:
    case EPERM:
      return kErrAccess;
    case EFAULT:
      return kErrFault;
    case EINVAL:
      return kErrInvalid;
    case EMFILE:
    case ENFILE:
      return kErrTooManySockets;
    case EALREADY:
      return kErrAlready;
    case ENOTSOCK:
    case EBADF:
      return kErrNotSocket;
    case EMSGSIZE:
      return kErrMessageSize;
    case EPROTOTYPE:
      return 10041;
    case ENOPROTOOPT:
      return 10042;
    case EPROTONOSUPPORT:
      return 10043;
    case ESOCKTNOSUPPORT:
      return 10044;
    case EOPNOTSUPP:
      return 10045;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return kErrAddressInUse;
    case EADDRNOTAVAIL:
      return kErrAddressNotAvailable;
    case ENETDOWN:
      return kErrNetworkDown;
    case ENETUNREACH:
      return kErrNetworkUnreachable;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return kErrConnectionAborted;
    case ECONNRESET:
    case EPIPE:
      return kErrConnectionReset;
    case ENOBUFS:
    case ENOMEM:
      return kErrNoBuffers;
    case EISCONN:
      return kErrIsConnected;
    case ENOTCONN:
      return kErrNotConnected;
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return kErrTimedOut;
    case ECONNREFUSED:
      return kErrConnectionRefused;
    case EHOSTUNREACH:
      return kErrHostUnreachable;
    default:
      return 10000 + error;
  }
}

// Must run straight after the failing call, since a later library call may overwrite errno.
int Fail() {
  t_LastError = MapErrno(errno);
  return kSocketError;
}

int Result(long result) {
  if (result < 0) return Fail();
  return static_cast<int>(result);
}

// Port and address are copied unswapped because both sides hold network byte order. m_Family is
// not read; the family is AF_INET regardless.
sockaddr_in ToNative(const SocketAddress& address) {
  sockaddr_in native{};
  native.sin_family = AF_INET;
  native.sin_port = address.m_Port;
  native.sin_addr.s_addr = address.m_Address;
  return native;
}

SocketAddress FromNative(const sockaddr_in& native) {
  SocketAddress address;
  address.m_Port = native.sin_port;
  address.m_Address = native.sin_addr.s_addr;
  return address;
}

bool NativeOption(Option option, int* level, int* name) {
  switch (option) {
    case Option::Broadcast:
      *level = SOL_SOCKET;
      *name = SO_BROADCAST;
      return true;
    case Option::SendBuffer:
      *level = SOL_SOCKET;
      *name = SO_SNDBUF;
      return true;
    case Option::ReceiveBuffer:
      *level = SOL_SOCKET;
      *name = SO_RCVBUF;
      return true;
    case Option::NoDelay:
      *level = IPPROTO_TCP;
      *name = TCP_NODELAY;
      return true;
    case Option::ReuseAddress:
      *level = SOL_SOCKET;
      *name = SO_REUSEADDR;
      return true;
  }
  return false;
}

}  // namespace

// Only the port is swapped: on a little-endian host port 80 (0x0050) is stored as 0x5000.
SocketAddress MakeAddress(uint32_t networkAddress, uint16_t hostPort) {
  SocketAddress address;
  address.m_Port = htons(hostPort);
  address.m_Address = networkAddress;
  return address;
}

uint16_t HostToNetwork16(uint16_t value) {
  return htons(value);
}
uint16_t NetworkToHost16(uint16_t value) {
  return ntohs(value);
}
uint32_t HostToNetwork32(uint32_t value) {
  return htonl(value);
}

int Startup(std::string* description, std::string* status) {
  if (description != nullptr) *description = "BSD sockets 2.2";
  if (status != nullptr) *status = "Running";
  return 0;
}

void Cleanup() {}

Socket CreateSocket(SocketType type) {
  int socketType = type == SocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
  // Close-on-exec keeps programs started by this process from inheriting the socket and holding
  // its port open.
  int made = ::socket(AF_INET, socketType | SOCK_CLOEXEC, 0);
  if (made < 0) return Fail();
  return made;
}

int Close(Socket socket) {
  return Result(::close(socket));
}

// Ends both directions but keeps the descriptor, which still needs Close.
int Shutdown(Socket socket) {
  return Result(::shutdown(socket, SHUT_RDWR));
}

int Bind(Socket socket, const SocketAddress& address) {
  sockaddr_in native = ToNative(address);
  return Result(::bind(socket, reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

int Listen(Socket socket, int backlog) {
  return Result(::listen(socket, backlog));
}

Socket Accept(Socket socket, SocketAddress* peer) {
  sockaddr_in native{};
  socklen_t length = sizeof(native);
  // On Linux the new socket does not inherit non-blocking mode from the listener, so it needs its
  // own SetNonBlocking call.
  int made = ::accept4(socket, reinterpret_cast<sockaddr*>(&native), &length, SOCK_CLOEXEC);
  if (made < 0) return Fail();
  if (peer != nullptr) *peer = FromNative(native);
  return made;
}

// On a non-blocking socket this normally answers -1 with kErrWouldBlock while the connection is
// being made; Select then tells how it ended.
int Connect(Socket socket, const SocketAddress& address) {
  sockaddr_in native = ToNative(address);
  return Result(::connect(socket, reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

// After binding to port 0 this gives the port the system chose.
int GetSocketName(Socket socket, SocketAddress* address) {
  sockaddr_in native{};
  socklen_t length = sizeof(native);
  if (::getsockname(socket, reinterpret_cast<sockaddr*>(&native), &length) < 0) return Fail();
  if (address != nullptr) *address = FromNative(native);
  return 0;
}

int Send(Socket socket, const void* data, int size) {
  if (size < 0) {
    t_LastError = kErrInvalid;
    return kSocketError;
  }
  // With a limit of 100, a send of 250 bytes passes on at most 100, and the caller must send the
  // rest from where the returned count ends.
  if (s_SendLimit > 0 && size > s_SendLimit) size = s_SendLimit;
  // Without MSG_NOSIGNAL a vanished peer would raise SIGPIPE, which ends the process by default;
  // now it comes back as kErrConnectionReset.
  return Result(::send(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL));
}

int Receive(Socket socket, void* data, int size) {
  if (size < 0) {
    t_LastError = kErrInvalid;
    return kSocketError;
  }
  // On a stream, 0 for a non-zero size means the peer has closed its side, not that nothing has
  // arrived yet.
  return Result(::recv(socket, data, static_cast<size_t>(size), 0));
}

int SendTo(Socket socket, const void* data, int size, const SocketAddress& to) {
  if (size < 0) {
    t_LastError = kErrInvalid;
    return kSocketError;
  }
  sockaddr_in native = ToNative(to);
  return Result(::sendto(socket, data, static_cast<size_t>(size), MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&native), sizeof(native)));
}

int ReceiveFrom(Socket socket, void* data, int size, SocketAddress* from, bool peek) {
  if (size < 0) {
    t_LastError = kErrInvalid;
    return kSocketError;
  }
  sockaddr_in native{};
  socklen_t length = sizeof(native);
  // MSG_TRUNC makes the call return the real length: peeking with size 4 at a 1200-byte datagram
  // copies 4 bytes and answers 1200. Without peek the part beyond size is lost.
  int flags = peek ? (MSG_PEEK | MSG_TRUNC) : 0;
  long received = ::recvfrom(socket, data, static_cast<size_t>(size), flags,
                             reinterpret_cast<sockaddr*>(&native), &length);
  if (received < 0) return Fail();
  if (from != nullptr) *from = FromNative(native);
  return static_cast<int>(received);
}

int SetNonBlocking(Socket socket) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return Fail();
  if (::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return Fail();
  return 0;
}

int SetOption(Socket socket, Option option, int value) {
  int level = 0;
  int name = 0;
  if (!NativeOption(option, &level, &name)) {
    // The same number MapErrno gives for ENOPROTOOPT, so an unknown option looks alike from either
    // source.
    t_LastError = 10042;
    return kSocketError;
  }
  return Result(::setsockopt(socket, level, name, &value, sizeof(value)));
}

int GetOption(Socket socket, Option option, int* value) {
  int level = 0;
  int name = 0;
  if (!NativeOption(option, &level, &name)) {
    t_LastError = 10042;
    return kSocketError;
  }
  socklen_t length = sizeof(*value);
  // Linux doubles the buffer sizes it is given, so a value read back can exceed the one set.
  return Result(::getsockopt(socket, level, name, value, &length));
}

int Select(int mode, Socket socket, int microseconds) {
  // poll skips negative descriptors without an error, so they are caught here.
  if (socket < 0) {
    t_LastError = kErrNotSocket;
    return kSocketError;
  }
  pollfd entry{};
  entry.fd = socket;
  entry.events = mode == 0 ? POLLIN : mode == 1 ? POLLOUT : POLLPRI;
  // poll counts in milliseconds; a wait shorter than one is a look without one.
  int result = ::poll(&entry, 1, microseconds >= 1000 ? microseconds / 1000 : 0);
  if (result < 0) return Fail();
  // poll counts a closed descriptor as a result, not a failure, and flags it with POLLNVAL.
  if ((entry.revents & POLLNVAL) != 0) {
    t_LastError = kErrNotSocket;
    return kSocketError;
  }
  if (mode == 2) {
    // A connection that failed is an exception of its socket.
    int pending = 0;
    socklen_t length = sizeof(pending);
    // Asked even when poll timed out. Reading SO_ERROR also clears it, so the pending cause is
    // used up here.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending != 0) return 1;
    return (entry.revents & (POLLPRI | POLLERR)) != 0 ? 1 : 0;
  }
  if (result == 0) return 0;
  // Hang-up and error count as readable, so that the caller goes on to Receive and learns the
  // outcome there.
  if (mode == 0) return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
  return (entry.revents & (POLLOUT | POLLERR | POLLHUP)) != 0 ? 1 : 0;
}

int GetLastError() {
  return t_LastError;
}

void SetLastError(int error) {
  t_LastError = error;
}

void SetSendLimitForTesting(int bytes) {
  s_SendLimit = bytes;
}

uint32_t ResolveHost(const char* name) {
  if (name == nullptr || *name == '\0') return 0;
  in_addr parsed{};
  if (::inet_aton(name, &parsed) != 0) return parsed.s_addr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  // getaddrinfo reports through its own codes, so a failed lookup leaves GetLastError unchanged.
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
  // Copied out before the list that holds it is freed.
  uint32_t address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return address;
}

}  // namespace plat::net
