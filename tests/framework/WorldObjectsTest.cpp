// The world's object table, ids and object messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/spatial/Octree.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/scene/LightList.h"
#include "net/NetServer.h"
#include "framework/session/SessionManager.h"

using namespace vntest;

namespace {

class WorldTest : public ::testing::Test {
 protected:
  ScopedTempDir m_Dir;
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);

  TrackedObject* NewTableObject(const char* name) {
    return new TrackedObject(&m_Journal, name, ObjectFlags::Networked | ObjectFlags::InWorldTable);
  }

  // A message of the given size whose header says so, the rest zero. The
  // buffer is exactly that long (the header's 7 bytes at least), so a read
  // past the size shows under the sanitizers.
  std::vector<uint8_t> MakeMessage(uint16_t size, ObjectId target, uint8_t kind, uint8_t classId = 0) {
    std::vector<uint8_t> bytes(size < 7 ? 7 : size, 0);
    std::memcpy(bytes.data(), &size, 2);
    std::memcpy(bytes.data() + 2, &target, 4);
    bytes[6] = kind;
    if (bytes.size() > 11) bytes[11] = classId;
    return bytes;
  }
  const ObjectMessage* AsMessage(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const ObjectMessage*>(bytes.data());
  }
};

TEST_F(WorldTest, ConstructionLeavesOnlyTheSessionManager) {
  EXPECT_EQ(GetGameWorld(), m_World.get());
  EXPECT_EQ(m_World->GetObjectCount(), 1u);
  CSessionManager* session = m_World->GetSessionManager();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetId(), 1u);
  EXPECT_EQ(m_World->LookupTable(1), session);
  EXPECT_TRUE(session->HasFlags(ObjectFlags::Networked));
  EXPECT_TRUE(session->HasFlags(ObjectFlags::InWorldTable));
  EXPECT_TRUE(session->HasFlags(ObjectFlags::ReplicateDestroy));
  EXPECT_NE(session->GetMessageManager(), nullptr);
  EXPECT_EQ(m_World->GetNetworkMode(), kNetworkSinglePlayer);
  EXPECT_EQ(GetNetworkMode(), kNetworkSinglePlayer);
  EXPECT_EQ(m_World->GetNextNetworkId(), 2u);
  EXPECT_EQ(m_World->GetLevel(), nullptr);
  EXPECT_FALSE(m_World->IsRunning());
  EXPECT_EQ(m_World->GetTickCount(), 0u);
  EXPECT_FLOAT_EQ(m_World->GetTickLength(), 0.033f);
  EXPECT_FLOAT_EQ(m_World->GetTimeScale(), 1.0f);
  EXPECT_NE(m_World->GetRenderContext(), nullptr);
  EXPECT_NE(m_World->GetInputMan(), nullptr);
  EXPECT_NE(m_World->GetSoundMan(), nullptr);
  EXPECT_NE(m_World->GetResourceTable(), nullptr);
  // The parameter types are the world's and everyone's.
  ASSERT_NE(m_World->GetParamManager(), nullptr);
  EXPECT_EQ(GetParamManager(), m_World->GetParamManager());
  EXPECT_NE(m_World->GetParamManager()->Find("Integer"), nullptr);
  // No cursor art in an empty folder: the world runs without a cursor.
  EXPECT_EQ(m_World->GetMouseCursor(), nullptr);
  // The AI manager comes with the first tick.
  EXPECT_EQ(m_World->GetAIManager(), nullptr);
  m_World->Tick(0.033f);
  ASSERT_NE(m_World->GetAIManager(), nullptr);
  EXPECT_EQ(m_World->AI()->m_Ticks, 1);
  // Beside the basic types: the creature constants of physics, an empty
  // "Characters" enumeration and the particle-system schema.
  CParamManager* params = m_World->GetParamManager();
  EXPECT_NE(params->Find("CreatureConstants"), nullptr);
  auto* characters = dynamic_cast<CEnumParamDef*>(params->Find("Characters"));
  ASSERT_NE(characters, nullptr);
  EXPECT_EQ(characters->GetNumItems(), 0u);
  EXPECT_NE(params->Find("ParticleSystem"), nullptr);

  m_World.reset();
  EXPECT_EQ(GetGameWorld(), nullptr);
  EXPECT_EQ(GetNetworkMode(), 0u);
  EXPECT_EQ(GetParamManager(), nullptr);
}

