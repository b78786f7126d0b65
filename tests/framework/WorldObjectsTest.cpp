// The world's object table, ids and object messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/spatial/Octree.h"
#include "framework/level/GameLevel.h"
#include "framework/session/SessionManager.h"
#include "framework/world/GameWorld.h"
#include "net/NetServer.h"
#include "platform/fs/FileSystem.h"
#include "render/scene/LightList.h"

using namespace vntest;

namespace {

// Gives each test its own world, with a journal in which tracked objects record being added,
// ticked, messaged and deleted. The member order matters: the folder and the journal are made
// before the world and destroyed after it, so objects deleted by the world's destructor still have
// a journal to write to.
class WorldTest : public ::testing::Test {
 protected:
  ScopedTempDir m_Dir;
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);

  // Returns a raw pointer that the caller hands to NotifyNewObject; from then on the world deletes
  // the object. ReplicateDestroy is deliberately left out, which is what lets the host test use
  // such an object as the one whose end goes unannounced.
  TrackedObject* NewTableObject(const char* name) {
    return new TrackedObject(&m_Journal, name, ObjectFlags::Networked | ObjectFlags::InWorldTable);
  }

  // A message of the given size whose header says so, the rest zero. The
  // buffer is exactly that long (the header's 7 bytes at least), so a read
  // past the size shows under the sanitizers.
  std::vector<uint8_t> MakeMessage(uint16_t size, ObjectId target, uint8_t kind, uint8_t classId = 0) {
    std::vector<uint8_t> bytes(size < 7 ? 7 : size, 0);
    // The fields are copied byte by byte because the target starts at offset 2, which is not
    // aligned for a four-byte id. The size written is the requested one even where the buffer was
    // widened to 7, so a message can claim 0 or 6 bytes.
    std::memcpy(bytes.data(), &size, 2);
    std::memcpy(bytes.data() + 2, &target, 4);
    bytes[6] = kind;
    // The class id is the twelfth byte, so a size of 11 has no room for it and it is left out; a
    // size of 15 carries it.
    if (bytes.size() > 11) bytes[11] = classId;
    return bytes;
  }
  // Only views the bytes, so the vector must live as long as the pointer is used. A temporary
  // passed straight into HandleMessage is fine: it lasts until the end of that full expression.
  const ObjectMessage* AsMessage(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const ObjectMessage*>(bytes.data());
  }
};

TEST_F(WorldTest, ConstructionLeavesOnlyTheSessionManager) {
  EXPECT_EQ(GetGameWorld(), m_World.get());
  EXPECT_EQ(m_World->GetObjectCount(), 1u);
  CSessionManager* session = m_World->GetSessionManager();
  ASSERT_NE(session, nullptr);
  // The session manager takes the first id, which is why the counter stands at 2 below and why
  // other tests expect their first object to get id 2.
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

  // Destroying the world must also clear what the free functions return: the world and parameter
  // manager become null and the network mode reads 0.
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
  // The cases share one world and depend on their order. Two automatic ids take 2 and 3, then a
  // request for 10 moves the counter to 11. A request for 5 is granted but leaves the counter at
  // 11, so the last automatic id is 11 and not 6: the counter only moves forward.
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
  // Read after the level has loaded, since the objects it makes take ids of their own; a fixed
  // number here would break whenever the level makes more or fewer of them.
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
  // The two lookups differ: LookupTable sees the world's own table only, while FindObject also
  // reaches the level's registry.
  EXPECT_EQ(m_World->LookupTable(id), nullptr);
  EXPECT_EQ(m_World->FindObject(id), registered);

  // A registry object is no longer found once it is dead.
  registered->MarkDead();
  // This differs from the world's table, where a dead object is still found until the next tick
  // removes it.
  EXPECT_EQ(m_World->FindObject(id), nullptr);
}

