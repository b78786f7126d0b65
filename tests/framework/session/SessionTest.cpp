// The session manager, players and teams as world objects: joining, teams,
// victory, avatar selection, disconnects, the bandwidth share of the state
// updates, object messages by class, and what a host takes from a peer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "../WorldTestSupport.h"
#include "TestSupport.h"
#include "core/settings/Settings.h"
#include "framework/session/Player.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "framework/world/DamageInfo.h"
#include "framework/world/GameWorld.h"

using namespace vntest;

namespace {

// Offset 7 is where the content starts, so the offsets given to Put32 below begin there. Unset
// bytes are zero, which reads as an empty string or a zero field.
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

// A view of the vector's own bytes, valid as long as the vector lives and keeps its size.
const ObjectMessage* As(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const ObjectMessage*>(bytes.data());
}

// Each test gets its own fixture. The world is declared last and so destroyed first, while the
// journal it points to still exists.
class SessionTest : public ::testing::Test {
 protected:
  ScopedTempDir m_Dir;
  Journal m_Journal;
  std::unique_ptr<TestWorld> m_World = std::make_unique<TestWorld>(&m_Journal);
  CSessionManager* Session() { return m_World->GetSessionManager(); }

  // The world takes the object over, and its id is valid once NotifyNewObject has run. Teams get
  // their index from the order of these calls.
  CTeam* AddTeam(const char* name) {
    auto* team = new CTeam();
    team->SetTeamName(name);
    m_World->NotifyNewObject(team, kInvalidObjectId);
    return team;
  }
  // The team's id becomes the player's owner, so tests read a player's team through GetOwnerId. A
  // connection of 0 serves for players of the local world.
  CPlayer* AddPlayer(const char* name, ObjectId team, uint32_t connection) {
    auto* player = new CPlayer();
    player->Init(name, team, connection, 80000);
    m_World->NotifyNewObject(player, kInvalidObjectId);
    return player;
  }
  // A join request as a peer sends it.
  std::vector<uint8_t> Join(const char* name, const char* password, uint32_t teamIndex = kInvalidObjectId) {
    std::vector<uint8_t> bytes = Message(kJoinRequestSize, kSessionManagerId, kMsgJoinRequest);
    Put32(bytes, 7, teamIndex);
    Put32(bytes, 11, 64000);
    // At most 31 bytes are copied, so the last byte of each 32-byte field stays zero: the name
    // fills 15 to 46 and the password 47 to 78.
    std::memcpy(&bytes[15], name, strnlen(name, 31));
    std::memcpy(&bytes[47], password, strnlen(password, 31));
    return bytes;
  }
};

TEST_F(SessionTest, JoinsAreTestedForAcceptingThenPasswordThenSize) {
  struct Case {
    uint32_t accepting;
    bool wrongPassword;
    bool full;
    int reason;  // -1: admitted
  };
  // The order shows where two reasons apply at once. A full session that is not accepting gives 2,
  // and a full session with a wrong password gives 1. Reason 0 is left for a session that is
  // merely full.
  const Case cases[] = {{0, false, true, 2}, {1, true, true, 1}, {1, false, true, 0}, {1, false, false, -1}};
  for (const Case& c : cases) {
    // The old world goes before the next is built; assigning alone would create the second while
    // the first still exists.
    m_World.reset();
    m_World = std::make_unique<TestWorld>(&m_Journal);
    CSessionManager* session = Session();
    session->m_Accepting = c.accepting;
    session->m_PasswordRequired = 1;
    std::strcpy(session->m_Password, "secret");
    session->m_MaxPlayers = c.full ? 0 : 4;
    // The refusal comes back to the local world as a type-1 message.
    LogCapture log;
    // Counted after the session is set up, so a difference could only come from the join itself.
    size_t before = m_World->GetObjectCount();
    std::vector<uint8_t> join = Join("ann", c.wrongPassword ? "guess" : "secret");
    m_World->HandleMessage(0, As(join));
    if (c.reason < 0) {
      EXPECT_EQ(session->m_Players.size(), 1u);
      EXPECT_TRUE(log.Contains("Sending New Player ID Message to Player ann"));
    } else {
      EXPECT_EQ(m_World->GetObjectCount(), before) << "no trace of a refused join";
      EXPECT_TRUE(session->m_Players.empty());
      EXPECT_TRUE(log.Contains("CSessionManager: Refusing a join, reason " + std::to_string(c.reason) + "\n"))
          << log.Text();
    }
  }
}

TEST_F(SessionTest, NamesAndPasswordsStayWithinTheirFields) {
  std::vector<uint8_t> join = Join("x", "");
  // The 64 bytes cover both fields exactly, 15 to 78, so reading up to a NUL would run from the
  // name into the password and beyond. The player keeps 31 characters, one less than the field.
  std::memset(&join[15], 'N', 64);  // name and password without a NUL
  m_World->HandleMessage(0, As(join));
  ASSERT_EQ(Session()->m_Players.size(), 1u);
  auto* player = dynamic_cast<CPlayer*>(m_World->FindObject(Session()->m_Players[0]));
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(std::strlen(player->GetPlayerName()), 31u);
}

TEST_F(SessionTest, ALowerTeamIdIsInsertedInOrderAndLogged) {
  LogCapture log;
  // Rising ids are the normal case and must stay silent; 15 after 20 is the one that has to be
  // inserted and logged.
  Session()->AddTeamId(10);
  Session()->AddTeamId(20);
  EXPECT_FALSE(log.Contains("Out Of Order"));
  Session()->AddTeamId(15);
  EXPECT_EQ(Session()->m_Teams, (std::vector<ObjectId>{10, 15, 20}));
  EXPECT_TRUE(log.Contains("CSessionMan: Received Team ID 15 Out Of Order!\n"));
}

TEST_F(SessionTest, AutomaticTeamsPickTheLeastManned) {
  CTeam* zero = AddTeam("zero");
  CTeam* one = AddTeam("one");
  CTeam* two = AddTeam("two");
  (void)zero;
  // Team one has two players with an avatar each, team two has one player without an avatar. Team
  // zero has nobody at all and is still not chosen, so index 0 takes no part in the choice.
  CPlayer* a = AddPlayer("a", one->GetId(), 0);
  CPlayer* b = AddPlayer("b", one->GetId(), 0);
  a->m_ControlledObjects = {500};
  b->m_ControlledObjects = {501};
  one->AddAvatarId(500);
  one->AddAvatarId(501);
  AddPlayer("c", two->GetId(), 0);
  Session()->m_AutomaticTeams = 1;
  // The request asks for index 1, team one, but automatic teams override it and the player lands
  // in team two.
  std::vector<uint8_t> join = Join("d", "", 1);
  m_World->HandleMessage(0, As(join));
  auto* joined = dynamic_cast<CPlayer*>(m_World->FindObject(Session()->m_Players.back()));
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->GetOwnerId(), two->GetId());
}

