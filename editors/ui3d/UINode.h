#pragma once
// A movable, animated piece of a screen mesh. Its owner shifts it by an
// offset applied before the node's own transform (a list moves its
// highlight bar so).

#include <cstdint>

#include "core/math/Orientation.h"
#include "core/ui3d/3DUIElement.h"

class CUINode : public C3DUIElement {
 public:
  CUINode();
  ~CUINode() override;

  const char* GetTypeName() const override { return "Node"; }
  // "animation" starts at once.
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  // Takes the node's present local transform as its base.
  void ReadCollision(CMeshInstance* node) override;
  void SetCarrier(CUIMeshCarrier* carrier, bool readCollision) override;

  // The node's local transform := offset x base x trailing.
  void UpdateTransform();
  void SetOffsetTransform(const COrientation& offset) { m_Offset = offset; }
  const COrientation& GetOffsetTransform() const { return m_Offset; }
  const COrientation& GetBaseTransform() const { return m_Base; }

 private:
  COrientation m_Base;
  COrientation m_Offset;
  COrientation m_Trailing;
};
