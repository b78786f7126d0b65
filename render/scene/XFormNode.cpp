/*
 * Keeps a tree of transform nodes, each with a stack of animation operands that yields its offset,
 * and works out world transforms only when asked. A change clears validity bits down the subtree;
 * UpdateWorldTransform later climbs to the parent, evaluates the offset and composes parent, local
 * and offset. New animations and markers are owned by the root, while each driven node holds an
 * entry for them, so stack edits must keep the entries, their consumers and each operation's
 * m_Nodes in step. AdvanceOperations moves the operations on and drops those that no longer drive
 * a node.
 */
#include "render/scene/XFormNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "core/diag/DebugLog.h"
#include "render/device/KeyTrack.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/KeySequenceXForm.h"
#include "render/scene/XFormAutoBlendOperation.h"

namespace {

// In m_OwnFlags, kNodeOffsetEvaluated says that m_OffsetXForm is current; in m_Flags the same bit
// says that m_WorldXForm is. The two are cleared separately.
constexpr uint16_t kWorldValidBits = kNodeOffsetEvaluated | kNodeSkinValid;
constexpr uint16_t kAnalysisBits = kNodeNotIdentity | kNodeScaled | kNodeNonUniformScale | kNodeMirrored;

// A spare operation of the class from the stack's spares, or null.
template <class Op>
std::unique_ptr<Op> TakeSpareOp(CXFormOperandStack& stack) {
  std::vector<std::unique_ptr<CXFormControlOp>>& spares = stack.m_SpareOps;
  for (size_t i = spares.size(); i-- > 0;) {
    if (typeid(*spares[i]) != typeid(Op)) continue;
    std::unique_ptr<Op> op(static_cast<Op*>(spares[i].release()));
    spares.erase(spares.begin() + static_cast<ptrdiff_t>(i));
    return op;
  }
  return nullptr;
}

// Whether a finished operation is one that AddKeySequence plays again.
bool IsReusedOp(const CXFormControlOp& op) {
  return typeid(op) == typeid(CKeySequenceXForm) || typeid(op) == typeid(CXFormAutoBlendOperation);
}

COrientation FromFloats(const float v[12]) {
  COrientation o;
  for (int i = 0; i < 3; ++i) o.rows[i].Set(v[i * 3], v[i * 3 + 1], v[i * 3 + 2]);
  o.position.Set(v[9], v[10], v[11]);
  return o;
}

bool IsExactIdentity(const COrientation& o) {
  const COrientation identity;
  for (int i = 0; i < 3; ++i) {
    if (o.rows[i].x != identity.rows[i].x || o.rows[i].y != identity.rows[i].y ||
        o.rows[i].z != identity.rows[i].z)
      return false;
  }
  return o.position.x == 0.0f && o.position.y == 0.0f && o.position.z == 0.0f;
}

char Fold(char c) {
  return static_cast<char>(c | 0x20);
}

bool EqualsFolded(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  return *a == *b;
}

bool ContainsFolded(const char* name, const char* query) {
  for (; *name != '\0'; ++name) {
    const char* n = name;
    const char* q = query;
    while (*n != '\0' && *q != '\0' && Fold(*n) == Fold(*q)) ++n, ++q;
    if (*q == '\0') return true;
  }
  return *query == '\0';
}

}  // namespace

// Answers the index just above the group's section, where a new entry goes. A group starts above
// the marker with its id and ends at the next marker. On [play, marker 1, fade, marker 2], group 2
// gives 4, group 1 gives 3, and a group without a marker, such as -1, gives 1, the end of the
// bottom section.
int32_t CXFormOperandStack::FindGroupEnd(int32_t group) const {
  int32_t candidate = static_cast<int32_t>(m_Operands.size());
  for (int32_t i = candidate - 1; i >= 0; --i) {
    const CXFormControlOp* op = m_Operands[static_cast<size_t>(i)].m_pOp;
    if (op->m_Type != kXFormOpMarker) continue;
    if (static_cast<const CMarkerOperation*>(op)->m_GroupId == group) break;
    candidate = i;
  }
  return candidate;
}