TEST_F(WorldTest, NetworkedObjectsTakeIdsFromTheCounter) {
  struct Case {
    ObjectId requested;
    ObjectId expectedId;
    uint32_t expectedNext;
  };
  // Counter at 2 after construction.
  const Case cases[] = {
      {kInvalidObjectId, 2, 3},   {kInvalidObjectId, 3, 4}, {10, 10, 11}, {5, 5, 11},
      {kInvalidObjectId, 11, 12},
  };
  for (const Case& c : cases) {
    TrackedObject* object = NewTableObject("o");
    ObjectId id = m_World->NotifyNewObject(object, c.requested);
    EXPECT_EQ(id, c.expectedId) << "requested " << c.requested;
    EXPECT_EQ(object->GetId(), c.expectedId);
    EXPECT_EQ(m_World->GetNextNetworkId(), c.expectedNext);
    EXPECT_EQ(m_World->LookupTable(id), object);
  }
  // Single-player objects are told they were added, active.
  EXPECT_TRUE(m_Journal.Has("add active o"));
}

TEST_F(WorldTest, ObjectsOutsideTheTableGoToTheLevel) {
  m_World->LoadLevel("test", nullptr);
  ASSERT_NE(m_World->GetLevel(), nullptr);
  // The table holds the session manager and the teams and player the level
  // made for single play.
  const size_t count = m_World->GetObjectCount();
  const ObjectId next = m_World->GetNextNetworkId();

  // Not networked: no id, not in the table, result 0; the level adds it.
  auto* local = new TrackedObject(&m_Journal, "local", ObjectFlags::LevelTicked);
  EXPECT_EQ(m_World->NotifyNewObject(local, kInvalidObjectId), 0u);
  EXPECT_EQ(local->GetId(), kInvalidObjectId);
  EXPECT_EQ(m_World->GetObjectCount(), count);
  EXPECT_TRUE(m_Journal.Has("add active local"));

  // Networked without 0x400: an id, and the level's registry holds it.
  auto* registered = new TrackedObject(&m_Journal, "registered", ObjectFlags::Networked);
  ObjectId id = m_World->NotifyNewObject(registered, kInvalidObjectId);
  EXPECT_EQ(id, next);
  EXPECT_EQ(m_World->LookupTable(id), nullptr);
  EXPECT_EQ(m_World->FindObject(id), registered);

  // A registry object is no longer found once it is dead.
  registered->MarkDead();
  EXPECT_EQ(m_World->FindObject(id), nullptr);
}

TEST_F(WorldTest, ClientDeletesObjectsItDidNotReceive) {
  m_World->SetNetworkMode(kNetworkClient);
  LogCapture log;
  struct Case {
    uint32_t flags;
    const char* line;
  };
  const Case cases[] = {
      {ObjectFlags::Networked | ObjectFlags::InWorldTable, "GameWorld: Ignoring New Object Creation\n"},
      {ObjectFlags::Networked | ObjectFlags::InWorldTable | ObjectFlags::NotifyServer,
       "GameWorld: Notifying Server of New Object\n"},
  };
  for (const Case& c : cases) {
    m_Journal.lines.clear();
    log.Clear();
    auto* object = new TrackedObject(&m_Journal, "c", c.flags);
    EXPECT_EQ(m_World->NotifyNewObject(object, kInvalidObjectId), 0u);
    EXPECT_TRUE(m_Journal.Has("delete c"));
    EXPECT_TRUE(log.Contains(c.line));
  }
  EXPECT_EQ(m_World->GetObjectCount(), 1u);
}

TEST_F(WorldTest, MessageBufferIsReusedAndFilled) {
  ObjectMessage* big = m_World->AllocMessage(52);
  ASSERT_NE(big, nullptr);
  std::memset(big, 0x11, 52);
  ObjectMessage* small = m_World->AllocMessage(7);
  EXPECT_EQ(small, big);
  const auto* bytes = reinterpret_cast<const uint8_t*>(small);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes[i], 0xCD) << i;
  // Beyond the requested size the old bytes stay.
  EXPECT_EQ(bytes[7], 0x11);
  ObjectMessage* bigger = m_World->AllocMessage(100);
  ASSERT_NE(bigger, nullptr);
  const auto* grown = reinterpret_cast<const uint8_t*>(bigger);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(grown[i], 0xCD) << i;
}

