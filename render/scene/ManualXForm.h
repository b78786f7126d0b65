#pragma once
// Transforms that game code holds on a node: a plain offset, a transform the
// node must have in world space (a water cannon aimed at a target), or a
// world rotation that leaves the node's position to its parent.

#include "render/scene/XFormControlOp.h"

class CManualXForm : public CXFormControlOp {
 public:
  CManualXForm() : CXFormControlOp(kXFormOpManual, 0) {}

  const char* GetName() override { return "Manual XForm"; }
  int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) override;
  float EvaluateFade(CXFormNode* /*node*/, int32_t /*index*/) override { return 1.0f; }

  COrientation m_XForm;
};

// The stored transform is the node's world transform: the offset undoes the
// parent's world and the node's local transform.
class CWorldXForm : public CManualXForm {
 public:
  const char* GetName() override { return "World XForm"; }
  int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) override;
};

// Only the world rotation is forced; the position follows the parent.
class CWorldXFormRotation : public CWorldXForm {
 public:
  const char* GetName() override { return "World Rotation XForm"; }
  int32_t EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) override;
};