CXFormNode::CXFormNode() = default;

CXFormNode::~CXFormNode() {
  // The entries go first so the owned operations find nothing of this node.
  while (!m_OpStack.m_Operands.empty()) RemoveOperand(m_OpStack.GetTopIndex());
  while (!m_OpStack.m_ControlOps.empty()) m_OpStack.m_ControlOps.pop_back();
  Detach();
  while (!m_Children.empty()) RemoveChild(m_Children.back());
}

void CXFormNode::EvaluateOffset() {
  const int32_t top = m_OpStack.GetTopIndex();
  // With an empty stack m_OffsetXForm keeps the value it had, for example one from
  // SetOffsetTransform.
  if (top >= 0)
    m_OpStack.m_Operands[static_cast<size_t>(top)].m_pOp->EvaluateTransform(m_OffsetXForm, this, top);
}

float CXFormNode::EvaluateOperandFade() {
  const int32_t top = m_OpStack.GetTopIndex();
  if (top < 0) return 1.0f;
  return m_OpStack.m_Operands[static_cast<size_t>(top)].m_pOp->EvaluateFade(this, top);
}

// The parent must be set before the analysis, which updates the world transform through it. A
// child that already has a parent leaves it first, so that it is not listed under two.
void CXFormNode::AddChild(CXFormNode* child, const COrientation* local) {
  if (child == nullptr) return;
  if (child->m_pParent != nullptr) child->m_pParent->RemoveChild(child);
  child->m_pParent = this;
  if (local != nullptr) child->SetLocalTransform(*local);
  child->InvalidateWorldTransform();
  child->AnalyseLocalTransform();
  m_Children.push_back(child);
}

void CXFormNode::RemoveChild(CXFormNode* child) {
  if (child == nullptr) return;
  child->m_pParent = nullptr;
  for (size_t i = m_Children.size(); i-- > 0;)
    if (m_Children[i] == child) m_Children.erase(m_Children.begin() + static_cast<ptrdiff_t>(i));
  child->InvalidateWorldTransform();
}

void CXFormNode::Detach() {
  if (m_pParent != nullptr) m_pParent->RemoveChild(this);
}

CXFormNode* CXFormNode::GetRoot() {
  CXFormNode* node = this;
  while (node->m_pParent != nullptr) node = node->m_pParent;
  return node;
}

CXFormNode* CXFormNode::FindNode(const char* name, bool partial) {
  if (name == nullptr) return nullptr;
  if (const char* own = GetName()) {
    if ((partial && ContainsFolded(own, name)) || EqualsFolded(own, name)) return this;
  }
  for (CXFormNode* child : m_Children)
    if (CXFormNode* found = child->FindNode(name, partial)) return found;
  return nullptr;
}

void CXFormNode::SetLocalTransform(const float values[12]) {
  SetLocalTransform(FromFloats(values));
}

void CXFormNode::SetLocalTransform(const COrientation& local) {
  m_LocalXForm = local;
  if ((m_Flags & kWorldValidBits) != 0) InvalidateWorldTransform();
}

void CXFormNode::SetOffsetTransform(const float values[12], bool keep) {
  SetOffsetTransform(FromFloats(values), keep);
}

// With keep false the offset counts as evaluated and stands until an operation or a stack change
// clears the bit. With keep true the bit is left alone: if it is clear, the next
// GetOffsetTransform runs the stack, which can overwrite the value.
void CXFormNode::SetOffsetTransform(const COrientation& offset, bool keep) {
  m_OffsetXForm = offset;
  if ((m_Flags & kWorldValidBits) != 0) InvalidateWorldTransform();
  if (!keep) m_OwnFlags |= kNodeOffsetEvaluated;
}

const COrientation& CXFormNode::GetOffsetTransform() {
  if ((m_OwnFlags & kNodeOffsetEvaluated) == 0) {
    EvaluateOffset();
    m_OwnFlags |= kNodeOffsetEvaluated;
  }
  return m_OffsetXForm;
}

