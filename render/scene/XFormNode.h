#pragma once
// The scene-graph node: a local transform relative to the parent, an offset
// transform that animation writes through the node's operand stack, and a
// world transform kept lazily: a change invalidates the node and the valid
// part of its subtree, and the next read recomputes along the path to the
// root.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Orientation.h"
#include "render/scene/XFormControlOp.h"

class CAnimSequenceTable;
class CKeySequenceXForm;
class CKeyTrack;
struct AnimSequenceRecord;

// Flag bits of a node (own and effective words).
inline constexpr uint16_t kNodeOffsetEvaluated = 0x01;  // effective word: world transform valid
inline constexpr uint16_t kNodeNotIdentity = 0x02;
inline constexpr uint16_t kNodeScaled = 0x04;
inline constexpr uint16_t kNodeNonUniformScale = 0x08;
inline constexpr uint16_t kNodeMirrored = 0x10;
inline constexpr uint16_t kNodeSkinValid = 0x20;
inline constexpr uint16_t kNodeKeepWorldScale = 0x40;
inline constexpr uint16_t kNodeNoWorldScale = 0x80;

// Above this many entries on one node a warning is logged.
inline constexpr size_t kOperandWarningCount = 30;

// One entry of a node's operand stack: the operation whose value it stands
// for, and the operation that takes that value as an input (null when none).
struct XFormOperand {
  CXFormControlOp* m_pOp = nullptr;
  CXFormControlOp* m_pConsumer = nullptr;
};

// The operations a node owns and the node's operand entries, bottom first.
// Markers divide the entries into sections: the base section (group -1) runs
// from the bottom to the first marker, a marker's group from the marker to
// the next one.
class CXFormOperandStack {
 public:
  // Finished key sequences and blends kept for the next animation to play
  // on the tree, at most this many.
  static constexpr size_t kSpareOpRoom = 4;

  std::vector<std::unique_ptr<CXFormControlOp>> m_ControlOps;
  std::vector<XFormOperand> m_Operands;
  // Operations that drive no node any more and wait to be used again (on a
  // root only), so that a unit changing its animation allocates nothing.
  std::vector<std::unique_ptr<CXFormControlOp>> m_SpareOps;

  int32_t GetTopIndex() const { return static_cast<int32_t>(m_Operands.size()) - 1; }
  // The index of the first entry above the section of the group; the entry
  // count when the section reaches the top. A group without a marker shares
  // the base section.
  int32_t FindGroupEnd(int32_t group) const;

  // The sequence the node plays: the highest key sequence of the base
  // section, searched down from the section's end to the first marker.
  CKeySequenceXForm* GetCurrentKeySequence() const;
  const AnimSequenceRecord* GetCurrentSequence() const;
  // The current sequence's time, 0.0 without one.
  float GetSequenceTime() const;
  // Whether the current sequence has played through: twice its length when
  // it runs back and forth, else once. False without a sequence or record.
  bool IsSequenceFinished() const;
  // 1.0 while an event range of the current sequence with the id covers the
  // current frame (after the first 0.05 s), else 0.0.
  float GetEventWeight(uint32_t id) const;
};

class CXFormNode {
 public:
  CXFormNode();
  CXFormNode(const CXFormNode&) = delete;
  CXFormNode& operator=(const CXFormNode&) = delete;
  virtual ~CXFormNode();

  // The top entry's operation writes the offset transform; an empty stack
  // leaves it as it is.
  virtual void EvaluateOffset();
  // 1.0 with an empty stack, else the top entry's fade.
  virtual float EvaluateOperandFade();
  // Null for a plain node.
  virtual const char* GetName() const { return nullptr; }

  // Tree. A child that still hangs under another parent is taken from it
  // first, so it is never listed by two parents.
  void AddChild(CXFormNode* child, const COrientation* local = nullptr);
  void RemoveChild(CXFormNode* child);
  void Detach();
  CXFormNode* GetChild(size_t index) const { return index < m_Children.size() ? m_Children[index] : nullptr; }
  CXFormNode* GetRoot();
  // Depth first, this node first. Letter case is ignored; with the partial
  // flag the query may stand anywhere in the name.
  CXFormNode* FindNode(const char* name, bool partial);

  // Transforms.
  void SetLocalTransform(const float values[12]);
  void SetLocalTransform(const COrientation& local);
  void SetOffsetTransform(const float values[12], bool keep);
  void SetOffsetTransform(const COrientation& offset, bool keep);
  const COrientation& GetOffsetTransform();
  const COrientation& GetLocalTransform() const { return m_LocalXForm; }
  const COrientation& GetWorldTransform() {
    UpdateWorldTransform();
    return m_WorldXForm;
  }
  void UpdateWorldTransform();
  void InvalidateWorldTransform();
  // Parent's world after local, without the offset and without caching.
  COrientation& CalcWorldTransform(COrientation& out);
  float GetWorldScale();
  void AnalyseLocalTransform();

  void SetKeyTrack(CKeyTrack* track);
  void SetTrackFrameSnap(uint8_t value, bool recursive);
  bool HasSourceDataRecursive(bool upward) const;

  // Operand stack.
  void PushControlOp(std::unique_ptr<CXFormControlOp> op);
  int32_t AddOperand(CXFormControlOp* op, int32_t group, bool replace, bool recursive);
  int32_t RemoveOperand(int32_t index);
  void CollapseOperand(int32_t index, int32_t keptInput, int32_t position);
  void ClearOperands(bool recursive);
  int32_t FindOperandInput(int32_t index, int32_t k) const;
  int32_t EvaluateOperandAt(COrientation& out, int32_t index, int32_t k);
  void AdvanceOperations(float seconds);
  void AddMarkerOperation(int32_t id, bool recursive, int32_t group);
  // Plays the record of the table on this node, or on the child its clip
  // names, and with the recursive flag on the subtree (animation roots
  // excepted). With a blend time the new sequence fades in over the nodes
  // that already play one and have a key track; the others are replaced.
  // Answers the sequence operation, or null when the named child is missing.
  CKeySequenceXForm* AddKeySequence(const CAnimSequenceTable* table, const AnimSequenceRecord* record,
                                    float startTime, float blendTime, bool recursive, float speed);
  // The index of the operation's highest entry on this node, or -1.
  int32_t FindOperand(const CXFormControlOp* op) const;

  uint16_t m_Flags = 0;
  uint16_t m_OwnFlags = 0;
  COrientation m_LocalXForm;
  COrientation m_WorldXForm;
  CXFormNode* m_pParent = nullptr;
  std::vector<CXFormNode*> m_Children;
  COrientation m_OffsetXForm;
  float m_WorldScale = 1.0f;
  COrientation m_PrevWorldXForm;
  CXFormOperandStack m_OpStack;
  CKeyTrack* m_pKeyTrack = nullptr;
  uint8_t m_bAnimationRoot = 0;
  uint32_t m_ChangeCount = 0;

 private:
  void OperandsChanged();
};
