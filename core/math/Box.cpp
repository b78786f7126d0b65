/*
 * Bounds a box anew after an orientation or its inverse, by carrying its eight corners across, and
 * wraps points into a box axis by axis.
 */
#include "core/math/Box.h"

#include "core/math/Geometry.h"
#include "core/math/Orientation.h"

CBox& CBox::SetFromTransformedBox(CBox& out, const COrientation& o) const {
  // Built apart from out, so out may be the very box whose corners are being read.
  CBox r;
  r.min = r.max = o.TransformPoint(GetCornerByMask(0));
  for (unsigned m = 1; m < 8; ++m) r.ExtendToPoint(o.TransformPoint(GetCornerByMask(m)));
  out = r;
  return out;
}

CBox& CBox::SetFromInverseTransformedBox(CBox& out, const COrientation& o) const {
  CBox r;
  r.min = r.max = o.InverseTransformPoint(GetCornerByMask(0));
  for (unsigned m = 1; m < 8; ++m) r.ExtendToPoint(o.InverseTransformPoint(GetCornerByMask(m)));
  out = r;
  return out;
}

C3DVector CBox::WrapPoint(const C3DVector& p) const {
  return {WrapToRange(p.x, min.x, max.x), WrapToRange(p.y, min.y, max.y), WrapToRange(p.z, min.z, max.z)};
}