void CXFormNode::UpdateWorldTransform() {
  if ((m_Flags & kNodeOffsetEvaluated) != 0) return;
  // The bits gathered from the parent could bring its skin bit along; the node's own is saved here
  // and put back at the end.
  const uint16_t skin = m_Flags & kNodeSkinValid;
  m_PrevWorldXForm = m_WorldXForm;
  if (m_pParent != nullptr) {
    m_pParent->UpdateWorldTransform();
    // Must come before m_Flags is built: the call sets the evaluated bit in m_OwnFlags, and that
    // bit, copied into m_Flags, marks the world transform as valid.
    const COrientation& offset = GetOffsetTransform();
    m_Flags = m_pParent->m_Flags | m_OwnFlags;
    m_WorldXForm = m_pParent->m_WorldXForm.Compose(m_LocalXForm.Compose(offset));
  } else {
    const COrientation& offset = GetOffsetTransform();
    m_Flags = m_OwnFlags;
    m_WorldXForm = m_LocalXForm.Compose(offset);
  }
  if ((m_Flags & kNodeKeepWorldScale) != 0 && (m_OwnFlags & kNodeNoWorldScale) == 0) {
    // Largest component plus a quarter of the others: no square roots.
    float scale = 0.0f;
    for (const C3DVector& row : m_WorldXForm.rows) {
      const float a[3] = {std::fabs(row.x), std::fabs(row.y), std::fabs(row.z)};
      const float largest = std::max({a[0], a[1], a[2]});
      // A row (3, 4, 0) gives 4 + 0.25 * 3 = 4.75, where the true length is 5; a row along one
      // axis comes out exact.
      const float estimate = largest + 0.25f * (a[0] + a[1] + a[2] - largest);
      scale = std::max(scale, estimate);
    }
    m_WorldScale = scale;
  }
  m_Flags = static_cast<uint16_t>((m_Flags & ~kNodeSkinValid) | skin);
}

void CXFormNode::InvalidateWorldTransform() {
  m_Flags &= static_cast<uint16_t>(~kWorldValidBits);
  // UpdateWorldTransform makes a parent valid before its child, so a child with both bits clear
  // has no current world transform below it and its subtree can be left out.
  for (CXFormNode* child : m_Children)
    if ((child->m_Flags & kWorldValidBits) != 0) child->InvalidateWorldTransform();
}

// Leaves out the node's own offset, so the result is where the node would stand without its
// animation; the parent's world transform still includes the parent's offset.
COrientation& CXFormNode::CalcWorldTransform(COrientation& out) {
  if (m_pParent != nullptr) {
    m_pParent->UpdateWorldTransform();
    out = m_pParent->m_WorldXForm.Compose(m_LocalXForm);
  } else {
    out = m_LocalXForm;
  }
  return out;
}

float CXFormNode::GetWorldScale() {
  UpdateWorldTransform();
  return m_WorldScale;
}

// Sorts the local transform into classes by its row lengths, with a tolerance of 0.01. Lengths 1,
// 1, 1 set no bit for the exact identity and kNodeNotIdentity for a rotation or a shift; 2, 2, 2
// adds kNodeScaled; 1, 1, 2 adds kNodeNonUniformScale as well. A mirrored basis, with a negative
// triple product, takes every analysis bit unmeasured.
void CXFormNode::AnalyseLocalTransform() {
  const uint16_t before = m_OwnFlags;
  m_OwnFlags &= static_cast<uint16_t>(~kAnalysisBits);
  const COrientation& l = m_LocalXForm;
  if (l.rows[0].Dot(CrossProduct(l.rows[1], l.rows[2])) < 0.0f) {
    m_OwnFlags |= kAnalysisBits;
  } else {
    const float lengths[3] = {l.rows[0].Length(), l.rows[1].Length(), l.rows[2].Length()};
    const float largest = std::max({lengths[0], lengths[1], lengths[2]});
    const float smallest = std::min({lengths[0], lengths[1], lengths[2]});
    if (std::fabs(largest - 1.0f) <= 0.01f && std::fabs(smallest - 1.0f) <= 0.01f) {
      if (!IsExactIdentity(l)) m_OwnFlags |= kNodeNotIdentity;
    } else if (largest - smallest < 0.01f) {
      m_OwnFlags |= kNodeNotIdentity | kNodeScaled;
    } else {
      m_OwnFlags |= kNodeNotIdentity | kNodeScaled | kNodeNonUniformScale;
    }
  }
  // The effective word (and every descendant's) must see the new class.
  if (m_OwnFlags != before) InvalidateWorldTransform();
  UpdateWorldTransform();
  // m_Flags also holds the parent's bits, so a node under a scaled parent measures its world rows
  // even when its own local transform has no scale.
  if ((m_Flags & kNodeScaled) != 0) {
    const C3DVector* rows = m_WorldXForm.rows;
    m_WorldScale = std::max({rows[0].Length(), rows[1].Length(), rows[2].Length()});
  } else {
    m_WorldScale = 1.0f;
  }
  for (CXFormNode* child : m_Children) child->AnalyseLocalTransform();
}

