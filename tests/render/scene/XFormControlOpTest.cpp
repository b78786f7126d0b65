// Control operations on scene nodes: key sequences played from key tracks,
// blends between an older and a newer sequence that collapse when done,
// manual and world transforms, and the node's queries of what it plays.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AnimationFixtures.h"
#include "TestSupport.h"
#include "core/math/Orientation.h"
#include "render/device/KeyTrack.h"
#include "render/scene/KeySequenceXForm.h"
#include "render/scene/ManualXForm.h"
#include "render/scene/XFormAutoBlendOperation.h"
#include "render/scene/XFormNode.h"

namespace {

using vntest::MakeSequenceTable;

// Moves along x by one unit per second of track time, over ten seconds; its
// fade falls from 1 to 0 over the same span.
std::unique_ptr<CKeyTrack> SlideTrack(float xPerSecond = 1.0f) {
  auto track = std::make_unique<CKeyTrack>();
  track->m_FramesPerSecond = 30.0f;
  track->m_SecondsPerFrame = 1.0f / 30.0f;
  // The second number of a key is one over the time to the next key, here 1 / 10, and 0 for the
  // last key. A change to the key times must change it too.
  track->m_PositionKeys = {{0.0f, 0.1f, {0, 0, 0}}, {10.0f, 0.0f, {10 * xPerSecond, 0, 0}}};
  track->m_HasKeys = 1;
  return track;
}

// Gives a node a name, so that a clip naming its target node can find it.
class NamedNode : public CXFormNode {
 public:
  explicit NamedNode(std::string name) : m_Name(std::move(name)) {}
  const char* GetName() const override { return m_Name.c_str(); }
  std::string m_Name;
};

float OffsetX(CXFormNode& node) {
  // The node keeps its evaluated offset while this flag is set. Clearing it forces the operations
  // to run again, so the result reflects their present times.
  node.m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
  return node.GetOffsetTransform().position.x;
}

TEST(XFormControlOp, KeySequencesPlayTheClipsTimeOnTheTrackAndHoldWhenClampedOrStopped) {
  // The clip starts at frame 15 of the track: half a second in.
  const CAnimSequenceTable table =
      MakeSequenceTable({{"walk", 0, 2.0f, 30.0f, 15}, {"spin", 1, 1.0f, 30.0f, 0}});
  const AnimSequenceRecord* walk = &table.m_Records[0];
  auto track = SlideTrack();
  CXFormNode node;
  node.SetKeyTrack(track.get());
  CKeySequenceXForm* play = node.AddKeySequence(&table, walk, 0.25f, 0.0f, false, 1.0f);
  ASSERT_NE(play, nullptr);
  // 0.25 s into the clip plus the start at 15 / 30 = 0.5 s gives track time 0.75, and the track
  // moves one unit per second.
  EXPECT_NEAR(node.GetWorldTransform().position.x, 0.75f, 1e-5f);
  EXPECT_EQ(std::string(play->GetName()), "Key Sequence XForm, \"walk\", t:0.250000");

  node.AdvanceOperations(1.0f);
  EXPECT_FALSE(node.m_Flags & kNodeOffsetEvaluated) << "a running sequence invalidates its nodes";
  EXPECT_NEAR(node.GetWorldTransform().position.x, 1.75f, 1e-5f);
  // Clamped to the last frame (2.0 - 1/30 s) once past the length; the
  // finished sequence no longer invalidates the node.
  node.AdvanceOperations(1.0f);
  // The clip time is now 2.25, past the length of 2. The pose holds at 0.5 + 2 - 1/30, about
  // 2.467. This read also evaluates the offset again, which sets the flag checked after the next
  // advance.
  EXPECT_NEAR(node.GetWorldTransform().position.x, 0.5f + 2.0f - 1.0f / 30.0f, 1e-5f);
  node.AdvanceOperations(1.0f);
  EXPECT_TRUE(node.m_Flags & kNodeOffsetEvaluated);
  // The clamp applies to the pose; the stored time runs on, 0.25 + 3 x 1.0.
  EXPECT_FLOAT_EQ(play->m_Time, 3.25f);

  // Speed 0.0 keeps the time.
  play->m_Speed = 0.0f;
  node.AdvanceOperations(5.0f);
  EXPECT_FLOAT_EQ(play->m_Time, 3.25f);

  // Without a record the track plays at the raw time; a record without a
  // clip leaves the offset as it was.
  CKeySequenceXForm raw(nullptr, nullptr, 4.0f, 1.0f);
  EXPECT_EQ(std::string(raw.GetName()), "Key Sequence XForm");
  COrientation out;
  raw.EvaluateTransform(out, &node, 0);
  EXPECT_FLOAT_EQ(out.position.x, 4.0f);
  CAnimSequenceTable bare;
  bare.m_Records.push_back(vntest::MakeSequenceRecord("bare", kSequenceComposite, 0, 0, 30, 30.0f, 1.0f, 0));
  CKeySequenceXForm clipless(&bare, &bare.m_Records[0], 0.5f, 1.0f);
  // A value the track could not give here, so an untouched offset can be told from an evaluated
  // one.
  out.position.Set(9, 9, 9);
  clipless.EvaluateTransform(out, &node, 0);
  EXPECT_FLOAT_EQ(out.position.x, 9.0f);
  EXPECT_FLOAT_EQ(clipless.EvaluateFade(&node, 0), 1.0f);
  // A node without keys is not touched.
  CXFormNode still;
  out.position.Set(3, 0, 0);
  raw.EvaluateTransform(out, &still, 0);
  EXPECT_FLOAT_EQ(out.position.x, 3.0f);
}

TEST(XFormControlOp, ABlendFadesInTheNewSequenceThenCollapsesAndIsDeleted) {
  const CAnimSequenceTable table = MakeSequenceTable({{"idle", 1, 10.0f}, {"run", 1, 10.0f}});
  // The nodes hold plain pointers to the tracks. Declared first, the tracks are destroyed last.
  auto slow = SlideTrack();
  auto child = SlideTrack();
  CXFormNode root;
  CXFormNode leg;
  root.AddChild(&leg);
  root.SetKeyTrack(slow.get());
  leg.SetKeyTrack(child.get());
  root.AddKeySequence(&table, &table.m_Records[0], 1.0f, 0.0f, true, 1.0f);
  // A clip's playable record is at twice its place in the list, so "run" is record 2. Root already
  // plays "idle", so the half second asked for creates a blend as the third operation.
  root.AddKeySequence(&table, &table.m_Records[2], 3.0f, 0.5f, true, 1.0f);
  ASSERT_EQ(root.m_OpStack.m_ControlOps.size(), 3u);
  auto* blend = dynamic_cast<CXFormAutoBlendOperation*>(root.m_OpStack.m_ControlOps[2].get());
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->m_WholeSubtree, 1);
  // Both nodes carry the same three entries: older, newer, and the blend on top. The operations
  // themselves exist once, owned by the root, and the leg merely points to them.
  for (CXFormNode* node : {&root, &leg}) {
    ASSERT_EQ(node->m_OpStack.m_Operands.size(), 3u);
    EXPECT_EQ(node->m_OpStack.m_Operands[2].m_pOp, blend);
  }
  EXPECT_FLOAT_EQ(blend->GetBlendWeight(), 0.0f);
  EXPECT_NEAR(OffsetX(leg), 1.0f, 1e-5f) << "weight 0 is the older sequence";