TEST_F(WorldTest, DestroyMessageMarksDeadAndNextTickRemoves) {
  TrackedObject* object = NewTableObject("victim");
  ObjectId id = m_World->NotifyNewObject(object, kInvalidObjectId);
  LogCapture log;

  ObjectMessage* message = m_World->AllocMessage(sizeof(ObjectMessage));
  message->m_Size = sizeof(ObjectMessage);
  message->m_Target = id;
  message->m_Kind = kMsgDestroy;
  // In single-player play every target is the local world.
  m_World->SendMessage(kTargetAllPeers, message, true, true);

  EXPECT_TRUE(object->IsDead());
  EXPECT_TRUE(log.Contains("GameWorld: Handling Destroy Message for Object ID=2, victim"));
  // Still found (dead objects of the table included) until the next tick.
  EXPECT_EQ(m_World->FindObject(id), object);
  EXPECT_FALSE(m_Journal.Has("delete victim"));

  m_World->Tick(0.033f);
  EXPECT_TRUE(m_Journal.Has("delete victim"));
  EXPECT_FALSE(m_Journal.Has("tick victim"));
  EXPECT_EQ(m_World->FindObject(id), nullptr);
  EXPECT_EQ(m_World->GetObjectCount(), 1u);
  // Single-player play sends no destroy message to peers.
  EXPECT_FALSE(log.Contains("Destroy Message Sent"));
}

TEST_F(WorldTest, HostAnnouncesTheDestructionOfReplicatedObjects) {
  m_World->SetNetworkMode(kNetworkHost);
  ASSERT_NE(m_World->GetNetServer(), nullptr);
  auto* replicated = new TrackedObject(
      &m_Journal, "rep", ObjectFlags::Networked | ObjectFlags::InWorldTable | ObjectFlags::ReplicateDestroy);
  auto* quiet = NewTableObject("quiet");
  ObjectId repId = m_World->NotifyNewObject(replicated, kInvalidObjectId);
  m_World->NotifyNewObject(quiet, kInvalidObjectId);
  replicated->MarkDead();
  quiet->MarkDead();
  LogCapture log;
  m_World->Tick(0.033f);
  EXPECT_TRUE(m_Journal.Has("delete rep"));
  EXPECT_TRUE(m_Journal.Has("delete quiet"));
  EXPECT_TRUE(
      log.Contains("GameWorld: Destroy Message Sent for Object ID=" + std::to_string(repId) + ", rep"));
  EXPECT_FALSE(log.Contains("quiet"));
}

TEST_F(WorldTest, LiveObjectsTickEveryWorldTick) {
  m_World->NotifyNewObject(NewTableObject("a"), kInvalidObjectId);
  m_World->Tick(0.05f);
  m_World->Tick(0.05f);
  int ticks = 0;
  for (const auto& line : m_Journal.lines) ticks += line == "tick a" ? 1 : 0;
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(m_World->GetTickCount(), 2u);
  EXPECT_DOUBLE_EQ(m_World->GetTotalGameTime(), static_cast<double>(0.05f) * 2);
  EXPECT_FLOAT_EQ(m_World->GetTickLength(), 0.05f);
}