TEST_F(SessionTest, VictoryGoesToTheLastUndefeatedTeamOnce) {
  // Index 0 does not compete: it is undefeated throughout, yet team one wins as soon as team two
  // falls.
  AddTeam("neutral");
  CTeam* one = AddTeam("one");
  CTeam* two = AddTeam("two");
  Session()->CheckVictory();
  EXPECT_EQ(Session()->GetWinningTeam(), kInvalidObjectId) << "two teams still play";
  // A team's defeat is what tests for victory.
  LogCapture log;
  std::vector<uint8_t> defeated = Message(7, two->GetId(), kMsgTeamDefeated);
  m_World->HandleMessage(0, As(defeated));
  EXPECT_EQ(two->m_State, CTeam::kDefeated);
  EXPECT_EQ(Session()->GetWinningTeam(), one->GetId());
  EXPECT_TRUE(log.Contains("CSessionManager: Sending Victory Message!\n"));
  // Cleared so that a repeated victory message would show; with a winner already set, the second
  // check must send nothing.
  log.Clear();
  Session()->CheckVictory();
  EXPECT_FALSE(log.Contains("Victory"));
}

// An avatar that takes damage; it lives while its damage is below what it
// can take.
class DamageableAvatar : public CGameObject, public CDamageInfo {
 public:
  DamageableAvatar() {
    SetFlags(true, true, false, false, true, false, false);
    AddFlags(ObjectFlags::InWorldTable);
  }
};

TEST_F(SessionTest, TeamsCountAvatarsByTheirDamageRecord) {
  CTeam* team = AddTeam("crew");
  auto* healthy = new DamageableAvatar();
  auto* spent = new DamageableAvatar();
  // Damage equal to the maximum is the edge case: the avatar no longer counts as living.
  spent->m_Damage = spent->m_MaxDamage;
  auto* dying = new DamageableAvatar();
  dying->m_Damage = 0.999f;
  auto* dead = new DamageableAvatar();
  dead->MarkDead();  // not yet removed, and not damaged: it still counts
  auto* plain = new CTeam();  // no damage record
  // Healthy, dying and dead make up the expected three. The spent one has reached its limit, the
  // plain object has no damage record, and id 999 finds no object.
  for (CGameObject* object : std::initializer_list<CGameObject*>{healthy, spent, dying, dead, plain})
    team->AddAvatarId(m_World->NotifyNewObject(object, kInvalidObjectId));
  team->AddAvatarId(999);  // no such object
  EXPECT_EQ(team->CountLivingAvatars(), 3u);
}