  root.AdvanceOperations(0.25f);
  // Weight is elapsed time over blend time, 0.25 / 0.5.
  EXPECT_FLOAT_EQ(blend->GetBlendWeight(), 0.5f);
  EXPECT_EQ(std::string(blend->GetName()), "Auto Blend XForm 0.500000");
  // Older at 1.25 s, newer at 3.25 s, halfway between.
  EXPECT_NEAR(OffsetX(leg), 2.25f, 1e-4f);

  // The weight reaches 1 here, so on each node the blend and the older entry give way to the newer
  // sequence alone.
  root.AdvanceOperations(0.25f);
  for (CXFormNode* node : {&root, &leg}) {
    ASSERT_EQ(node->m_OpStack.m_Operands.size(), 1u);
    EXPECT_EQ(node->m_OpStack.m_Operands[0].m_pOp->m_Type, kXFormOpKeySequence);
    EXPECT_EQ(node->m_OpStack.GetCurrentSequence(), &table.m_Records[2]);
  }
  EXPECT_NEAR(OffsetX(leg), 3.5f, 1e-5f);
  // The blend left in the advance that collapsed it; the old sequence, which
  // had advanced before, goes at the next one.
  EXPECT_EQ(root.m_OpStack.m_ControlOps.size(), 2u);
  // Even an advance of zero seconds clears out operations that no stack entry uses any more.
  root.AdvanceOperations(0.0f);
  EXPECT_EQ(root.m_OpStack.m_ControlOps.size(), 1u);
}

