// Sessions over real sockets of 127.0.0.1: a host's routing to every peer
// (with and without its own world), and a client in a second process (the
// world is one per process) that joins, gets its player and the teams, steers
// its avatar, is refused what another player owns, and leaves.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../net/NetTestSupport.h"
#include "../WorldTestSupport.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/GameWorld.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

// POSIX leaves this declaration to the program. The parent copies the list to build the child's
// environment.
extern char** environ;

using namespace vntest;

namespace {

// Carries the brief to the second process. Its absence is what makes the client test skip itself
// in a normal run.
constexpr const char* kClientVariable = "VN_LOOPBACK_SESSION_CLIENT";
// A message kind of the avatar's own (its controls).
constexpr uint8_t kControlKind = 30;

uint32_t LoopbackAddress(uint8_t last) {
  return htonl(0x7F000000u | last);
}

// Runs step until done answers true or ten seconds pass; true when done.
bool PumpFor(const std::function<void()>& step, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Builds the 7-byte header, with the size at 0, the target id at 2 and the kind at 6, and leaves
// the rest zero. A size of 9 leaves bytes 7 and 8 for content. The buffer never falls below 7
// bytes, so the header writes stay inside it, even though the size field holds the number as
// given.
std::vector<uint8_t> Message(uint16_t size, ObjectId target, uint8_t kind) {
  std::vector<uint8_t> bytes(size < 7 ? 7 : size, 0);
  std::memcpy(bytes.data(), &size, 2);
  std::memcpy(bytes.data() + 2, &target, 4);
  bytes[6] = kind;
  return bytes;
}

// Offsets such as 7 and 11 are not aligned, hence the copy instead of a pointer cast. The caller
// must leave four bytes from the offset on.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

// What the host hands its client process: the ports, seen from the client,
// and the ids of the objects the client will speak to.
struct ClientBrief {
  uint16_t tcp = 0;
  uint16_t hostDatagram = 0;
  uint16_t clientDatagram = 0;
  ObjectId avatar = 0;
  ObjectId foreign = 0;
  ObjectId other = 0;
  ObjectId blue = 0;

  // Seven numbers of at most ten digits and six commas need 76 characters, well within the buffer.
  // The order must match Read.
  std::string Write() const {
    char text[160];
    std::snprintf(text, sizeof(text), "%u,%u,%u,%u,%u,%u,%u", tcp, hostDatagram, clientDatagram, avatar,
                  foreign, other, blue);
    return text;
  }
  // A null text, as getenv gives for an unset variable, and a text with fewer than seven numbers
  // both answer false. The fields are assigned after that test, so a failed read leaves them
  // untouched.
  bool Read(const char* text) {
    unsigned values[7];
    if (text == nullptr || std::sscanf(text, "%u,%u,%u,%u,%u,%u,%u", &values[0], &values[1], &values[2],
                                       &values[3], &values[4], &values[5], &values[6]) != 7) {
      return false;
    }
    tcp = static_cast<uint16_t>(values[0]);
    hostDatagram = static_cast<uint16_t>(values[1]);
    clientDatagram = static_cast<uint16_t>(values[2]);
    avatar = values[3];
    foreign = values[4];
    other = values[5];
    blue = values[6];
    return true;
  }
};

class ScopedPorts {
 public:
  // The initialiser list runs before the body, so the old ports are saved before the new ones
  // replace them.
  explicit ScopedPorts(const NetPorts& ports) : m_Saved(GetNetPorts()) { SetNetPorts(ports); }
  ~ScopedPorts() { SetNetPorts(m_Saved); }

 private:
  NetPorts m_Saved;
};

// Both processes use the same address, so their datagram ports must differ. The host passes its
// own port first and the client's second; the client passes the same two the other way round.
NetPorts LoopbackPorts(uint16_t tcp, uint16_t ownDatagram, uint16_t peerDatagram) {
  NetPorts ports;
  ports.m_Tcp = tcp;
  ports.m_Datagram = ownDatagram;
  ports.m_PeerDatagram = peerDatagram;
  ports.m_Lan = nettest::FreePort(plat::net::SocketType::Datagram);
  ports.m_Matchmaker = nettest::FreePort(plat::net::SocketType::Stream);
  ports.m_BindAddress = nettest::Loopback();
  ports.m_BroadcastAddress = nettest::Loopback();
  return ports;
}

class HostWorld {
 public:
  // Declared before the world that holds its address, so it is destroyed after it.
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);

  HostWorld() {
    m_World->SetNetworkMode(kNetworkHost);
    m_World->GetNetServer()->Start("loopback", nullptr, 0);
  }
  // Leaves host mode while the world still exists; the members are destroyed after this body.
  ~HostWorld() { m_World->SetNetworkMode(kNetworkSinglePlayer); }
  CSessionManager* Session() { return m_World->GetSessionManager(); }
  CTeam* AddTeam(const char* name) {
    auto* team = new CTeam();
    team->SetTeamName(name);
    // The new object is handed to the world here, and callers read its id only afterwards.
    m_World->NotifyNewObject(team, kInvalidObjectId);
    return team;
  }
  CPlayer* AddPlayer(const char* name, ObjectId team, uint32_t connection) {
    auto* player = new CPlayer();
    player->Init(name, team, connection, 80000);
    m_World->NotifyNewObject(player, kInvalidObjectId);
    return player;
  }
  TrackedObject* AddObject(const char* name) {
    auto* object = new TrackedObject(&m_Journal, name, ObjectFlags::Networked | ObjectFlags::InWorldTable);
    m_World->NotifyNewObject(object, kInvalidObjectId);
    return object;
  }
  // The step of 0.002 seconds matches the 2 ms pause in PumpFor.
  void Pump() { m_World->UpdateNetwork(0.002f); }
};

// A peer at 127.0.0.<last> linked to the host's listening port.
class RawPeer {
 public:
  // Binding to 127.0.0.<last> before connecting gives the link that source address, which matches
  // the connection given to AddPlayer. The socket becomes non-blocking after Connect, so the link
  // is requested in blocking mode and Read can later stop when nothing waits.
  RawPeer(uint8_t last, uint16_t port) {
    m_Socket = plat::net::CreateSocket(plat::net::SocketType::Stream);
    plat::net::Bind(m_Socket, plat::net::MakeAddress(LoopbackAddress(last), 0));
    plat::net::Connect(m_Socket, plat::net::MakeAddress(nettest::Loopback(), port));
    plat::net::SetNonBlocking(m_Socket);
  }
  ~RawPeer() { plat::net::Close(m_Socket); }
  // A copy would close the same socket a second time.
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  void Read() {
    uint8_t chunk[512];
    for (;;) {
      const int got = plat::net::Receive(m_Socket, chunk, sizeof(chunk));
      // No data yet, a closed link and an error all end the loop; what came before is kept.
      if (got <= 0) break;
      m_Received.insert(m_Received.end(), chunk, chunk + got);
    }
  }
  std::vector<uint8_t> m_Received;

