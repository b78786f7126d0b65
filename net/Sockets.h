#pragma once
// The socket layer every network part uses: start-up, socket options, one
// short poll of a socket, the one datagram socket all connections of the
// process share (with its receive buffer and byte counter), and the texts of
// the error numbers. Main thread only; every socket is non-blocking.

#include <cstdint>

#include "net/ObjectMessage.h"
#include "platform/net/Net.h"

using NetSocket = plat::net::Socket;

// The ports and addresses the game talks on. The defaults are the game's;
// tests put them on free ports of 127.0.0.1 and send the LAN announcements
// there too, so nothing leaves the machine.
struct NetPorts {
  uint16_t m_Tcp = 47624;
  uint16_t m_Datagram = 47625;      // the shared datagram socket binds here
  uint16_t m_PeerDatagram = 47625;  // and sends a peer's datagrams here
  uint16_t m_Lan = 47626;
  uint16_t m_Matchmaker = 8998;
  uint32_t m_BindAddress = 0;                 // network order; 0 every local address
  uint32_t m_BroadcastAddress = 0xFFFFFFFFu;  // network order
};
const NetPorts& GetNetPorts();
void SetNetPorts(const NetPorts& ports);

// Always succeeds here (the log names the implementation); a failing start
// would leave the game without a network, never end it.
void WinsockStartup();
void WinsockCleanup();

int SetNonBlocking(NetSocket socket);
int SetBroadcast(NetSocket socket);
int GetLastSocketError();
// True unless the code is 10035 (would block).
bool IsNotWouldBlock(int code);
// One poll with a time-out of 100 microseconds: mode 0 readable, 1 writable,
// 2 the exception set; any other mode answers 0 without a poll.
int SelectSocket(int mode, NetSocket socket);
const char* WinsockErrorText(int code);

// Creates the shared datagram socket bound to the port unless it exists.
void CreateDatagramSocket(uint16_t port);
void CloseDatagramSocket();
NetSocket GetDatagramSocket();
// The next datagram that carries one whole message, or null when none is
// waiting. A datagram whose size word is below a header or differs from the
// bytes that arrived is dropped. The answer stays valid until the next call;
// the sender's address (network order) goes to the out parameter.
const ObjectMessage* ReceiveDatagram(uint32_t* sourceAddress);
// The sum of the size words of the datagrams taken since the last reset.
uint32_t GetDatagramBytesReceived();
void ResetDatagramBytesReceived();

// The largest message either stream carries: the receive buffers' size.
inline constexpr uint32_t kMaxNetMessageSize = 2048;