TEST(XFormControlOp, ABlendMixesFadesAndAddingWithoutBlendReplacesTheBaseSection) {
  const CAnimSequenceTable table = MakeSequenceTable({{"a", 1, 10.0f}, {"b", 1, 10.0f}, {"c", 1, 10.0f}});
  auto track = SlideTrack();
  // The fade loses 0.1 per second, from 1 at the start to 0 at ten seconds.
  track->m_FadeKeys = {{0.0f, 0.1f, 1.0f, 0.0f}, {10.0f, 0.0f, 0.0f, 0.0f}};
  CXFormNode node;
  node.SetKeyTrack(track.get());
  node.AddKeySequence(&table, &table.m_Records[0], 0.0f, 0.0f, false, 1.0f);
  node.AddKeySequence(&table, &table.m_Records[2], 5.0f, 1.0f, false, 1.0f);
  node.AdvanceOperations(0.25f);
  // Fades 0.975 (older at 0.25 s) and 0.475 (newer at 5.25 s), the newer
  // weighed 0.25.
  EXPECT_NEAR(node.EvaluateOperandFade(), 0.85f, 1e-5f);

  // A blend time of 0 replaces at once. The entries go immediately, but the three older operations
  // stay owned until the advance below.
  node.AddKeySequence(&table, &table.m_Records[4], 0.0f, 0.0f, false, 1.0f);
  ASSERT_EQ(node.m_OpStack.m_Operands.size(), 1u) << "the blend and both its inputs are gone";
  EXPECT_EQ(node.m_OpStack.GetCurrentSequence(), &table.m_Records[4]);
  node.AdvanceOperations(0.0f);
  EXPECT_EQ(node.m_OpStack.m_ControlOps.size(), 1u);

  // A node that plays nothing is replaced even when a blend is asked for.
  CXFormNode fresh;
  fresh.SetKeyTrack(track.get());
  fresh.AddKeySequence(&table, &table.m_Records[0], 0.0f, 0.5f, false, 1.0f);
  ASSERT_EQ(fresh.m_OpStack.m_Operands.size(), 1u);
  // Operation 0 is the sequence and operation 1 the blend made for the request. With nothing older
  // to blend from, the node took the sequence alone.
  EXPECT_EQ(fresh.m_OpStack.m_ControlOps[1]->m_WholeSubtree, 0) << "not every node blends";
}

TEST(XFormControlOp, AddKeySequenceFindsTheClipsNodeAndStopsAtAnimationRoots) {
  // "wave" names the node it plays on, and "Arm" finds the node "arm", so case does not matter.
  // "all" names none and starts at the node asked.
  const CAnimSequenceTable table = MakeSequenceTable({{"wave", 1, 1.0f, 30.0f, 0, {}, "Arm"}, {"all", 1}});
  NamedNode root("body");
  NamedNode arm("arm");
  NamedNode hand("hand");
  NamedNode rider("rider");
  root.AddChild(&arm);
  arm.AddChild(&hand);
  root.AddChild(&rider);
  // Marks the rider as the root of its own animation, so a sequence started above it does not
  // descend into it.
  rider.m_bAnimationRoot = 1;

  CKeySequenceXForm* wave = root.AddKeySequence(&table, &table.m_Records[0], 0.0f, 0.0f, true, 1.0f);
  ASSERT_NE(wave, nullptr);
  EXPECT_TRUE(root.m_OpStack.m_Operands.empty());
  EXPECT_EQ(arm.m_OpStack.GetCurrentKeySequence(), wave);
  EXPECT_EQ(hand.m_OpStack.GetCurrentKeySequence(), wave);
  EXPECT_EQ(wave->m_WholeSubtree, 0) << "played on a child, not on the node asked";
  EXPECT_EQ(root.m_OpStack.m_ControlOps.size(), 1u) << "owned by the root";

  CKeySequenceXForm* all = root.AddKeySequence(&table, &table.m_Records[2], 0.0f, 0.0f, true, 1.0f);
  EXPECT_EQ(hand.m_OpStack.GetCurrentKeySequence(), all);
  EXPECT_EQ(rider.m_OpStack.GetCurrentKeySequence(), nullptr);
  EXPECT_EQ(all->m_WholeSubtree, 0) << "an animation root was skipped";
  // With the mark gone the same request reaches all four nodes, which is what m_WholeSubtree
  // records.
  rider.m_bAnimationRoot = 0;
  all = root.AddKeySequence(&table, &table.m_Records[2], 0.0f, 0.0f, true, 1.0f);
  EXPECT_EQ(all->m_WholeSubtree, 1);

  vntest::LogCapture log;
  // Counted before the failing call, to show that a missing target leaves no unused operation
  // behind.
  const size_t ops = root.m_OpStack.m_ControlOps.size();
  const CAnimSequenceTable missing = MakeSequenceTable({{"fly", 1, 1.0f, 30.0f, 0, {}, "Wing"}});
  EXPECT_EQ(root.AddKeySequence(&missing, &missing.m_Records[0], 0.0f, 0.0f, true, 1.0f), nullptr);
  EXPECT_TRUE(log.Contains("CXFormNode: Specified Child Node 'Wing' does not exist!\n"));
  EXPECT_EQ(root.m_OpStack.m_ControlOps.size(), ops);
}