// The session's tick defeats a team that has lost every avatar it had; the
// one team left standing then wins. Index 0 and teams that never had an
// avatar are left alone.
TEST_F(SessionTest, ATeamThatLosesItsLastAvatarIsDefeatedAndTheOtherWins) {
  CTeam* neutral = AddTeam("neutral");
  CTeam* one = AddTeam("one");
  CTeam* two = AddTeam("two");
  AddTeam("empty");
  CPlayer* first = AddPlayer("first", one->GetId(), 0);
  AddPlayer("second", two->GetId(), 0);
  auto* mine = new DamageableAvatar();
  auto* theirs = new DamageableAvatar();
  auto* nobodys = new DamageableAvatar();
  one->AddAvatarId(m_World->NotifyNewObject(mine, kInvalidObjectId));
  two->AddAvatarId(m_World->NotifyNewObject(theirs, kInvalidObjectId));
  neutral->AddAvatarId(m_World->NotifyNewObject(nobodys, kInvalidObjectId));
  // Far beyond a default avatar's limit, so the neutral team has lost its last avatar and must
  // still stay in play.
  nobodys->m_Damage = 5.0f;
  Session()->Tick(0.1f);
  EXPECT_EQ(neutral->m_State, CTeam::kPlaying);
  EXPECT_EQ(Session()->GetWinningTeam(), kInvalidObjectId) << "the empty team still counts as playing";
  theirs->m_Damage = 2.0f;
  // Team two had an avatar and now has none living, so this tick defeats it. "empty" never had one
  // and stays in play beside team one, which leaves two rivals and no winner.
  Session()->Tick(0.1f);
  EXPECT_EQ(two->m_State, CTeam::kDefeated);
  EXPECT_EQ(one->m_State, CTeam::kPlaying) << "the empty team is still in it";
  EXPECT_EQ(Session()->GetWinningTeam(), kInvalidObjectId);
  // The last rival falls: one wins, and its player is told.
  CTeam* empty = Session()->GetTeam(3);
  ASSERT_NE(empty, nullptr);
  std::vector<uint8_t> defeated = Message(7, empty->GetId(), kMsgTeamDefeated);
  m_World->HandleMessage(0, As(defeated));
  EXPECT_EQ(Session()->GetWinningTeam(), one->GetId());
  EXPECT_EQ(one->m_State, CTeam::kVictorious);
  EXPECT_NE(first, nullptr);
}

TEST_F(SessionTest, SelectionWrapsBothWaysAndFollowsRemovals) {
  CPlayer* player = AddPlayer("p", 0, 0);
  // These ids name no objects; selection works on the list of ids alone.
  player->AddControlledObject(100);
  EXPECT_EQ(player->m_CurrentObject, 0) << "the first object is selected";
  player->AddControlledObject(101);
  player->AddControlledObject(102);
  // From index 0 back to 2, the last of three, and then forward from 2 to 0.
  player->SelectPrevious();
  EXPECT_EQ(player->m_CurrentObject, 2);
  player->SelectNext();
  EXPECT_EQ(player->m_CurrentObject, 0);
  player->m_CurrentObject = 2;
  // The selected entry was the last one, so index 2 would point past the two that remain and moves
  // to 1.
  player->RemoveControlledObject(102);
  EXPECT_EQ(player->m_CurrentObject, 1);
}

TEST_F(SessionTest, ADisconnectedPlayerGoesAfterThirtySeconds) {
  CPlayer* player = AddPlayer("gone", 0, 0);
  ObjectId id = player->GetId();
  auto* avatar = new TrackedObject(&m_Journal, "avatar", ObjectFlags::Networked | ObjectFlags::InWorldTable);
  ObjectId avatarId = m_World->NotifyNewObject(avatar, kInvalidObjectId);
  player->AddControlledObject(avatarId);
  player->Disconnect();
  EXPECT_EQ(player->m_ConnectionId, CPlayer::kGoneConnection);
  // 29.9 seconds stay under the limit, and 0.2 more make 30.1.
  player->Tick(29.9f);
  EXPECT_FALSE(player->IsDead());
  player->Tick(0.2f);
  EXPECT_TRUE(player->IsDead());
  // The player takes its controlled avatar along.
  EXPECT_TRUE(avatar->IsDead());
  // Being dead is just a mark until the world's tick removes the object. The pointer must not be
  // used afterwards, so the lookup goes by the id saved above.
  m_World->Tick(0.01f);
  EXPECT_EQ(m_World->FindObject(id), nullptr);
}

