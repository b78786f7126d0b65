// Scene nodes: lazy world transforms over a tree, the classification of local
// transforms, name search, and the operand stack that animation operations
// stand on (sections, consumers, replacement, removal with inputs).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/math/Orientation.h"
#include "render/device/KeyTrack.h"
#include "render/scene/XFormNode.h"

namespace {

// Relies on a default-constructed COrientation being the identity, so the rows stay unrotated and
// unscaled and only the position differs.
COrientation Translation(float x, float y, float z) {
  COrientation o;
  o.position.Set(x, y, z);
  return o;
}

// The factors go on the diagonal, one per row. A negative factor mirrors that axis, which the
// classification test uses.
COrientation Scaled(float sx, float sy, float sz) {
  COrientation o;
  o.rows[0].Set(sx, 0, 0);
  o.rows[1].Set(0, sy, 0);
  o.rows[2].Set(0, 0, sz);
  return o;
}

// Compares the position alone. Rotation and scale need a check of their own, such as the ones on
// GetWorldScale.
void ExpectPosition(const COrientation& o, float x, float y, float z) {
  EXPECT_NEAR(o.position.x, x, 1e-5f);
  EXPECT_NEAR(o.position.y, y, 1e-5f);
  EXPECT_NEAR(o.position.z, z, 1e-5f);
}

// Writes a fixed translation and counts how often it was asked.
class FixedOp : public CXFormControlOp {
 public:
  // The second argument is the number of stack entries this operation consumes, 0 making it a
  // plain source. The operation never looks at its inputs, so the x that comes out tells a test
  // exactly which entry was evaluated.
  explicit FixedOp(float x, int32_t inputs = 0, float fade = 1.0f)
      : CXFormControlOp(kXFormOpManual, inputs), m_X(x), m_Fade(fade) {}
  int32_t EvaluateTransform(COrientation& out, CXFormNode*, int32_t) override {
    ++m_Evaluations;
    out = Translation(m_X, 0, 0);
    return 0;
  }
  float EvaluateFade(CXFormNode*, int32_t) override { return m_Fade; }
  float m_X;
  float m_Fade;
  int m_Evaluations = 0;
};

class NamedNode : public CXFormNode {
 public:
  explicit NamedNode(std::string name) : m_Name(std::move(name)) {}
  const char* GetName() const override { return m_Name.c_str(); }
  std::string m_Name;
};

// Hands the operation to the owner and keeps a raw pointer for the checks. That pointer is good
// only until the owner is destroyed or drops the operation in AdvanceOperations. Pushing puts no
// entry on a stack: AddOperand does that, and may do it on a node other than the owner.
template <typename T, typename... Args>
T* Push(CXFormNode& owner, Args... args) {
  auto op = std::make_unique<T>(args...);
  T* raw = op.get();
  owner.PushControlOp(std::move(op));
  return raw;
}

TEST(XFormNode, ParentChangeInvalidatesTheSubtreeAndAGrandchildReadRecomputesThePathFirst) {
  CXFormNode root;
  CXFormNode parent;
  CXFormNode child;
  CXFormNode grandchild;
  root.AddChild(&parent);
  const COrientation one = Translation(1, 0, 0);
  const COrientation two = Translation(0, 2, 0);
  parent.AddChild(&child, &one);
  child.AddChild(&grandchild, &two);
  // This first read fills the caches along the whole path, so the flags checked below start out
  // set and there is an earlier world transform to remember.
  ExpectPosition(grandchild.GetWorldTransform(), 1, 2, 0);

  parent.SetLocalTransform(Translation(0, 0, 5));
  for (const CXFormNode* node : {&parent, &child, &grandchild})
    EXPECT_EQ(node->m_Flags & kNodeOffsetEvaluated, 0) << "subtree invalid";
  // Invalidation runs downwards only, because a parent's world transform does not depend on its
  // children.
  EXPECT_NE(root.m_Flags & kNodeOffsetEvaluated, 0) << "above stays valid";

  // A single read at the bottom brings all three levels up to date: (0,0,5) + (1,0,0) + (0,2,0) =
  // (1,2,5).
  ExpectPosition(grandchild.GetWorldTransform(), 1, 2, 5);
  EXPECT_NE(parent.m_Flags & kNodeOffsetEvaluated, 0);
  // Reads the field and not the getter, since a getter could do the update itself and hide that
  // the grandchild's read had not done it.
  ExpectPosition(parent.m_WorldXForm, 0, 0, 5);
  // The recompute moved the earlier result here, so it still shows the position from before the
  // parent was moved.
  ExpectPosition(grandchild.m_PrevWorldXForm, 1, 2, 0);
  // The cached world ignores nothing: the offset sits inside the local.
  COrientation calc;
  ExpectPosition(child.CalcWorldTransform(calc), 1, 0, 5);
}

TEST(XFormNode, WorldIsParentAfterLocalAfterOffset) {
  CXFormNode root;
  root.SetLocalTransform(Scaled(2, 2, 2));
  root.AnalyseLocalTransform();
  CXFormNode child;
  const COrientation local = Translation(1, 0, 0);
  root.AddChild(&child, &local);
  child.SetOffsetTransform(Translation(0, 3, 0), false);
  // parent(local(offset(0))) = 2 * ((0,3,0) + (1,0,0))
  ExpectPosition(child.GetWorldTransform(), 2, 6, 0);
  // The child's own local has no scale, so the 2 can only come from the root.
  EXPECT_NEAR(child.GetWorldScale(), 2.0f, 1e-5f);
}

TEST(XFormNode, AnOffsetSetWithoutKeepSurvivesTheStackUntilTheStackChanges) {
  CXFormNode node;
  FixedOp* op = Push<FixedOp>(node, 7.0f);
  node.AddOperand(op, -1, false, false);
  ExpectPosition(node.GetWorldTransform(), 7, 0, 0);

  // Passing false marks the offset as evaluated, so the next read takes the 1 as it stands and
  // does not run the stack, which would give 7.
  node.SetOffsetTransform(Translation(1, 0, 0), false);
  ExpectPosition(node.GetWorldTransform(), 1, 0, 0);
  // Passing true does not set the mark, but the one left by the previous call still stands, so 2
  // is returned and the stack stays idle.
  node.SetOffsetTransform(Translation(2, 0, 0), true);
  ExpectPosition(node.GetWorldTransform(), 2, 0, 0);  // "still marked evaluated"

  // With the mark cleared by hand, the next read evaluates the stack again and its 7 replaces the
  // 3 set below.
  node.m_OwnFlags &= static_cast<uint16_t>(~kNodeOffsetEvaluated);
  node.SetOffsetTransform(Translation(3, 0, 0), true);
  ExpectPosition(node.GetWorldTransform(), 7, 0, 0);  // "the stack overwrites a kept offset"
}

TEST(XFormNode, LocalTransformsAreClassified) {
  COrientation rotated;
  rotated.RotateZ(0.5f);
  COrientation mirrored = Scaled(1, 1, -1);
  // The class bits build on each other: 0x06 is contained in 0x0E, and 0x0E in 0x1E. A scale of
  // 1.005 is within tolerance and counts as none, so its world scale is 1. Non-uniform scale
  // reports its largest axis, here 3, and a mirrored axis counts by its size without the sign.
  const struct {
    const char* name;
    COrientation local;
    uint16_t flags;
    float worldScale;
  } cases[] = {
      {"identity", COrientation(), 0, 1.0f},
      {"moved", Translation(0, 0, 1), kNodeNotIdentity, 1.0f},
      {"rotated", rotated, kNodeNotIdentity, 1.0f},
      {"nearly unscaled", Scaled(1.005f, 1, 1), kNodeNotIdentity, 1.0f},
      {"uniform", Scaled(3, 3, 3), 0x06, 3.0f},
      {"non-uniform", Scaled(1, 2, 3), 0x0E, 3.0f},
      {"mirrored", mirrored, 0x1E, 1.0f},
  };
  for (const auto& c : cases) {
    CXFormNode root;
    CXFormNode child;
    // Nothing else is called before the checks, so AddChild itself has to classify the local it is
    // given and set the world scale.
    root.AddChild(&child, &c.local);
    EXPECT_EQ(child.m_OwnFlags & 0x1E, c.flags) << c.name;
    EXPECT_NEAR(child.m_WorldScale, c.worldScale, 1e-5f) << c.name;
    // The class is inherited by the subtree.
    CXFormNode grandchild;
    child.AddChild(&grandchild);
    // The grandchild's local is the identity, so class bits in its m_Flags must come from above.
    // m_OwnFlags describes the node's own local, while m_Flags also carries what was inherited.
    grandchild.UpdateWorldTransform();
    EXPECT_EQ(grandchild.m_Flags & 0x1E, c.flags) << c.name;
  }
}

TEST(XFormNode, EstimatedWorldScaleForTracksWithScaleKeys) {
  CKeyTrack track;
  // One default key is enough to make the track count as scaled, which switches the node to the
  // estimate checked below.
  track.m_ScaleKeys.push_back({});
  CXFormNode node;
  node.SetKeyTrack(&track);
  node.SetLocalTransform(Scaled(2, 4, 1));
  // Rows (2,0,0), (0,4,0), (0,0,1): the largest estimate is 4.
  EXPECT_NEAR(node.GetWorldScale(), 4.0f, 1e-5f);
  COrientation skew;
  // The estimate takes a row's largest component by size and adds a quarter of the other two. The
  // true length of (1,-1,2) is about 2.449, so 2.5 is slightly high. The other two rows stay at 1
  // and do not win.
  skew.rows[0].Set(1, -1, 2);
  node.SetLocalTransform(skew);
  EXPECT_NEAR(node.GetWorldScale(), 2.5f, 1e-5f) << "2 + (1 + 1) / 4";
}

TEST(XFormNode, AddChildTakesTheChildFromItsOldParent) {
  CXFormNode first;
  CXFormNode second;
  CXFormNode child;
  first.AddChild(&child);
  // There is no explicit removal from the first parent. AddChild has to unlink the child itself,
  // or it would sit in two child lists.
  second.AddChild(&child);
  EXPECT_EQ(first.GetChild(0), nullptr);
  EXPECT_EQ(second.GetChild(0), &child);
  EXPECT_EQ(child.GetRoot(), &second);
  {
    // The parent dies at the end of this block while its child lives on the test's stack, so the
    // destructor may only clear the link and must not delete the child.
    CXFormNode parent;
    parent.AddChild(&second);
  }
  EXPECT_EQ(second.m_pParent, nullptr) << "a destroyed parent lets its children go";
}

TEST(XFormNode, FindNodeIgnoresLetterCaseAndMatchesPartsOnlyWhenAsked) {
  NamedNode root("Body");
  NamedNode arm("Left_Arm");
  NamedNode hand("LeftHand");
  CXFormNode plain;
  // A node without a name of its own comes first, so the search has to carry on past it.
  root.AddChild(&plain);
  root.AddChild(&arm);
  arm.AddChild(&hand);
  // Both arm and hand contain "left", and the partial search returns arm because it is reached
  // before its child. "HAND" shows that a partial match may start inside a name, and "body" that
  // the starting node is searched too.
  const struct {
    const char* query;
    bool partial;
    CXFormNode* found;
  } cases[] = {
      {"left_arm", false, &arm}, {"LEFTHAND", false, &hand}, {"left", false, nullptr}, {"left", true, &arm},
      {"HAND", true, &hand},     {"body", false, &root},     {"Bod", false, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(root.FindNode(c.query, c.partial), c.found) << c.query;
}

TEST(XFormNode, EntriesLandInTheirGroupsSectionAndMarkersConsumeTheSectionBelow) {
  CXFormNode node;
  FixedOp* base = Push<FixedOp>(node, 1.0f);
  node.AddOperand(base, -1, false, false);
  node.AddMarkerOperation(5, false, 5);
  FixedOp* upper = Push<FixedOp>(node, 2.0f);
  FixedOp* lower = Push<FixedOp>(node, 3.0f);
  EXPECT_EQ(node.AddOperand(upper, 5, false, false), 2);
  // Group -1 ends where the marker stands, at index 1. The new entry goes in there and pushes the
  // marker to 2 and upper to 3.
  EXPECT_EQ(node.AddOperand(lower, -1, false, false), 1) << "below the marker";
  const auto& e = node.m_OpStack.m_Operands;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].m_pConsumer, nullptr) << "the marker now takes the newer entry";
  EXPECT_EQ(e[1].m_pOp, lower);
  EXPECT_EQ(e[1].m_pConsumer, e[2].m_pOp);
  EXPECT_EQ(e[2].m_pOp->m_Type, kXFormOpMarker);
  EXPECT_EQ(e[3].m_pOp, upper);
  EXPECT_EQ(node.m_OpStack.FindGroupEnd(-1), 2);
  EXPECT_EQ(node.m_OpStack.FindGroupEnd(5), 4);
  EXPECT_EQ(node.m_OpStack.FindGroupEnd(9), 2) << "a group without a marker shares the base";

  ExpectPosition(node.GetWorldTransform(), 2, 0, 0);
  // With upper gone the marker is on top and returns the value of its one input, lower's 3. The
  // base's 1 is no longer consumed, so it has no effect.
  node.RemoveOperand(3);
  ExpectPosition(node.GetWorldTransform(), 3, 0, 0);  // "the marker passes its section's value"
}

TEST(XFormNode, AnOperationWithInputsConsumesEntriesAndRemovalTakesThemAlong) {
  CXFormNode root;
  CXFormNode child;
  root.AddChild(&child);
  FixedOp* a = Push<FixedOp>(root, 1.0f);
  FixedOp* b = Push<FixedOp>(root, 2.0f);
  FixedOp* blend = Push<FixedOp>(root, 3.0f, 2);
  FixedOp* other = Push<FixedOp>(root, 4.0f);
  child.AddOperand(a, -1, false, false);
  child.AddOperand(b, -1, false, false);
  EXPECT_EQ(child.AddOperand(blend, -1, false, false), 2);
  // A reference to the live vector, so the later checks see each change to the stack.
  const auto& e = child.m_OpStack.m_Operands;
  EXPECT_EQ(e[0].m_pConsumer, blend);
  EXPECT_EQ(e[1].m_pConsumer, blend);
  EXPECT_EQ(child.FindOperandInput(2, 0), 1) << "the nearest input first";
  EXPECT_EQ(child.FindOperandInput(2, 1), 0);
  EXPECT_EQ(child.FindOperandInput(2, 2), -1);
  COrientation value;
  // Input 1 of entry 2 is entry 0, which is a, so the value is a's x of 1.
  EXPECT_EQ(child.EvaluateOperandAt(value, 2, 1), 0);
  ExpectPosition(value, 1, 0, 0);

  // This operation has no inputs, so it consumes nothing and the removal of the blend below it
  // must leave it alone.
  child.AddOperand(other, -1, false, false);
  EXPECT_EQ(child.RemoveOperand(2), 3) << "the blend with both inputs";
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].m_pOp, other);
  EXPECT_TRUE(a->m_Nodes.empty() && b->m_Nodes.empty() && blend->m_Nodes.empty());
  // A replacing insertion drops what nothing consumes below it.
  EXPECT_EQ(child.AddOperand(Push<FixedOp>(root, 5.0f), -1, true, false), 0);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(other->m_Nodes.empty());

  // An operation with an input keeps the entry it consumes.
  FixedOp* fed = Push<FixedOp>(root, 6.0f);
  child.AddOperand(fed, -1, false, false);
  // Consuming fed protects it from the replacement, while the entry with 5 at the bottom is
  // consumed by nothing and goes. That leaves fed at 0 and the new operation at 1.
  EXPECT_EQ(child.AddOperand(Push<FixedOp>(root, 7.0f, 1), -1, true, false), 1);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].m_pOp, fed);

  // Operations that drive nothing any more go at the next advance.
  root.AdvanceOperations(0.1f);
  // Seven operations were pushed to root, and only fed and its consumer still have entries. The
  // raw pointers to the other five must not be used from here on.
  ASSERT_EQ(root.m_OpStack.m_ControlOps.size(), 2u);
  EXPECT_EQ(root.m_OpStack.m_ControlOps[0].get(), fed);
}