TEST(XFormControlOp, TheStackAnswersTheCurrentSequenceItsEndAndItsEvents) {
  const CAnimSequenceTable table = MakeSequenceTable(
      {{"clamp", 0, 2.0f}, {"swing", 2, 2.0f}, {"loop", 1, 1.0f, 30.0f, 0, {{7, 3, 3}, {8, 0, 30}}}});
  struct Case {
    size_t record;
    float time;
    bool finished;
  } cases[] = {{0, 1.99f, false}, {0, 2.0f, true}, {2, 2.0f, false},
               {2, 3.99f, false}, {2, 4.0f, true}, {4, 1.0f, true}};
  for (const Case& c : cases) {
    // A fresh node for each case, so no earlier sequence is current.
    CXFormNode node;
    node.AddKeySequence(&table, &table.m_Records[c.record], c.time, 0.0f, false, 1.0f);
    EXPECT_EQ(node.m_OpStack.IsSequenceFinished(), c.finished) << c.record << " at " << c.time;
    EXPECT_FLOAT_EQ(node.m_OpStack.GetSequenceTime(), c.time);
  }

  CXFormNode node;
  // An empty stack gives harmless answers: no sequence, not finished, time 0.
  EXPECT_EQ(node.m_OpStack.GetCurrentKeySequence(), nullptr);
  EXPECT_FALSE(node.m_OpStack.IsSequenceFinished());
  EXPECT_FLOAT_EQ(node.m_OpStack.GetSequenceTime(), 0.0f);
  const AnimSequenceRecord* loop = &table.m_Records[4];
  node.AddKeySequence(&table, loop, 0.0f, 0.0f, false, 1.0f);
  // Event 7 covers frames 3 to 5: 0.1 s up to 0.2 s, again in every loop.
  struct Event {
    uint32_t id;
    float time;
    float weight;
  } events[] = {{7, 0.04f, 0.0f}, {7, 0.12f, 1.0f}, {7, 0.21f, 0.0f}, {7, 1.15f, 1.0f},
                {8, 0.04f, 0.0f}, {8, 0.5f, 1.0f},  {9, 0.5f, 0.0f}};
  for (const Event& e : events) {
    // Setting the time directly allows jumps. At 1.15 the loop of one second wraps to 0.15, inside
    // event 7's span, while 0.21 is just past it. Event 9 is not in the clip and weighs 0.
    node.m_OpStack.GetCurrentKeySequence()->m_Time = e.time;
    EXPECT_FLOAT_EQ(node.m_OpStack.GetEventWeight(e.id), e.weight) << e.id << " at " << e.time;
  }

  // A sequence above a marker belongs to another section.
  node.AddMarkerOperation(1, false, 1);
  auto upper = std::make_unique<CKeySequenceXForm>(&table, &table.m_Records[0], 0.0f, 1.0f);
  node.AddOperand(upper.get(), 1, false, false);
  EXPECT_EQ(node.m_OpStack.GetCurrentSequence(), loop);
  // AddOperand takes a plain pointer, so ownership is passed separately. Moving the unique_ptr
  // leaves the object where it is, and the stack's pointer stays valid.
  node.PushControlOp(std::move(upper));
}

