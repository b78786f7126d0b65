#pragma once
// The steering side of AI-driven characters: finding a node of a path graph
// from which a target is in sight, and the movement requests a character's
// controller makes. The base answers neutrally; characters supply the
// position of their scene node.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/3DVector.h"

class C3DPath;

// The steering object a control interface owns.
class CAISteering {
 public:
  virtual ~CAISteering() = default;
};

class CAIControlInterface {
 public:
  CAIControlInterface() = default;
  virtual ~CAIControlInterface() = default;
  CAIControlInterface(const CAIControlInterface&) = delete;
  CAIControlInterface& operator=(const CAIControlInterface&) = delete;

  // The node nearest the target from which a ray to the target is clear,
  // trying no more than stepLimit + 1 nodes; -1 when the target lies outside
  // the level's spatial bounds or no node qualifies.
  virtual int32_t FindVisiblePathNode(const C3DPath* path, const C3DVector& target, uint32_t stepLimit);
  virtual int32_t Query3() { return 0; }
  // The scene node's position raised by 1.5 on the vertical axis.
  virtual C3DVector& GetEyePosition(C3DVector& out);
  virtual int32_t Query5() { return 0; }
  virtual float Query6() { return 0.0f; }
  virtual float Query7() { return 0.0f; }
  virtual void MoveTo(const C3DVector& point, uint32_t a, uint32_t b, float tolerance);
  // MoveTo the scene node's position plus the offset, tolerance 0.1.
  virtual void MoveBy(const C3DVector& offset, uint32_t a, uint32_t b);
  virtual float Query10() { return 0.0f; }
  virtual float Query11() { return 0.0f; }
  virtual bool Query12() { return false; }
  virtual float Query13() { return FLT_MAX; }

 protected:
  // The position of the character's scene node; the origin in the base.
  virtual C3DVector GetNodePosition() const { return C3DVector(); }

  std::vector<int32_t> m_TriedNodes;
  std::vector<int32_t> m_OtherNodes;
  std::unique_ptr<CAISteering> m_Steering;
  uint32_t m_Words[2] = {0, 0};
};