 private:
  NetSocket m_Socket;
};

TEST(LoopbackSession, AHostSendsToEveryoneWithItsOwnWorldAndToAllPeersWithout) {
  const uint16_t datagram = nettest::FreePort(plat::net::SocketType::Datagram);
  // No second process takes part, so one datagram port can serve as both its own and the peer's.
  ScopedPorts ports(LoopbackPorts(nettest::FreePort(plat::net::SocketType::Stream), datagram, datagram));
  HostWorld host;
  CTeam* team = host.AddTeam("red");
  CPlayer* local = host.AddPlayer("local", team->GetId(), CPlayer::kHostConnection);
  host.Session()->m_LocalPlayerId = local->GetId();
  host.AddPlayer("second", team->GetId(), LoopbackAddress(2));
  host.AddPlayer("third", team->GetId(), LoopbackAddress(3));
  TrackedObject* target = host.AddObject("target");
  RawPeer second(2, GetNetPorts().m_Tcp);
  RawPeer third(3, GetNetPorts().m_Tcp);
  ASSERT_TRUE(
      PumpFor([&] { host.Pump(); }, [&] { return host.m_World->GetNetServer()->GetConnectionCount() == 2; }));
  // Whatever the host sent on linking is read and thrown away, because the checks below compare
  // the whole received buffer with one message.
  second.Read();
  third.Read();
  second.m_Received.clear();
  third.m_Received.clear();

  struct Case {
    MessageTarget destination;
    uint8_t kind;
    bool local;
  };
  // Both targets must reach the two peers, but only the first may reach the host's own world. The
  // kinds differ because the journal is not cleared between the cases.
  const Case cases[] = {{kTargetEveryone, 31, true}, {kTargetAllPeers, 32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    // Nine bytes are the header and two content bytes, which show that content is carried along
    // unchanged.
    std::vector<uint8_t> bytes = Message(9, target->GetId(), c.kind);
    bytes[7] = 0xAB;
    bytes[8] = 0xCD;
    host.m_World->SendMessage(c.destination, reinterpret_cast<ObjectMessage*>(bytes.data()), true, true);
    const bool arrived = PumpFor(
        [&] {
          host.Pump();
          second.Read();
          third.Read();
        },
        [&] { return second.m_Received.size() >= bytes.size() && third.m_Received.size() >= bytes.size(); });
    ASSERT_TRUE(arrived);
    // The wait ends at nine bytes or more, so this comparison also catches a message that arrives
    // twice.
    EXPECT_EQ(second.m_Received, bytes);
    EXPECT_EQ(third.m_Received, bytes);
    EXPECT_EQ(host.m_Journal.Has("message target kind " + std::to_string(c.kind)), c.local);
    second.m_Received.clear();
    third.m_Received.clear();
  }
}

// The client's half, run only as the second process of the test below.
TEST(LoopbackSessionClient, JoinsSteersItsAvatarAndLeaves) {
  ClientBrief brief;
  // In a normal run the variable is unset, Read answers false and the test is skipped.
  if (!brief.Read(std::getenv(kClientVariable)))
    GTEST_SKIP() << "runs as the client process of LoopbackSession";
  ScopedPorts ports(LoopbackPorts(brief.tcp, brief.clientDatagram, brief.hostDatagram));
  Journal journal;
  auto world = std::make_unique<TestWorld>(&journal);
  world->SetNetworkMode(kNetworkClient);
  CNetClient* client = world->GetNetClient();
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->Connect(nettest::Loopback()), plat::net::kInvalidSocket);
  auto pump = [&] { world->UpdateNetwork(0.002f); };
  // Connect just starts the link, so the join waits until the client reports it as connected.
  ASSERT_TRUE(PumpFor(pump, [&] { return client->IsConnected(); }));

  // Join the second team by its index.
  std::vector<uint8_t> join = Message(kJoinRequestSize, kSessionManagerId, kMsgJoinRequest);
  // The team index is at 7, the rate at 11 and the name from 15. Index 1 is "blue", the second
  // team the host adds. The six name bytes need no terminator of their own because the message is
  // filled with zeros.
  Put32(join, 7, 1);
  Put32(join, 11, 64000);
  std::memcpy(&join[15], "client", 6);
  world->SendMessage(kTargetLocal, reinterpret_cast<ObjectMessage*>(join.data()), true, true);

  CSessionManager* session = world->GetSessionManager();
  ASSERT_NE(session, nullptr);
  // The host gives the player its avatar before it starts the session. Waiting for the running
  // state therefore ensures that the control message below is not refused for coming too early.
  auto joined = [&] {
    return session->GetLocalPlayer() != nullptr && session->GetTeamCount() == 2 &&
           session->GetState() == CSessionManager::kRunning;
  };
  ASSERT_TRUE(PumpFor(pump, joined)) << "players " << session->m_Players.size() << ", teams "
                                     << session->GetTeamCount() << ", state " << session->GetState();
  CPlayer* own = session->GetLocalPlayer();
  EXPECT_STREQ(own->GetPlayerName(), "client");
  // A player's owner is its team.
  EXPECT_EQ(own->GetOwnerId(), brief.blue);
  ASSERT_NE(session->GetTeam(1), nullptr);
  EXPECT_STREQ(session->GetTeam(1)->GetTeamName(), "blue");
  EXPECT_EQ(session->GetTeamId(1), brief.blue);

  // What another player owns first, then its own: the host takes messages in
  // order, so once it sees the last it has judged every one before.
  std::vector<std::vector<uint8_t>> sends;
  sends.push_back(Message(7, brief.foreign, kControlKind));
  sends.push_back(Message(7, brief.other, kMsgPlayerReady));
  std::vector<uint8_t> switchOther = Message(16, kSessionManagerId, kMsgSwitchTeam);
  // A team switch names the player at 7 and the wanted team at 11; here the player is someone
  // else's.
  Put32(switchOther, 7, brief.other);
  Put32(switchOther, 11, brief.blue);
  sends.push_back(switchOther);
  std::vector<uint8_t> claim = Message(11, own->GetId(), kMsgNewAvatar);
  // The claim goes to the client's own player but names an avatar that another player controls.
  Put32(claim, 7, brief.foreign);
  sends.push_back(claim);
  sends.push_back(Message(7, brief.avatar, kControlKind));
  // Must stay last: the host waits for this ready flag before it checks that the others were
  // refused.
  sends.push_back(Message(7, own->GetId(), kMsgPlayerReady));
  for (auto& bytes : sends) {
    world->SendMessage(kTargetLocal, reinterpret_cast<ObjectMessage*>(bytes.data()), true, true);
  }
  // The host pauses the session once it has judged them all; then the
  // client leaves.
  EXPECT_TRUE(PumpFor(pump, [&] { return session->GetState() == CSessionManager::kPaused; }));
  world->SetNetworkMode(kNetworkSinglePlayer);
}

TEST(LoopbackSession, AClientProcessJoinsIsHeldToItsOwnObjectsAndLeaves) {
  const uint16_t hostDatagram = nettest::FreePort(plat::net::SocketType::Datagram);
  uint16_t clientDatagram = nettest::FreePort(plat::net::SocketType::Datagram);
  ScopedPorts ports(
      LoopbackPorts(nettest::FreePort(plat::net::SocketType::Stream), hostDatagram, clientDatagram));
  HostWorld host;
  CTeam* red = host.AddTeam("red");
  CTeam* blue = host.AddTeam("blue");
  CPlayer* other = host.AddPlayer("other", red->GetId(), LoopbackAddress(9));
  TrackedObject* foreign = host.AddObject("foreign");
  other->AddControlledObject(foreign->GetId());
  // Nobody controls this avatar until the client's player has joined.
  TrackedObject* avatar = host.AddObject("avatar");

  ClientBrief brief;
  brief.tcp = GetNetPorts().m_Tcp;
  brief.hostDatagram = hostDatagram;
  brief.clientDatagram = clientDatagram;
  brief.avatar = avatar->GetId();
  brief.foreign = foreign->GetId();
  brief.other = other->GetId();
  brief.blue = blue->GetId();

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  // The whole list is filled before pointers are taken, since a later push_back could move the
  // strings and leave envp pointing at freed memory.
  environment.push_back(std::string(kClientVariable) + "=" + brief.Write());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // The running test program starts itself again, and the filter limits the child to the client's
  // half.
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=LoopbackSessionClient.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = -1;
  // WNOHANG answers 0 while the child runs, so the host can keep pumping. Once it returns the
  // child's id, the process is reaped and the status is set; PumpFor then stops at once and does
  // not ask again.
  auto exited = [&] { return waitpid(child, &status, WNOHANG) == child; };

  CSessionManager* session = host.Session();
  auto pump = [&] { host.Pump(); };
  CPlayer* joined = nullptr;
  auto findJoined = [&] {
    for (ObjectId id : session->m_Players) {
      auto* player = dynamic_cast<CPlayer*>(host.m_World->FindObject(id));
      if (player != nullptr && player->m_ConnectionId == LoopbackAddress(1)) joined = player;
    }
    return joined != nullptr;
  };
  // Failures up to the exit wait are recorded without leaving the test, so the child is always
  // waited for. The flag skips stages that would need a missing player.
  bool ok = PumpFor(pump, findJoined);
  EXPECT_TRUE(ok) << "no player joined";
  if (ok) {
    EXPECT_STREQ(joined->GetPlayerName(), "client");
    EXPECT_EQ(joined->GetOwnerId(), blue->GetId());
    joined->AddControlledObject(avatar->GetId());
    session->StartSession();
    ok = PumpFor(pump, [&] { return joined->IsReady(); });
    EXPECT_TRUE(ok) << "the player's own message did not arrive";
  }
  if (ok) {
    // The ready message came last, so by now the earlier ones have been judged and the absences
    // below mean refusal, not delay.
    EXPECT_TRUE(host.m_Journal.Has("message avatar kind 30"));
    EXPECT_FALSE(host.m_Journal.Has("message foreign kind 30"));
    EXPECT_FALSE(other->IsReady());
    EXPECT_EQ(other->GetOwnerId(), red->GetId());
    EXPECT_FALSE(joined->Controls(foreign->GetId()));
    // This is the client's signal to leave.
    session->PauseSession();
    // The client leaves: its player stays, marked as gone.
    EXPECT_TRUE(PumpFor(pump, [&] { return joined->IsDisconnected(); }));
  }
  // Pumping goes on while the child shuts down. After ten seconds it is killed, and the blocking
  // waitpid collects it so that no zombie remains.
  if (!PumpFor(pump, exited)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the client process did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the client process failed its checks";
}

}  // namespace