TEST(XFormControlOp, ManualAndWorldTransformsHoldWhatGameCodeSets) {
  CXFormNode parent;
  CXFormNode cannon;
  COrientation local;
  local.position.Set(0, 0, 1);
  parent.AddChild(&cannon, &local);

  auto manual = std::make_unique<CManualXForm>();
  EXPECT_EQ(std::string(manual->GetName()), "Manual XForm");
  manual->m_XForm.position.Set(2, 0, 0);
  // The operation acts on the cannon but is handed to the parent to own, so a node's entries may
  // point to operations kept higher up.
  cannon.AddOperand(manual.get(), -1, true, false);
  parent.PushControlOp(std::move(manual));
  EXPECT_NEAR(cannon.GetWorldTransform().position.x, 2.0f, 1e-5f);

  // The world rotation stays while the parent turns and moves; the position
  // follows the parent.
  auto aim = std::make_unique<CWorldXFormRotation>();
  EXPECT_EQ(std::string(aim->GetName()), "World Rotation XForm");
  aim->m_XForm.RotateZ(0.5f);
  // Copied out, because aim is empty once it has been moved to the parent.
  const COrientation wanted = aim->m_XForm;
  cannon.AddOperand(aim.get(), -1, true, false);
  parent.PushControlOp(std::move(aim));
  // The aim took the place of the manual transform instead of stacking on it, so the manual offset
  // of 2 no longer counts.
  EXPECT_EQ(cannon.m_OpStack.m_Operands.size(), 1u);
  for (float turn : {0.0f, 0.7f, 2.0f}) {
    COrientation moved;
    moved.RotateZ(turn);
    moved.position.Set(5, turn, 0);
    parent.SetLocalTransform(moved);
    // Cleared by hand so that the cannon's offset, which depends on the parent's new rotation, is
    // worked out again for this turn.
    cannon.m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
    const COrientation& world = cannon.GetWorldTransform();
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(world.rows[r].x, wanted.rows[r].x, 1e-5f);
      EXPECT_NEAR(world.rows[r].y, wanted.rows[r].y, 1e-5f);
      EXPECT_NEAR(world.rows[r].z, wanted.rows[r].z, 1e-5f);
    }
    // The expected place is the cannon's own attachment point (0, 0, 1) carried by the parent. At
    // turn 0.7 that is (5, 0.7, 1), since turning about z does not move a point on the z axis.
    const C3DVector expected = moved.TransformPoint(local.position);
    EXPECT_NEAR(world.position.x, expected.x, 1e-5f) << turn;
    EXPECT_NEAR(world.position.y, expected.y, 1e-5f) << turn;
  }

  // A world transform pins the position too.
  auto pin = std::make_unique<CWorldXForm>();
  pin->m_XForm.position.Set(7, 8, 9);
  cannon.AddOperand(pin.get(), -1, true, false);
  parent.PushControlOp(std::move(pin));
  cannon.m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
  // The parent still stands at (5, 2, 0) from the last turn, yet the cannon is at the pinned
  // point.
  EXPECT_NEAR(cannon.GetWorldTransform().position.x, 7.0f, 1e-4f);
  EXPECT_NEAR(cannon.GetWorldTransform().position.z, 9.0f, 1e-4f);
}

TEST(XFormControlOp, ADeletedOperationTakesTheEntriesThatFeedItAlong) {
  const CAnimSequenceTable table = MakeSequenceTable({{"a", 1, 10.0f}, {"b", 1, 10.0f}});
  auto track = SlideTrack();
  CXFormNode node;
  node.SetKeyTrack(track.get());
  node.AddKeySequence(&table, &table.m_Records[0], 0.0f, 0.0f, false, 1.0f);
  // "a" is already playing, so this adds "b" and a blend over one second: three entries on the
  // stack.
  node.AddKeySequence(&table, &table.m_Records[2], 0.0f, 1.0f, false, 1.0f);
  ASSERT_EQ(node.m_OpStack.m_Operands.size(), 3u);
  // Deleting the blend removes both sequences' entries; they are deleted at
  // the next advance.
  node.m_OpStack.m_ControlOps.pop_back();
  EXPECT_TRUE(node.m_OpStack.m_Operands.empty());
  node.AdvanceOperations(0.1f);
  EXPECT_TRUE(node.m_OpStack.m_ControlOps.empty());
  // The marker puts its id in its name; the base class answers "Unknown Op" even for a known type,
  // as the names come from the derived classes.
  EXPECT_EQ(std::string(CMarkerOperation(3).GetName()), "<<< MARKER >>> id = 3");
  EXPECT_EQ(std::string(CXFormControlOp(kXFormOpManual, 0).GetName()), "Unknown Op");
}

}  // namespace