TEST(XFormNode, CollapseKeepsOneInputInTheOperationsPlace) {
  CXFormNode node;
  FixedOp* a = Push<FixedOp>(node, 1.0f);
  FixedOp* b = Push<FixedOp>(node, 2.0f);
  FixedOp* blend = Push<FixedOp>(node, 3.0f, 2);
  node.AddMarkerOperation(1, false, 1);
  node.AddOperand(a, -1, false, false);
  node.AddOperand(b, -1, false, false);
  node.AddOperand(blend, -1, false, false);
  ASSERT_EQ(node.m_OpStack.m_Operands[2].m_pOp, blend);
  // Input 0 is the nearest one, b at index 1. It takes the blend's place below the marker, and
  // both the blend and its other input a are removed.
  node.CollapseOperand(2, 0, 0);
  const auto& e = node.m_OpStack.m_Operands;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].m_pOp, b);
  EXPECT_EQ(e[0].m_pConsumer, e[1].m_pOp) << "the kept input feeds the marker";
  EXPECT_TRUE(blend->m_Nodes.empty() && a->m_Nodes.empty());
}

TEST(XFormNode, RecursiveInsertionStopsAtAnimationRootsAndLargeStacksWarn) {
  CXFormNode root;
  CXFormNode child;
  CXFormNode separate;
  root.AddChild(&child);
  root.AddChild(&separate);
  separate.m_bAnimationRoot = 1;
  FixedOp* op = Push<FixedOp>(root, 1.0f);
  root.AddOperand(op, -1, false, true);
  EXPECT_EQ(op->m_WholeSubtree, 1);
  EXPECT_EQ(child.m_OpStack.m_Operands.size(), 1u);
  EXPECT_TRUE(separate.m_OpStack.m_Operands.empty());
  // The same operation now drives both nodes, so the child gets its own 1 on top of the root's 1.
  ExpectPosition(child.GetWorldTransform(), 2, 0, 0);

  vntest::LogCapture log;
  // The recursive insertion already left one entry on the child, so these 29 bring it to 30, the
  // last count without a warning.
  for (int i = 0; i < 29; ++i) child.AddOperand(Push<FixedOp>(root, 0.0f), -1, false, false);
  EXPECT_FALSE(log.Contains("getting high"));
  child.AddOperand(Push<FixedOp>(root, 0.0f), -1, false, false);
  EXPECT_TRUE(log.Contains("Warning: Node Operand Count is getting high! (31)\n"));
  EXPECT_EQ(child.m_OpStack.m_Operands.size(), 31u);
}