TEST_F(SessionTest, TheUpdateIntervalFollowsThePlayersShareOfTheHostsRate) {
  CSettings settings;
  settings.GetAudio().m_NetworkRate = 96000;
  // The replacement lives on this function's stack, so the former pointer is kept and put back
  // before the test ends.
  CSettings* saved = GetSettings();
  SetSettings(&settings);
  m_World->SetNetworkMode(kNetworkHost);
  // Three remote players; the first is fed.
  CPlayer* fed = AddPlayer("fed", 0, 0x0200007Fu);
  AddPlayer("two", 0, 0x0300007Fu);
  AddPlayer("three", 0, 0x0400007Fu);
  fed->SetRate(5000.0f, 0.1f, 5);
  struct Case {
    float bytes;
    float interval;
  };
  // Twice the bytes give twice the interval: 6400 in 0.1 s and 12800 in 0.2 s are both 64000 bytes
  // per second.
  for (Case c : {Case{6400.0f, 0.1f}, Case{12800.0f, 0.2f}}) {
    // Set anew in each pass, so the second case does not start from what the first one left
    // behind.
    fed->m_UpdateCounter = 31;
    fed->m_BytesThisCycle = c.bytes;
    fed->m_UpdateTimer = 0.0f;
    fed->SendStateUpdate(fed->GetUpdateInterval());
    EXPECT_NEAR(fed->GetUpdateInterval(), c.interval, 1e-5f) << c.bytes;
  }
  SetSettings(saved);
}

TEST_F(SessionTest, CreationMessagesMakeObjectsByClass) {
  m_World->LoadLevel("test", nullptr);
  struct Case {
    uint8_t kind;
    uint8_t classId;
    bool made;
    bool active;
  };
  const Case cases[] = {{kMsgState, 3, true, false},
                        {kMsgCreateActive, 3, true, true},
                        {kMsgState, 5, false, false},
                        {kMsgState, 7, false, false}};
  ObjectId id = 300;
  // Raising the id first gives each case its own, 301 to 304, so an object from one case cannot be
  // found in the next.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Message(kPlayerStateSize, ++id, c.kind);
    // Byte 11 holds the class. Class 3 makes a player; 5 and 7 make nothing and must be passed
    // over.
    bytes[11] = c.classId;
    // Seven bytes include the terminator.
    std::memcpy(&bytes[20], "remote", 7);
    m_World->HandleMessage(0, As(bytes));
    CGameObject* made = m_World->FindObject(id);
    EXPECT_EQ(made != nullptr, c.made) << int(c.classId);
    if (auto* player = dynamic_cast<CPlayer*>(made)) {
      EXPECT_STREQ(player->GetPlayerName(), "remote");
      bool inSession = std::find(Session()->m_Players.begin(), Session()->m_Players.end(), id) !=
                       Session()->m_Players.end();
      EXPECT_TRUE(inSession);
    }
  }
  // Destroying an id that no object has must leave the world as it was.
  std::vector<uint8_t> destroy = Message(7, 999, kMsgDestroy);
  size_t before = m_World->GetObjectCount();
  m_World->HandleMessage(0, As(destroy));
  EXPECT_EQ(m_World->GetObjectCount(), before);
}

TEST_F(SessionTest, ATeamStateWhoseListsWrapIsDropped) {
  CTeam* team = AddTeam("t");
  // Room for the header and one id, so the wrapped sum of 84 equals the real message size and a
  // check in 32 bits would let it pass.
  std::vector<uint8_t> state = Message(kTeamStateHeaderSize + 4, team->GetId(), kMsgState);
  state[11] = 4;
  // 4 x (p + a + s) is 2^32 + 4: 84 bytes in 32 bits.
  Put32(state, 64, 0x40000000u);
  Put32(state, 68, 1);
  Put32(state, 72, 0);
  // A witness: if the message were taken even in part, the team's state would change along with
  // its lists.
  Put32(state, 60, CTeam::kDefeated);
  m_World->HandleMessage(0, As(state));
  EXPECT_EQ(team->m_State, CTeam::kPlaying);
  EXPECT_TRUE(team->m_PlayerIds.empty());
  // The same message with lists that fit is taken.
  Put32(state, 64, 1);
  Put32(state, 68, 0);
  Put32(state, 80, 77);
  m_World->HandleMessage(0, As(state));
  EXPECT_EQ(team->m_State, CTeam::kDefeated);
  EXPECT_EQ(team->m_PlayerIds, (std::vector<ObjectId>{77}));
}

