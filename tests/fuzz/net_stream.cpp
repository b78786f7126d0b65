// A peer's TCP stream, cut into pieces the input chooses, read by a
// connection's framer. Every message it hands out must be whole and sized
// within the limits; a stream it cannot frame fails the connection.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/Connection.h"
#include "platform/debug/Debug.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    plat::debug::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 0;
  plat::net::SetNonBlocking(pair[0]);
  CConnection connection;
  connection.Init(0x0100007Fu, pair[0], 47625);
  size_t at = 0;
  while (at < size && connection.GetStatus() == CConnection::kOpen) {
    // Each piece's length is the next byte (0 means one byte).
    size_t piece = data[at] == 0 ? 1 : data[at];
    ++at;
    if (piece > size - at) piece = size - at;
    if (piece > 0 && ::write(pair[1], data + at, piece) < 0) break;
    at += piece;
    for (int calls = 0; calls < 64; ++calls) {
      const ObjectMessage* message = connection.ReceiveTcpMessage();
      if (message == nullptr) break;
      if (message->m_Size < sizeof(ObjectMessage) || message->m_Size > kMaxNetMessageSize) std::abort();
    }
  }
  connection.Close();
  ::close(pair[1]);
  return 0;
}
