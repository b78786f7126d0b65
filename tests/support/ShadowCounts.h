#pragma once
// The shadow records of a set counted by texture size: entry i counts the
// records whose textures are 2^i texels on a side (as the set's Init takes
// them).

#include <cstdint>
#include <vector>

#include "render/effects/ShadowSet.h"

namespace vntest {

inline std::vector<int32_t> ShadowCounts(const CShadowSet& set) {
  std::vector<int32_t> counts(kShadowSizeCount, 0);
  for (const auto& record : set.GetRecords())
    for (uint32_t i = 0; i < kShadowSizeCount; ++i)
      if (record->GetSize() == 1u << i) ++counts[i];
  return counts;
}

}  // namespace vntest