void CXFormNode::SetKeyTrack(CKeyTrack* track) {
  m_pKeyTrack = track;
  if (track != nullptr && !track->m_ScaleKeys.empty()) m_OwnFlags |= kNodeKeepWorldScale;
}

void CXFormNode::SetTrackFrameSnap(uint8_t value, bool recursive) {
  if (m_pKeyTrack != nullptr) m_pKeyTrack->m_FrameSnapping = value;
  if (recursive)
    for (CXFormNode* child : m_Children) child->SetTrackFrameSnap(value, true);
}

bool CXFormNode::HasSourceDataRecursive(bool upward) const {
  if (m_pKeyTrack != nullptr) return true;
  if (upward) return m_pParent != nullptr && m_pParent->HasSourceDataRecursive(true);
  for (const CXFormNode* child : m_Children)
    if (child->HasSourceDataRecursive(false)) return true;
  return false;
}

// The operation needs an entry on some node before the next AdvanceOperations, which drops
// operations whose m_Nodes is empty.
void CXFormNode::PushControlOp(std::unique_ptr<CXFormControlOp> op) {
  if (op == nullptr) return;
  ++m_ChangeCount;
  m_OpStack.m_ControlOps.push_back(std::move(op));
}

void CXFormNode::OperandsChanged() {
  ++m_ChangeCount;
  m_OwnFlags &= static_cast<uint16_t>(~kWorldValidBits);
  InvalidateWorldTransform();
}

// Inserts the entry at the end of the group's section and links it to its neighbours. Its inputs
// are the nearest entries below that nothing consumes yet: on [old, new] a two-input blend lands
// at 2 and claims new first, then old, which makes them inputs 0 and 1. A marker below can be
// claimed too, and so the value of the section beneath it comes up. The answer is the entry's
// final index on this node.
int32_t CXFormNode::AddOperand(CXFormControlOp* op, int32_t group, bool replace, bool recursive) {
  if (op == nullptr) return -1;
  OperandsChanged();
  std::vector<XFormOperand>& entries = m_OpStack.m_Operands;
  int32_t index = m_OpStack.FindGroupEnd(group);
  CXFormControlOp* consumer = nullptr;
  if (index < static_cast<int32_t>(entries.size())) {
    // The marker above consumes the new entry instead of the one below it.
    consumer = entries[static_cast<size_t>(index)].m_pOp;
    if (index > 0) entries[static_cast<size_t>(index) - 1].m_pConsumer = nullptr;
  }
  entries.insert(entries.begin() + index, XFormOperand{op, consumer});
  op->m_Nodes.push_back(this);
  int32_t inputs = 0;
  for (int32_t i = index - 1; i >= 0 && inputs < op->m_InputCount; --i) {
    XFormOperand& below = entries[static_cast<size_t>(i)];
    if (below.m_pConsumer == nullptr) {
      below.m_pConsumer = op;
      ++inputs;
    }
  }
  if (replace) {
    // Entries nothing consumes below the new one are dropped with their
    // inputs, down to the section's marker.
    int32_t i = index - 1;
    while (i >= 0) {
      const XFormOperand& below = entries[static_cast<size_t>(i)];
      if (below.m_pOp->m_Type == kXFormOpMarker) break;
      if (below.m_pConsumer != nullptr) {
        --i;
        continue;
      }
      // The entries removed all lie below the new one, so its index drops by their number and the
      // scan starts again just under it.
      index -= RemoveOperand(i);
      i = index - 1;
    }
  }
  if (entries.size() > kOperandWarningCount)
    DebugPrintf("Warning: Node Operand Count is getting high! (%d)\n", static_cast<int>(entries.size()));
  if (recursive) {
    if (m_pParent == nullptr) op->m_WholeSubtree = 1;
    for (CXFormNode* child : m_Children)
      if (child->m_bAnimationRoot == 0) child->AddOperand(op, group, replace, true);
  }
  return index;
}