TEST(XFormNode, DestroyedOperationsAndNodesLeaveNoEntriesBehind) {
  auto root = std::make_unique<CXFormNode>();
  CXFormNode child;
  root->AddChild(&child);
  FixedOp* op = Push<FixedOp>(*root, 4.0f);
  child.AddOperand(op, -1, false, false);
  ExpectPosition(child.GetWorldTransform(), 4, 0, 0);
  // The root owns the operation that the child's stack points to. Destroying it has to take the
  // child's entry along, or the next evaluation would follow a dangling pointer.
  root.reset();
  EXPECT_TRUE(child.m_OpStack.m_Operands.empty());
  EXPECT_EQ(child.m_pParent, nullptr);

  CXFormNode owner;
  {
    // The opposite order: the driven node dies first and has to remove itself from the operation's
    // node list and from its parent's children. The operation itself stays with its owner.
    CXFormNode driven;
    owner.AddChild(&driven);
    driven.AddOperand(Push<FixedOp>(owner, 1.0f), -1, false, false);
  }
  EXPECT_TRUE(owner.m_OpStack.m_ControlOps[0]->m_Nodes.empty());
  EXPECT_TRUE(owner.m_Children.empty());
}

TEST(XFormNode, FadeComesFromTheTopEntry) {
  CXFormNode node;
  // An empty stack means no fade, which is a factor of 1.
  EXPECT_EQ(node.EvaluateOperandFade(), 1.0f);
  node.AddOperand(Push<FixedOp>(node, 0.0f, 0, 0.25f), -1, false, false);
  node.AddMarkerOperation(2, false, 2);
  EXPECT_EQ(node.EvaluateOperandFade(), 0.25f) << "through the marker";
}

}  // namespace
