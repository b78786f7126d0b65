#pragma once
// A control that marks where a secondary screen mesh sits: the mesh whose
// "attach to" joint names this control is hung on the control's joint.

#include <cstdint>

#include "core/ui3d/3DUIElement.h"

class CUIMeshCarrier;

class CUIAttachPoint : public C3DUIElement {
 public:
  CUIAttachPoint();
  ~CUIAttachPoint() override;

  const char* GetTypeName() const override { return "Attach Point"; }
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  // Hangs the carrier's mesh on the joint so that its "attach to" joint lies
  // on it; nothing without a mesh, a node or a joint of the node's mesh.
  void Attach(CUIMeshCarrier* carrier);

  int32_t GetJointIndex() const { return m_JointIndex; }

 private:
  int32_t m_JointIndex = -1;
};