// Takes the entry off together with the entries that feed it and answers the number removed. On
// [old, new, blend], removing index 2 takes old, then new, then the blend, and answers 3. The
// operation itself is not deleted here: it loses this node from m_Nodes, and its owner's
// AdvanceOperations drops it once that list is empty.
int32_t CXFormNode::RemoveOperand(int32_t index) {
  std::vector<XFormOperand>& entries = m_OpStack.m_Operands;
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return 0;
  OperandsChanged();
  CXFormControlOp* op = entries[static_cast<size_t>(index)].m_pOp;
  op->m_WholeSubtree = 0;
  int32_t removed = 0;
  // Deepest input first: the inputs nearer the entry keep their numbers, and index only has to
  // sink by what was removed below it.
  for (int32_t k = op->m_InputCount - 1; k >= 0; --k) {
    const int32_t input = FindOperandInput(index, k);
    if (input < 0) continue;
    const int32_t n = RemoveOperand(input);
    index -= n;
    removed += n;
  }
  const auto node = std::find(op->m_Nodes.begin(), op->m_Nodes.end(), this);
  if (node != op->m_Nodes.end()) op->m_Nodes.erase(node);
  entries.erase(entries.begin() + index);
  return 1 + removed;
}

// On [old, new, blend] with keptInput 0, old is removed, the blend sinks to 1, new takes over
// whatever consumed the blend, and [new] remains. position is this node's place in the operation's
// m_Nodes, so the caller must pass one that is still current.
void CXFormNode::CollapseOperand(int32_t index, int32_t keptInput, int32_t position) {
  std::vector<XFormOperand>& entries = m_OpStack.m_Operands;
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return;
  OperandsChanged();
  CXFormControlOp* op = entries[static_cast<size_t>(index)].m_pOp;
  for (int32_t k = op->m_InputCount - 1; k >= 0; --k) {
    if (k == keptInput) continue;
    const int32_t input = FindOperandInput(index, k);
    if (input >= 0) index -= RemoveOperand(input);
  }
  const int32_t kept = FindOperandInput(index, keptInput);
  if (kept >= 0)
    entries[static_cast<size_t>(kept)].m_pConsumer = entries[static_cast<size_t>(index)].m_pConsumer;
  if (position >= 0 && position < static_cast<int32_t>(op->m_Nodes.size()))
    op->m_Nodes.erase(op->m_Nodes.begin() + position);
  entries.erase(entries.begin() + index);
}

void CXFormNode::ClearOperands(bool recursive) {
  while (!m_OpStack.m_Operands.empty()) RemoveOperand(m_OpStack.GetTopIndex());
  if (recursive)
    for (CXFormNode* child : m_Children) child->ClearOperands(true);
}

// Input numbers are not stored but counted: walking down from the entry, only entries whose
// consumer is its operation count, and number 0 is the nearest. Removing an input therefore
// renumbers the deeper ones.
int32_t CXFormNode::FindOperandInput(int32_t index, int32_t k) const {
  const std::vector<XFormOperand>& entries = m_OpStack.m_Operands;
  if (index < 0 || index >= static_cast<int32_t>(entries.size()) || k < 0) return -1;
  const CXFormControlOp* op = entries[static_cast<size_t>(index)].m_pOp;
  int32_t seen = 0;
  for (int32_t i = index - 1; i >= 0; --i) {
    if (entries[static_cast<size_t>(i)].m_pConsumer != op) continue;
    if (seen == k) return i;
    ++seen;
  }
  return -1;
}