// Messages from a peer are read only as far as their size covers the fields.
TEST_F(WorldTest, MalformedMessagesAreDroppedWithALogLine) {
  m_World->LoadLevel("test", nullptr);
  struct Case {
    const char* what;
    uint16_t size;
    ObjectId target;
    uint8_t kind;
    const char* logged;
  };
  const Case cases[] = {
      {"shorter than the header", 6, 50, kMsgCreateActive, "dropping a malformed message"},
      {"empty", 0, 50, kMsgDestroy, "dropping a malformed message"},
      {"creation without its class id", 11, 50, kMsgCreateActive, "dropping a malformed creation message"},
      {"creation without its controller", 15, 50, kMsgState, "dropping a malformed creation message"},
      {"other kind for a missing object", 7, 50, 42, "Object ID 50 Does not Exist to Receive Message"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    m_Journal.lines.clear();
    std::vector<uint8_t> bytes = MakeMessage(c.size, c.target, c.kind, 99);
    m_World->HandleMessage(7, AsMessage(bytes));
    EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
    EXPECT_TRUE(m_Journal.lines.empty()) << c.what;
    EXPECT_EQ(m_World->FindObject(c.target), nullptr) << c.what;
  }
}

TEST_F(WorldTest, CreationMessagesMakeObjectsByClass) {
  struct Case {
    uint8_t kind;
    bool accept;
    const char* added;
  };
  const Case cases[] = {
      {kMsgCreateActive, true, "add active made"},
      {kMsgState, true, "add inactive made"},
      {kMsgCreateActive, false, nullptr},
  };
  ObjectId target = 40;
  for (const Case& c : cases) {
    m_Journal.lines.clear();
    m_World->m_AcceptCreated = c.accept;
    std::vector<uint8_t> bytes = MakeMessage(kStateMsgHeaderSize, target, c.kind, 99);
    m_World->HandleMessage(3, AsMessage(bytes));
    EXPECT_TRUE(m_Journal.Has("message made kind " + std::to_string(c.kind)));
    if (c.added != nullptr) {
      EXPECT_TRUE(m_Journal.Has(c.added));
      // Single-player worlds give peers' objects their own ids.
      CGameObject* made = m_World->FindObject(m_World->GetNextNetworkId() - 1);
      ASSERT_NE(made, nullptr);
      EXPECT_STREQ(made->GetName(), "made");
    } else {
      EXPECT_TRUE(m_Journal.Has("delete made"));
    }
    ++target;
  }
  // A class the factory does not know creates nothing.
  LogCapture log;
  std::vector<uint8_t> unknown = MakeMessage(kStateMsgHeaderSize, 77, kMsgCreateActive, 200);
  size_t before = m_World->GetObjectCount();
  m_World->HandleMessage(3, AsMessage(unknown));
  EXPECT_EQ(m_World->GetObjectCount(), before);
  EXPECT_TRUE(log.Contains("cannot create an object of class 200"));
}

TEST_F(WorldTest, ALevelMadeByAMessageAndDroppedLeavesTheLiveLevelsLightsLeavingItsTree) {
  m_World->LoadLevel("test", nullptr);
  CGameLevel* level = m_World->GetLevel();
  ASSERT_NE(level, nullptr);
  level->CreateLights();
  std::vector<const void*> lights;
  for (const CLightRecord& record : level->GetLightList()->GetRecords())
    lights.push_back(static_cast<const CBoundedObject*>(record.m_pLight));
  ASSERT_FALSE(lights.empty());
  // The message a fuzz run found: a level made for a new id, which takes no
  // message and is dropped, and with it the tree it made.
  std::vector<uint8_t> bytes = MakeMessage(kStateMsgHeaderSize, 0x00F00000u, kMsgCreateActive, kClassLevel);
  m_World->HandleMessage(0, AsMessage(bytes));
  EXPECT_TRUE(m_Journal.Has("delete level 2"));
  // As the level closes, its lights go and must leave its tree first.
  level->GetLightList()->Clear();
  BoundedObjectList left;
  level->GetOctree()->CollectAll(&left, 0, true);
  for (const CBoundedObject* object : left)
    EXPECT_EQ(std::count(lights.begin(), lights.end(), static_cast<const void*>(object)), 0);
}

TEST_F(WorldTest, SendToAnUninitialisedTargetWarnsAndStillDelivers) {
  TrackedObject* object = NewTableObject("t");
  ObjectId id = m_World->NotifyNewObject(object, kInvalidObjectId);
  LogCapture log;
  ObjectMessage* message = m_World->AllocMessage(9);
  message->m_Size = 9;
  message->m_Target = id;
  message->m_Kind = 20;
  m_World->SendMessage(kTargetUninitialised, message, true, true);
  EXPECT_TRUE(log.Contains("ignoring send to unitialized network ID, objID=2, type=20, size=9"));
  EXPECT_TRUE(m_Journal.Has("message t kind 20"));
  // A null message is ignored.
  m_World->SendMessage(kTargetLocal, nullptr, true, true);
}

}  // namespace
