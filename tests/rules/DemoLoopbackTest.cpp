// A hosted game of the demo challenge (with its default savegame's base)
// over real sockets of 127.0.0.1, with the client in a second process (the
// world is one per process): the client joins the players' team, gets the
// level from the host and loads it, asks
// for its avatar and gets it, sees the host's creature and follows it when
// the host moves it. The client's malformed messages are refused by the
// host, each with a line, and change nothing.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "WorldFrames.h"
#include "core/resources/ResourceTable.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/ObjectMessage.h"
#include "net/Sockets.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/PatchChild.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/net/NetTestSupport.h"
#include "units/Creature.h"

extern char** environ;

using namespace vntest;

namespace {

constexpr const char* kClientVariable = "VN_DEMO_LOOPBACK_CLIENT";
// A shipped challenge whose default savegame holds the base: a client that
// loads it reads the savegame's structures too.
constexpr const char* kDemoLevel = "data/terrain/demo/scenario.ini";
constexpr const char* kCrewMesh = "data/objects/units/crew/crew.mesh";
// Where the host's creature stands, and where the host moves it.
const C3DVector kUnitStart(640.0f, 520.0f, 0.0f);
const C3DVector kUnitTarget(655.0f, 512.0f, 0.0f);

bool PumpFor(const std::function<void()>& step, const std::function<bool()>& done, int seconds = 20) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

std::vector<uint8_t> Message(uint16_t size, ObjectId target, uint8_t kind) {
  std::vector<uint8_t> bytes(size < 7 ? 7 : size, 0);
  std::memcpy(bytes.data(), &size, 2);
  std::memcpy(bytes.data() + 2, &target, 4);
  bytes[6] = kind;
  return bytes;
}

void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  std::memcpy(&bytes[offset], &value, 4);
}

// What the host hands its client process.
struct Brief {
  unsigned tcp = 0, hostDatagram = 0, clientDatagram = 0;
  unsigned mesh = 0, unit = 0, level = 0;

  std::string Write() const {
    char text[120];
    std::snprintf(text, sizeof(text), "%u,%u,%u,%u,%u,%u", tcp, hostDatagram, clientDatagram, mesh, unit,
                  level);
    return text;
  }
  bool Read(const char* text) {
    return text != nullptr && std::sscanf(text, "%u,%u,%u,%u,%u,%u", &tcp, &hostDatagram, &clientDatagram,
                                          &mesh, &unit, &level) == 6;
  }
};

class ScopedPorts {
 public:
  ScopedPorts(uint16_t tcp, uint16_t ownDatagram, uint16_t peerDatagram) : m_Saved(GetNetPorts()) {
    NetPorts ports;
    ports.m_Tcp = tcp;
    ports.m_Datagram = ownDatagram;
    ports.m_PeerDatagram = peerDatagram;
    ports.m_Lan = nettest::FreePort(plat::net::SocketType::Datagram);
    ports.m_Matchmaker = nettest::FreePort(plat::net::SocketType::Stream);
    ports.m_BindAddress = nettest::Loopback();
    ports.m_BroadcastAddress = nettest::Loopback();
    SetNetPorts(ports);
  }
  ~ScopedPorts() { SetNetPorts(m_Saved); }

 private:
  NetPorts m_Saved;
};

C3DVector Ground(CVarnholtWorld& world, C3DVector at) {
  if (CGameLevel* level = world.GetLevel(); level != nullptr && level->GetPatchGrid() != nullptr)
    level->GetPatchGrid()->GetRoot()->GetGroundPointXY(at, at.x, at.y, -1);
  return at;
}

CCreature* CreatureAt(CVarnholtWorld& world, ObjectId id) {
  return dynamic_cast<CCreature*>(world.FindObject(id));
}

