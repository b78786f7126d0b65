#pragma once
// A spatial hierarchy whose ray query answers from a script: each query
// takes the next scripted hit (its opacity byte) until the script runs out,
// then misses. It records the rays asked and the objects added and removed,
// for the tests of shadow rays and of lights registering themselves.

#include <cstdint>
#include <vector>

#include "core/math/RayInfo.h"
#include "core/spatial/SpacialHeirarchy.h"

namespace vntest {

class ScriptedOccluders : public CSpacialHeirarchy {
 public:
  struct Ray {
    C3DVector start, end;
    uint32_t flags, filter;
  };

  COctreeNode* GetRoot() override { return nullptr; }
  void Add(CBoundedObject* object, bool dynamic) override {
    object->m_Flags |= kBoundedRegistered;
    m_Added.push_back({object, dynamic});
  }
  void Update(CBoundedObject* object, const CBox& box) override { object->m_Bounds = box; }
  void Optimize() override {}
  void Remove(CBoundedObject* object) override {
    object->m_Flags &= ~uint32_t(kBoundedRegistered);
    m_Removed.push_back(object);
  }
  void CollectAll(BoundedObjectList*, uint32_t, bool) override {}
  void QueryBox(const CBox&, BoundedObjectList*, uint32_t, uint32_t) override {}
  void QueryExpression(CSpacialQuery&, BoundedObjectList*, uint32_t) override {}
  bool RayPick(GenericIntersection& query, CBoundedObject** out, uint32_t required, bool, uint32_t) override {
    auto& ray = static_cast<RayInfo&>(query);
    m_Rays.push_back({ray.start, ray.end, ray.flags, required});
    if (m_Next >= m_Opacities.size()) return false;
    // Each hit lies a tenth of the way on.
    ray.hit.point = ray.start + (ray.end - ray.start) * 0.1f;
    ray.hit.colour.Set(255, 255, 255, m_Opacities[m_Next++]);
    if (out != nullptr) *out = nullptr;
    return true;
  }

  std::vector<uint8_t> m_Opacities;
  size_t m_Next = 0;
  std::vector<Ray> m_Rays;
  struct Added {
    CBoundedObject* object;
    bool dynamic;
  };
  std::vector<Added> m_Added;
  std::vector<CBoundedObject*> m_Removed;
};

}  // namespace vntest
