#include "render/scene/ManualXForm.h"

#include "render/scene/XFormNode.h"

int32_t CManualXForm::EvaluateTransform(COrientation& out, CXFormNode* /*node*/, int32_t /*index*/) {
  out = m_XForm;
  return 0;
}

int32_t CWorldXForm::EvaluateTransform(COrientation& out, CXFormNode* node, int32_t /*index*/) {
  COrientation placement;
  node->CalcWorldTransform(placement);
  // A degenerate placement cannot be undone; the stored transform then
  // stands as it is.
  if (!placement.Invert()) placement.SetIdentity();
  out = placement.Compose(m_XForm);
  return 0;
}

int32_t CWorldXFormRotation::EvaluateTransform(COrientation& out, CXFormNode* node, int32_t index) {
  CWorldXForm::EvaluateTransform(out, node, index);
  out.position.Set(0.0f, 0.0f, 0.0f);
  return 0;
}