float Distance2D(const C3DVector& a, const C3DVector& b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

// The client's half, run only as the second process of the test below. Its
// checks decide its exit status.
TEST(DemoLoopbackClient, JoinsGetsItsAvatarAndFollowsTheHostsCreature) {
  Brief brief;
  if (!brief.Read(std::getenv(kClientVariable))) GTEST_SKIP() << "runs as the client process of DemoLoopback";
  LogCapture log;
  ScopedPorts ports(uint16_t(brief.tcp), uint16_t(brief.clientDatagram), uint16_t(brief.hostDatagram));
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->SetNetworkMode(kNetworkClient);
  CNetClient* client = world->GetNetClient();
  ASSERT_NE(client, nullptr);
  ASSERT_NE(client->Connect(nettest::Loopback()), plat::net::kInvalidSocket);
  auto pump = [&] { world->UpdateNetwork(0.002f); };
  ASSERT_TRUE(PumpFor(pump, [&] { return client->IsConnected(); }));
  // The client loads no level of its own: the host's comes with the state
  // of the world once it has joined.
  ASSERT_EQ(world->GetLevel(), nullptr);

  std::vector<uint8_t> join = Message(kJoinRequestSize, kSessionManagerId, kMsgJoinRequest);
  Put32(join, 7, 1);
  Put32(join, 11, 64000);
  std::memcpy(&join[15], "client", 6);
  world->SendMessage(kTargetLocal, reinterpret_cast<ObjectMessage*>(join.data()), true, true);
  CSessionManager* session = world->GetSessionManager();
  ASSERT_NE(session, nullptr);
  auto joined = [&] {
    return session->GetLocalPlayer() != nullptr && session->GetTeamCount() == 2 &&
           session->GetState() == CSessionManager::kRunning;
  };
  ASSERT_TRUE(PumpFor(pump, joined)) << log.Text();
  CPlayer* own = session->GetLocalPlayer();
  EXPECT_EQ(own->GetOwnerId(), session->GetTeamId(1));

  // The host's level, under the host's id, loaded here from the same file:
  // its terrain is built and a client makes no teams of its own.
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr) << log.Text();
  EXPECT_EQ(level->GetId(), brief.level);
  EXPECT_EQ(world->FindObject(brief.level), level);
  EXPECT_EQ(level->GetSourceName(), kDemoLevel);
  EXPECT_NE(level->GetPatchGrid(), nullptr);
  EXPECT_TRUE(log.Contains("GameWorld: Loading the level " + std::string(kDemoLevel) + ", Object ID " +
                           std::to_string(brief.level)));
  // The savegame's base is the host's: the client makes none of it and says
  // so, rather than calling its structures unknown.
  EXPECT_TRUE(log.Contains("structure 1 of 2 belongs to the host (this game is a network client)"))
      << log.Text();
  EXPECT_FALSE(log.Contains("of a type the game does not know")) << log.Text();
  auto* varnholtLevel = dynamic_cast<CVarnholtLevel*>(level);
  ASSERT_NE(varnholtLevel, nullptr);
  EXPECT_TRUE(varnholtLevel->GetStructureList().empty());

  // The host's creature came with the world's state, in its picture.
  CCreature* unit = CreatureAt(*world, brief.unit);
  ASSERT_NE(unit, nullptr) << log.Text();
  ASSERT_NE(unit->GetSceneNode(), nullptr);
  EXPECT_STREQ(unit->GetSceneNode()->m_pSourceMesh->GetName(), kCrewMesh);
  EXPECT_LT(Distance2D(unit->GetWorldTransform().position, kUnitStart), 0.01f);

  own->RequestAvatar(brief.mesh, kClassCreature);
  ASSERT_TRUE(PumpFor(pump, [&] { return dynamic_cast<CCreature*>(own->GetAvatar()) != nullptr; }))
      << log.Text();
  auto* avatar = dynamic_cast<CCreature*>(own->GetAvatar());
  ASSERT_NE(avatar->GetSceneNode(), nullptr);
  EXPECT_STREQ(avatar->GetSceneNode()->m_pSourceMesh->GetName(), kCrewMesh);
  const ObjectId avatarId = avatar->GetId();

  // Malformed messages, one of each kind, then the ready message: the host
  // takes a link's messages in order, so once it sees the player ready it
  // has judged every one before.
  std::vector<std::vector<uint8_t>> sends;
  sends.push_back(Message(20, avatarId, kMsgState));                 // a state for its avatar
  sends.push_back(Message(7, avatarId, 30));                         // a kind its avatar does not take
  sends.push_back(Message(9, own->GetId(), kMsgAvatarRequest));      // an avatar request cut short
  sends.push_back(Message(11, own->GetId(), kMsgNewAvatar));         // an avatar it gives itself
  sends.push_back(Message(20, kSessionManagerId, kMsgJoinRequest));  // a join cut short
  std::vector<uint8_t> creation = Message(kStateMsgHeaderSize, 4000, kMsgCreateActive);
  creation[kStateMsgClassOffset] = kClassCreature;
  sends.push_back(creation);                                         // an object of its own making
  std::vector<uint8_t> levelState = Message(kStateMsgHeaderSize + 4, brief.level, kMsgState);
  levelState[kStateMsgClassOffset] = kClassLevel;
  sends.push_back(levelState);  // a level of its own choosing
  sends.push_back(Message(7, own->GetId(), kMsgPlayerReady));
  for (auto& bytes : sends)
    world->SendMessage(kTargetLocal, reinterpret_cast<ObjectMessage*>(bytes.data()), true, true);

  // The host moves its creature once it has judged them; the client sees it.
  EXPECT_TRUE(PumpFor(pump, [&] {
    CCreature* seen = CreatureAt(*world, brief.unit);
    return seen != nullptr && Distance2D(seen->GetWorldTransform().position, kUnitTarget) < 0.01f;
  })) << "the host's creature did not move here";
  EXPECT_EQ(own->GetAvatar(), avatar) << "nothing else changed";
  world->SetNetworkMode(kNetworkSinglePlayer);
  world->CloseLevel(true);
}

