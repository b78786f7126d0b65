#include "core/spatial/SpacialHeirarchy.h"

#include "core/math/Intersection.h"

CSpacialHeirarchy* g_SpacialHeirarchy = nullptr;

CSpacialHeirarchy::CSpacialHeirarchy() {
  g_SpacialHeirarchy = this;
}

CSpacialHeirarchy::~CSpacialHeirarchy() {
  // Only our own registration goes: a newer hierarchy stays current.
  if (g_SpacialHeirarchy == this) g_SpacialHeirarchy = nullptr;
}

bool CSpacialHeirarchy::PickClosest(GenericIntersection& query, CBoundedObject** out, uint32_t mask,
                                    bool refresh) {
  if (refresh) QueryBox(query.GetBounds(), nullptr, mask, 0);
  CIntersectionHit best;
  best.Reset();
  CBoundedObject* bestObject = nullptr;
  // By index: an object's test must not invalidate the walk.
  for (size_t i = 0; i < m_Results.size(); ++i) {
    CBoundedObject* object = m_Results[i];
    query.hit.t = FLT_MAX;
    if (object->Intersect(query) && query.hit.t < best.t) {
      best = query.hit;
      bestObject = object;
    }
  }
  if (!bestObject) return false;
  query.hit = best;
  if (out) *out = bestObject;
  return true;
}