// Leaves out untouched when there is no such input, so the caller must cover the -1 itself.
int32_t CXFormNode::EvaluateOperandAt(COrientation& out, int32_t index, int32_t k) {
  const int32_t input = FindOperandInput(index, k);
  if (input < 0) return -1;
  return m_OpStack.m_Operands[static_cast<size_t>(input)].m_pOp->EvaluateTransform(out, this, input);
}

void CXFormNode::AdvanceOperations(float seconds) {
  std::vector<std::unique_ptr<CXFormControlOp>>& ops = m_OpStack.m_ControlOps;
  std::vector<std::unique_ptr<CXFormControlOp>>& spares = m_OpStack.m_SpareOps;
  for (size_t i = 0; i < ops.size();) {
    ops[i]->Advance(seconds);
    // An operation emptied by a later one in the same pass, as a finished blend does to the older
    // sequence ahead of it in the list, stays until the next call.
    if (ops[i]->m_Nodes.empty()) {
      if (IsReusedOp(*ops[i]) && spares.size() < CXFormOperandStack::kSpareOpRoom) {
        if (spares.capacity() == 0) spares.reserve(CXFormOperandStack::kSpareOpRoom);
        spares.push_back(std::move(ops[i]));
      }
      ops.erase(ops.begin() + static_cast<ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

// One marker is shared by the nodes it is put on and owned by the root. Unlike AddOperand's own
// recursion, this walk also enters animation roots.
void CXFormNode::AddMarkerOperation(int32_t id, bool recursive, int32_t group) {
  auto marker = std::make_unique<CMarkerOperation>(id);
  CMarkerOperation* raw = marker.get();
  GetRoot()->PushControlOp(std::move(marker));
  struct Walk {
    static void Add(CXFormNode* node, CMarkerOperation* op, int32_t group, bool recursive) {
      node->AddOperand(op, group, false, false);
      if (recursive)
        for (CXFormNode* child : node->m_Children) Add(child, op, group, true);
    }
  };
  Walk::Add(this, raw, group, recursive);
}

int32_t CXFormNode::FindOperand(const CXFormControlOp* op) const {
  for (int32_t i = m_OpStack.GetTopIndex(); i >= 0; --i)
    if (m_OpStack.m_Operands[static_cast<size_t>(i)].m_pOp == op) return i;
  return -1;
}

CKeySequenceXForm* CXFormNode::AddKeySequence(const CAnimSequenceTable* table,
                                              const AnimSequenceRecord* record, float startTime,
                                              float blendTime, bool recursive, float speed) {
  CXFormNode* target = this;
  const AnimSequenceRecord* clip = FindSubSequence(table, record, kSequenceClip, 0);
  if (clip != nullptr && clip->m_Name[0] != '\0') {
    // The stored name may fill its field without a terminator; the extra zeroed byte ends the
    // copy.
    char name[sizeof(clip->m_Name) + 1] = {};
    std::memcpy(name, clip->m_Name, sizeof(clip->m_Name));
    target = FindNode(name, false);
    if (target == nullptr) {
      DebugPrintf("CXFormNode: Specified Child Node '%s' does not exist!\n", name);
      return nullptr;
    }
  }
  // Operations of earlier animations on the tree are used again.
  CXFormNode* root = GetRoot();
  std::unique_ptr<CKeySequenceXForm> sequence = TakeSpareOp<CKeySequenceXForm>(root->m_OpStack);
  if (sequence != nullptr)
    sequence->Reset(table, record, startTime, speed);
  else
    sequence = std::make_unique<CKeySequenceXForm>(table, record, startTime, speed);
  CKeySequenceXForm* play = sequence.get();
  root->PushControlOp(std::move(sequence));
  CXFormAutoBlendOperation* blend = nullptr;
  if (blendTime > 0.0f) {
    std::unique_ptr<CXFormAutoBlendOperation> fade = TakeSpareOp<CXFormAutoBlendOperation>(root->m_OpStack);
    if (fade != nullptr)
      fade->Reset(blendTime);
    else
      fade = std::make_unique<CXFormAutoBlendOperation>(blendTime, std::vector<float>{0.0f, 1.0f});
    blend = fade.get();
    root->PushControlOp(std::move(fade));
  }
  bool skipped = false;
  bool allBlend = true;
  struct Walk {
    CKeySequenceXForm* play;
    CXFormAutoBlendOperation* blend;
    bool recursive;
    bool& skipped;
    bool& allBlend;
    void Visit(CXFormNode* node) {
      const std::vector<XFormOperand>& entries = node->m_OpStack.m_Operands;
      // A blend needs something to fade from, an unmarked entry at the bottom of the stack, and a
      // key track on the node. Elsewhere the new sequence replaces the old entries at once.
      const bool blends = blend != nullptr && !entries.empty() &&
                          entries.front().m_pOp->m_Type != kXFormOpMarker && node->m_pKeyTrack != nullptr;
      // The sequence goes in before the blend, so that the blend finds it nearest and claims it as
      // input 0, the newer one.
      node->AddOperand(play, -1, !blends, false);
      if (blends) {
        node->AddOperand(blend, -1, false, false);
      } else {
        allBlend = false;
      }
      if (!recursive) return;
      for (CXFormNode* child : node->m_Children) {
        if (child->m_bAnimationRoot != 0) {
          skipped = true;
          continue;
        }
        Visit(child);
      }
    }
  };
  Walk{play, blend, recursive, skipped, allBlend}.Visit(target);
  // The flag lets InvalidateTargets start from the first driven node alone. Visit adds the target
  // before its descendants, so for the sequence that node is the top one; a blend left off some
  // nodes could have a first node that is not above the rest.
  const bool whole = !skipped && target == this;
  play->m_WholeSubtree = whole ? 1 : 0;
  if (blend != nullptr) blend->m_WholeSubtree = whole && allBlend ? 1 : 0;
  return play;
}

// During a blend the stack reads [old, play, blend], and the scan from the top meets play first,
// so the newer sequence counts as the current one.
CKeySequenceXForm* CXFormOperandStack::GetCurrentKeySequence() const {
  for (int32_t i = FindGroupEnd(-1) - 1; i >= 0; --i) {
    CXFormControlOp* op = m_Operands[static_cast<size_t>(i)].m_pOp;
    if (op->m_Type == kXFormOpMarker) break;
    if (op->m_Type == kXFormOpKeySequence) return static_cast<CKeySequenceXForm*>(op);
  }
  return nullptr;
}

const AnimSequenceRecord* CXFormOperandStack::GetCurrentSequence() const {
  const CKeySequenceXForm* sequence = GetCurrentKeySequence();
  return sequence != nullptr ? sequence->m_pRecord : nullptr;
}

float CXFormOperandStack::GetSequenceTime() const {
  const CKeySequenceXForm* sequence = GetCurrentKeySequence();
  return sequence != nullptr ? sequence->m_Time : 0.0f;
}

bool CXFormOperandStack::IsSequenceFinished() const {
  const CKeySequenceXForm* sequence = GetCurrentKeySequence();
  if (sequence == nullptr || sequence->m_pRecord == nullptr) return false;
  const float length = sequence->m_pRecord->m_Length;
  // A length of 1.5 finishes at 3.0 in play mode 2 and at 1.5 in the others.
  return sequence->m_Time >= (sequence->m_pRecord->m_PlayMode == 2 ? 2.0f * length : length);
}

float CXFormOperandStack::GetEventWeight(uint32_t id) const {
  const CKeySequenceXForm* sequence = GetCurrentKeySequence();
  if (sequence == nullptr || sequence->m_pRecord == nullptr || sequence->m_Time < 0.05f) return 0.0f;
  return GetSequenceEventWeight(sequence->m_pTable, sequence->m_pRecord, id, sequence->m_Time);
}