TEST(DemoLoopback, AClientSharesTheDemoLevelGetsItsAvatarAndSeesTheHostsCreatureMove) {
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
  LogCapture log;
  const uint16_t hostDatagram = nettest::FreePort(plat::net::SocketType::Datagram);
  const uint16_t clientDatagram = nettest::FreePort(plat::net::SocketType::Datagram);
  ScopedPorts ports(nettest::FreePort(plat::net::SocketType::Stream), hostDatagram, clientDatagram);
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->SetNetworkMode(kNetworkHost);
  ASSERT_NE(world->GetNetServer(), nullptr);
  EXPECT_NE(world->GetMatchmaker(), nullptr) << "a host starts its match-maker client";
  world->GetNetServer()->Start("loopback", nullptr, 0);
  world->LoadLevel(kDemoLevel, nullptr);
  ASSERT_NE(world->GetLevel(), nullptr);
  CSessionManager* session = world->GetSessionManager();
  ASSERT_EQ(session->GetTeamCount(), 2) << "the level made its teams";
  CTeam* players = session->GetTeam(1);
  ASSERT_EQ(players->GetStartPositionCount(), 1u);
  auto* hostVarnholtLevel = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(hostVarnholtLevel, nullptr);
  ASSERT_FALSE(hostVarnholtLevel->GetStructureList().empty()) << "the challenge's savegame placed its base";

  CResourceTable* resources = world->GetResourceTable();
  const int32_t mesh = resources->Register(kCrewMesh);
  ASSERT_GE(mesh, 0);
  // The host's own creature, standing in the clearing.
  std::unique_ptr<CGameObject> made(world->CreateObjectByType(kClassCreature));
  auto* unit = dynamic_cast<CCreature*>(made.get());
  ASSERT_NE(unit, nullptr);
  unit->CreateMeshInstance(static_cast<CShadedMesh*>(resources->Get(mesh)), 0, 0);
  ASSERT_NE(unit->GetSceneNode(), nullptr);
  COrientation at;
  at.position = Ground(*world, kUnitStart);
  unit->GetSceneNode()->SetLocalTransform(at);
  const ObjectId unitId = world->NotifyNewObject(made.release(), kInvalidObjectId);
  ASSERT_NE(CreatureAt(*world, unitId), nullptr);

  Brief brief;
  brief.tcp = GetNetPorts().m_Tcp;
  brief.hostDatagram = hostDatagram;
  brief.clientDatagram = clientDatagram;
  brief.mesh = unsigned(mesh);
  brief.unit = unitId;
  CGameLevel* hostLevel = world->GetLevel();
  brief.level = hostLevel->GetId();
  ASSERT_NE(brief.level, 0u);
  ASSERT_EQ(world->FindObject(brief.level), world->GetLevel());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.push_back(std::string(kClientVariable) + "=" + brief.Write());
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=DemoLoopbackClient.*";
  char* argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = -1;
  auto exited = [&] { return waitpid(child, &status, WNOHANG) == child; };

  auto pump = [&] { vntest::RunWorldFrame(*world, 0.02f); };
  CPlayer* joined = nullptr;
  auto findJoined = [&] {
    for (ObjectId id : session->m_Players) {
      auto* player = dynamic_cast<CPlayer*>(world->FindObject(id));
      if (player != nullptr && player->m_ConnectionId != 0 && player->m_ConnectionId != CPlayer::kHostConnection)
        joined = player;
    }
    return joined != nullptr;
  };
  bool ok = PumpFor(pump, findJoined, 30);
  EXPECT_TRUE(ok) << "no player joined";
  if (ok) {
    EXPECT_EQ(joined->FindControllingTeam(), players);
    session->StartSession();
    ok = PumpFor(pump, [&] { return joined->IsReady(); }, 30);
    EXPECT_TRUE(ok) << "the player's ready message did not arrive";
  }
  if (ok) {
    // The avatar stands at the players' start marker, controlled by the
    // client's player, where the malformed states left it.
    auto* avatar = dynamic_cast<CCreature*>(joined->GetAvatar());
    ASSERT_NE(avatar, nullptr) << log.Text();
    EXPECT_EQ(avatar->GetOwnerId(), joined->GetId());
    const float* start = players->m_StartPositions[0].m_Position;
    EXPECT_LT(Distance2D(avatar->GetWorldTransform().position, C3DVector(start[0], start[1], start[2])), 0.01f);
    EXPECT_EQ(players->m_AvatarIds, (std::vector<ObjectId>{avatar->GetId()}));
    const std::string avatarId = std::to_string(avatar->GetId());
    const std::string playerId = std::to_string(joined->GetId());
    for (const std::string& line : std::vector<std::string>{
             "GameWorld: refusing a message of type 3 for Object ID " + avatarId,
             "GameWorld: Object ID " + avatarId + " (<Creature>) refused a message of type 30",
             "GameWorld: Object ID " + playerId + " (<Player>) refused a message of type 14 (size 9)",
             "GameWorld: refusing a message of type 15 for Object ID " + playerId,
             std::string("GameWorld: Object ID 1 (<Session Manager>) refused a message of type 14 (size 20)"),
             std::string("GameWorld: refusing a message of type 2 for Object ID 4000"),
             "GameWorld: refusing a message of type 3 for Object ID " + std::to_string(brief.level),
         }) {
      EXPECT_TRUE(log.Contains(line)) << line;
    }
    EXPECT_EQ(joined->m_ControlledObjects, (std::vector<ObjectId>{avatar->GetId()}));
    EXPECT_EQ(session->m_Players.size(), 1u) << "the short join made no player";
    EXPECT_EQ(world->FindObject(4000), nullptr);
    EXPECT_EQ(world->GetLevel(), hostLevel);
    EXPECT_EQ(hostLevel->GetSourceName(), kDemoLevel);
    // The host moves its creature; the client sees it and ends.
    COrientation moved;
    moved.position = Ground(*world, kUnitTarget);
    CreatureAt(*world, unitId)->GetSceneNode()->SetLocalTransform(moved);
    CreatureAt(*world, unitId)->AddFlags(ObjectFlags::StateChanged);
  }
  if (!PumpFor(pump, exited, 30)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the client process did not end";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the client process failed its checks";
  world->SetNetworkMode(kNetworkSinglePlayer);
  world->CloseLevel(true);
}

}  // namespace