TEST_F(SessionTest, AHostTakesFromAPeerOnlyWhatItsOwnPlayerMaySay) {
  m_World->SetNetworkMode(kNetworkHost);
  CTeam* red = AddTeam("red");
  CTeam* blue = AddTeam("blue");
  // Messages below arrive with this connection as their sender, and the host matches it with the
  // player that has the same connection.
  constexpr uint32_t kPeer = 0x0200007Fu;
  constexpr uint32_t kOther = 0x0300007Fu;
  CPlayer* own = AddPlayer("own", red->GetId(), kPeer);
  CPlayer* other = AddPlayer("other", red->GetId(), kOther);
  auto* avatar = new TrackedObject(&m_Journal, "avatar", ObjectFlags::Networked | ObjectFlags::InWorldTable);
  own->AddControlledObject(m_World->NotifyNewObject(avatar, kInvalidObjectId));
  auto* foreign =
      new TrackedObject(&m_Journal, "foreign", ObjectFlags::Networked | ObjectFlags::InWorldTable);
  other->AddControlledObject(m_World->NotifyNewObject(foreign, kInvalidObjectId));
  m_World->LoadLevel("test", nullptr);

  // Refused: creations, session states, another's player, team and state
  // messages to its own player, a team switch for another player.
  std::vector<std::vector<uint8_t>> refused;
  std::vector<uint8_t> create = Message(kPlayerStateSize, 900, kMsgCreateActive);
  create[11] = 3;
  refused.push_back(create);
  refused.push_back(Message(7, kSessionManagerId, kMsgSessionRunning));
  refused.push_back(Message(7, kSessionManagerId, kMsgSessionOver));
  std::vector<uint8_t> ownState = Message(kPlayerStateSize, own->GetId(), kMsgState);
  ownState[11] = 3;
  // A state message carries the owner at 12, so accepting it would move the player to blue without
  // a team switch.
  Put32(ownState, 12, blue->GetId());
  refused.push_back(ownState);
  std::vector<uint8_t> ownNewAvatar = Message(11, own->GetId(), kMsgNewAvatar);
  Put32(ownNewAvatar, 7, foreign->GetId());
  refused.push_back(ownNewAvatar);
  std::vector<uint8_t> switchOther = Message(16, kSessionManagerId, kMsgSwitchTeam);
  Put32(switchOther, 7, other->GetId());
  Put32(switchOther, 11, blue->GetId());
  refused.push_back(switchOther);
  refused.push_back(Message(7, other->GetId(), kMsgPlayerReady));
  refused.push_back(Message(7, foreign->GetId(), 30));
  // Control of an avatar does not include the right to destroy it.
  refused.push_back(Message(7, avatar->GetId(), kMsgDestroy));
  LogCapture log;
  // All are sent first and checked together, so each check below has to hold after the whole
  // series.
  for (const auto& bytes : refused) m_World->HandleMessage(kPeer, As(bytes));
  EXPECT_EQ(m_World->FindObject(900), nullptr);
  EXPECT_EQ(Session()->GetState(), CSessionManager::kNone);
  EXPECT_EQ(own->GetOwnerId(), red->GetId());
  EXPECT_FALSE(own->Controls(foreign->GetId()));
  EXPECT_EQ(other->GetOwnerId(), red->GetId());
  EXPECT_FALSE(other->IsReady());
  EXPECT_FALSE(m_Journal.Has("message foreign kind 30"));
  EXPECT_FALSE(avatar->IsDead());

  // Taken: its own ready and team switch, and its avatar's controls.
  m_World->HandleMessage(kPeer, As(Message(7, own->GetId(), kMsgPlayerReady)));
  EXPECT_TRUE(own->IsReady());
  // The same message as the refused one with just the player id changed, so the player it names is
  // what decides.
  std::vector<uint8_t> switchOwn = switchOther;
  Put32(switchOwn, 7, own->GetId());
  m_World->HandleMessage(kPeer, As(switchOwn));
  EXPECT_EQ(own->GetOwnerId(), blue->GetId());
  // The same kind was refused for the foreign object, so here control of the target makes the
  // difference.
  m_World->HandleMessage(kPeer, As(Message(7, avatar->GetId(), 30)));
  EXPECT_TRUE(m_Journal.Has("message avatar kind 30"));
}

}  // namespace