// A networked object that the world keeps in its own table and that has
// bounds stands in the current level's scene as the level's own objects do:
// in its octree, which it leaves when the level goes; it stays the world's.
class TableBody : public TrackedObject, public CBoundedObject {
 public:
  // The box is set in the constructor, so the bounds are already valid when NotifyNewObject puts
  // the body into the level's octree. m_Bounds belongs to a base class and so cannot be set in the
  // initializer list.
  TableBody(Journal* journal, const CBox& box)
      : TrackedObject(journal, "body", ObjectFlags::Networked | ObjectFlags::InWorldTable) {
    m_Bounds = box;
  }
};

TEST_F(WorldTest, ABoundedObjectOfTheTableStandsInTheLevelsOctreeUntilTheLevelGoes) {
  m_World->LoadLevel("test", nullptr);
  COctree* octree = m_World->GetOctree();
  ASSERT_NE(octree, nullptr);
  const CBox box(C3DVector(-10, -10, -10), C3DVector(10, 10, 10));
  // The tree gets its extent before the body is announced. The body reaches 10 units each way from
  // the origin and the root box 100, so the body lies well inside.
  octree->Init(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
  auto* body = new TableBody(&m_Journal, box);
  const ObjectId id = m_World->NotifyNewObject(body, kInvalidObjectId);
  ASSERT_EQ(m_World->LookupTable(id), body);
  BoundedObjectList found;
  octree->QueryBox(box, &found, 0, 0);
  EXPECT_NE(std::find(found.begin(), found.end(), body), found.end()) << "not in the level's octree";

  // Closing the level has to take the body out of the octree without deleting it. If the
  // registered flag stayed set, the body would still count as part of a tree that is gone.
  m_World->CloseLevel(false);
  EXPECT_FALSE(m_Journal.Has("delete body")) << "the level deleted what the world keeps";
  ASSERT_EQ(m_World->LookupTable(id), body);
  EXPECT_EQ(body->CBoundedObject::GetFlags() & kBoundedRegistered, 0u);
  // Unlike MarkDead, which waits for a tick, RemoveObject deletes the object at once.
  m_World->RemoveObject(id);
  EXPECT_TRUE(m_Journal.Has("delete body"));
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
    // On a client the object is deleted inside this call and 0 comes back, whether or not the
    // server is notified. The pointer dangles afterwards, so the checks below use only the journal
    // and the log.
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
  // Messages share one buffer, so a message from AllocMessage holds its contents only until the
  // next call. Anyone who needs the bytes for longer has to copy them.
  EXPECT_EQ(small, big);
  const auto* bytes = reinterpret_cast<const uint8_t*>(small);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bytes[i], 0xCD) << i;
  // Beyond the requested size the old bytes stay.
  EXPECT_EQ(bytes[7], 0x11);
  // A request larger than the earlier ones may move the buffer, so the older pointers are not used
  // after this line. The whole new length must carry the fill, not just the part that was added.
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
  // The buffer arrives filled with 0xCD, so size, target and kind must all be set before sending;
  // a field left out would be read as fill bytes.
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

  // Dead objects are removed before the live ones are ticked, so the victim is deleted without
  // getting one last tick.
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
  // The capture starts only after both objects exist, so a line naming "quiet" could come only
  // from its destruction.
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
  // Whole lines are compared, so only the ticks of this one object count and its other journal
  // entries do not.
  for (const auto& line : m_Journal.lines) ticks += line == "tick a" ? 1 : 0;
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(m_World->GetTickCount(), 2u);
  // The expected sum is built from the float value. 0.05f widened to double is about
  // 0.05000000075, so two ticks give about 0.1000000015, and a comparison with 0.1 would fail at
  // double precision.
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
  // The sizes step through the layout. Sizes 6 and 0 fall short of the 7-byte header, and 11 ends
  // just before the class id at byte 11. Size 15 has the class id but stops a byte before offset
  // 16, where a level's own fields begin. Size 7 is a complete header, so that message fails only
  // because object 50 does not exist.
  const Case cases[] = {
      {"shorter than the header", 6, 50, kMsgCreateActive, "dropping a malformed message"},
      {"empty", 0, 50, kMsgDestroy, "dropping a malformed message"},
      {"creation without its class id", 11, 50, kMsgCreateActive, "dropping a malformed creation message"},
      {"creation without its controller", 15, 50, kMsgState, "dropping a malformed creation message"},
      {"other kind for a missing object", 7, 50, 42, "Object ID 50 Does not Exist to Receive Message"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    // Loading the level may leave journal lines of its own. Once cleared, an empty journal shows
    // that no tracked object was made and then thrown away.
    m_Journal.lines.clear();
    // Class 99 is one the test world's factory can build, so it is the message's size or kind that
    // stops the creation, not an unknown class.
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
  // Each case uses a fresh target, 40, 41 and 42, so that the message is taken as a creation and
  // not delivered to an object from an earlier case.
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
      // An object that refuses its creation message is deleted and not added to the world.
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
  // Only addresses are kept, because the lights themselves are gone by the time of the comparison.
  // Each is converted to its CBoundedObject base before it becomes a void pointer: the octree
  // hands out that base, and with several bases its address can differ from the light's own.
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

// The file is made relative to the current folder, so a test that changes folder must mind when it
// calls this. A failed ASSERT ends only this helper; the test that called it goes on.
void WriteEmptyFile(const char* name) {
  std::FILE* file = std::fopen(name, "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

// A level's state message: the prefix, the two lengths, the name and the
// argument, with the sizes the caller gives (so a case can lie about them).
std::vector<uint8_t> LevelState(ObjectId target, uint8_t kind, const std::string& name,
                                const std::string& argument, int nameLength = -1, int size = -1) {
  // A negative size or name length means the true one, since 0 is itself a value that a case
  // passes. With "level.ini" and "x" the true total is 20 + 9 + 1 = 30.
  const uint16_t total = uint16_t(size >= 0 ? size : int(20 + name.size() + argument.size()));
  // The buffer is made large enough for the real contents even when the stated size is smaller, so
  // the copies below stay in bounds; the final resize then cuts it to that size. A stated size of
  // 16 loses both length fields, while 31 for a 29-byte message leaves two zero bytes at the end.
  std::vector<uint8_t> bytes(std::max<size_t>(total, 20 + name.size() + argument.size()), 0);
  std::memcpy(bytes.data(), &total, 2);
  std::memcpy(bytes.data() + 2, &target, 4);
  bytes[6] = kind;
  bytes[11] = uint8_t(kClassLevel);
  const uint16_t n = uint16_t(nameLength >= 0 ? nameLength : int(name.size()));
  const uint16_t m = uint16_t(argument.size());
  std::memcpy(bytes.data() + 16, &n, 2);
  std::memcpy(bytes.data() + 18, &m, 2);
  std::memcpy(bytes.data() + 20, name.data(), name.size());
  std::memcpy(bytes.data() + 20 + name.size(), argument.data(), argument.size());
  bytes.resize(std::max<size_t>(total, 7));
  return bytes;
}

TEST_F(WorldTest, AClientMakesTheLevelAStateMessageNamesAndRefusesEveryUnsafeOrBrokenOne) {
  // The file has to exist so that the cases naming level.ini fail for the reason they list and not
  // because nothing is there.
  WriteEmptyFile("level.ini");
  m_World->SetNetworkMode(kNetworkClient);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  // The explicit length of 10 keeps the zero byte and what follows it; built from the literal
  // alone, the string would end at "lev".
  const std::string zero("lev\0el.ini", 10);
  // Each case is meant to fail at one particular check, so the order of the checks shows in the
  // reasons. A name length of 30 would need 50 bytes where the message has 29. Neither nothere.ini
  // nor level.mesh exists, yet the second is reported as not being a settings file: the kind is
  // judged before the file is looked for.
  const Case cases[] = {
      {"cut after the prefix", LevelState(40, kMsgState, "", "", 0, 16), "the message is too short"},
      {"no name", LevelState(40, kMsgState, "", ""), "a name or argument length out of range"},
      {"a name past its limit", LevelState(40, kMsgState, std::string(260, 'a'), ""),
       "a name or argument length out of range"},
      {"a name longer than the message", LevelState(40, kMsgState, "level.ini", "", 30),
       "the lengths do not match"},
      {"bytes beyond the name", LevelState(40, kMsgState, "level.ini", "", -1, 31),
       "the lengths do not match"},
      {"a zero byte", LevelState(40, kMsgState, zero, ""), "a name with a zero byte"},
      {"a parent folder", LevelState(40, kMsgState, "../level.ini", ""), "a name outside the install folder"},
      {"a parent folder inside", LevelState(40, kMsgState, "data\\..\\..\\level.ini", ""),
       "a name outside the install folder"},
      {"an absolute path", LevelState(40, kMsgState, "/etc/passwd", ""), "a name outside the install folder"},
      {"a drive", LevelState(40, kMsgState, "c:level.ini", ""), "a name outside the install folder"},
      {"a missing file", LevelState(40, kMsgState, "nothere.ini", ""), "no such settings file here"},
      {"not a settings file", LevelState(40, kMsgState, "level.mesh", ""), "not a settings file"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    m_World->HandleMessage(0, AsMessage(c.bytes));
    EXPECT_EQ(m_World->GetLevel(), nullptr) << c.what;
    EXPECT_TRUE(
        log.Contains(std::string("CGameLevel: refusing the level's state for Object ID 40: ") + c.reason))
        << c.what << "\n"
        << log.Text();
    EXPECT_TRUE(log.Contains("a new object of class 2 refused its creation message for Object ID 40"))
        << c.what;
  }

  // A sound one makes the world's level under the host's id, loaded from the
  // file it names.
  m_Journal.lines.clear();
  m_World->HandleMessage(0, AsMessage(LevelState(40, kMsgCreateActive, "level.ini", "arg")));
  CGameLevel* level = m_World->GetLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetId(), 40u);
  EXPECT_EQ(m_World->FindObject(40), level);
  EXPECT_EQ(level->GetSourceName(), "level.ini");
  EXPECT_EQ(level->GetSourceArgument(), "arg");
  bool loaded = false;
  // rfind with position 0 tests for a prefix. The journal line must begin with "load level " and
  // also name the file.
  for (const std::string& line : m_Journal.lines)
    loaded |= line.rfind("load level ", 0) == 0 && line.find(" level.ini") != std::string::npos;
  EXPECT_TRUE(loaded) << "the level loads the file it was named";
  // Its own state again changes nothing; one naming another file is refused.
  LogCapture log;
  m_World->HandleMessage(0, AsMessage(LevelState(40, kMsgState, "level.ini", "arg")));
  // The fragment "refus" matches both "refusing" and "refused", the two wordings the log uses.
  EXPECT_FALSE(log.Contains("refus"));
  WriteEmptyFile("other.ini");
  m_World->HandleMessage(0, AsMessage(LevelState(40, kMsgState, "other.ini", "")));
  EXPECT_TRUE(log.Contains(
      "CGameLevel: refusing the level's state for Object ID 40: a loaded level names another file"));
  EXPECT_EQ(m_World->GetLevel(), level);
  EXPECT_EQ(level->GetSourceName(), "level.ini");
}

TEST_F(WorldTest, AClientJudgesALevelNameByWhereItsLinksLeadAndLoadsThatFile) {
  std::filesystem::create_directories("install/data");
  std::filesystem::create_directories("outside");
  WriteEmptyFile("outside/level.ini");
  WriteEmptyFile("install/level.ini");
  WriteEmptyFile("install/notes.txt");
  // The first two links have absolute targets in a sibling of the install folder. The last two are
  // relative and resolve from the folder holding the link, so "../level.ini" in install/data leads
  // to install/level.ini.
  std::filesystem::create_directory_symlink(m_Dir.Path() + "/outside", "install/data/linkdir");
  std::filesystem::create_symlink(m_Dir.Path() + "/outside/level.ini", "install/linked.ini");
  std::filesystem::create_symlink("notes.txt", "install/notes.ini");
  std::filesystem::create_symlink("../level.ini", "install/data/alias.ini");
  // From here on names are judged against "install", which puts "outside" beyond it although both
  // lie in the same temporary folder.
  ASSERT_TRUE(plat::fs::SetCurrentDirectory("install"));
  m_World->SetNetworkMode(kNetworkClient);
  const struct {
    const char* name;
    const char* reason;
  } cases[] = {
      {"data/linkdir/level.ini", "a name outside the install folder"},
      {"linked.ini", "a name outside the install folder"},
      {"notes.ini", "not a settings file"},
  };
  // The names themselves look harmless and end in ".ini"; only following the links shows that two
  // leave the folder and that notes.ini is really notes.txt.
  for (const auto& c : cases) {
    LogCapture log;
    m_World->HandleMessage(0, AsMessage(LevelState(40, kMsgCreateActive, c.name, "")));
    EXPECT_EQ(m_World->GetLevel(), nullptr) << c.name;
    EXPECT_TRUE(
        log.Contains(std::string("CGameLevel: refusing the level's state for Object ID 40: ") + c.reason))
        << c.name << "\n"
        << log.Text();
  }
  // A link that stays inside is followed: the level opens the file it leads
  // to, under that file's own name.
  m_World->HandleMessage(0, AsMessage(LevelState(40, kMsgCreateActive, "data/alias.ini", "")));
  CGameLevel* level = m_World->GetLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetSourceName(), "level.ini");
  // The host naming it again as it did changes nothing.
  LogCapture log;
  // The level now carries the name "level.ini", so the repeated alias must be resolved before it
  // is compared; comparing the raw names would refuse it as another file.
  m_World->HandleMessage(0, AsMessage(LevelState(40, kMsgState, "data/alias.ini", "")));
  EXPECT_FALSE(log.Contains("refus")) << log.Text();
}

TEST_F(WorldTest, AHostsLevelTakesTheNextIdAndItsStateLoadsTheSameLevelOnAClient) {
  WriteEmptyFile("level.ini");
  const ObjectId next = m_World->GetNextNetworkId();
  m_World->LoadLevel("level.ini", "x");
  CGameLevel* level = m_World->GetLevel();
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->GetId(), next);
  EXPECT_EQ(m_World->FindObject(next), level);
  std::vector<ObjectId> ids;
  m_World->CollectObjectIds(ids, ObjectFlags::AnnounceToAll);
  EXPECT_NE(std::find(ids.begin(), ids.end(), next), ids.end()) << "a joining player is sent the level";
  ObjectMessage* message = level->GetStateMessage(true);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(MessageSize(message), 20u + 9u + 1u);
  // The message is copied out because the level that built it is closed before the bytes are used.
  // The 30 bytes are the size just checked.
  const std::vector<uint8_t> bytes(reinterpret_cast<uint8_t*>(message),
                                   reinterpret_cast<uint8_t*>(message) + 30);
  EXPECT_EQ(bytes[11], kClassLevel);

  // A world that is no client loads its own levels: the message is dropped.
  m_World->CloseLevel(false);
  LogCapture log;
  m_World->HandleMessage(0, AsMessage(bytes));
  EXPECT_EQ(m_World->GetLevel(), nullptr);
  EXPECT_TRUE(log.Contains("is taken by clients only"));
  m_World->SetNetworkMode(kNetworkClient);
  // The same bytes that were dropped a moment ago now make the level, so only the network mode
  // decided. The id is free again because the host's level was closed.
  m_World->HandleMessage(0, AsMessage(bytes));
  ASSERT_NE(m_World->GetLevel(), nullptr);
  EXPECT_EQ(m_World->GetLevel()->GetId(), next);
  EXPECT_EQ(m_World->GetLevel()->GetSourceName(), "level.ini");
  EXPECT_EQ(m_World->GetLevel()->GetSourceArgument(), "x");
}

TEST_F(WorldTest, SendToAnUninitialisedTargetWarnsAndStillDelivers) {
  TrackedObject* object = NewTableObject("t");
  ObjectId id = m_World->NotifyNewObject(object, kInvalidObjectId);
  LogCapture log;
  // Nine bytes are the 7-byte header and two bytes of payload, which keep the 0xCD fill.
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
