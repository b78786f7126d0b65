#include "platform/tristrip/TriStrip.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <unordered_map>

namespace plat::tristrip {

namespace {

// The smallest of a triangle's three rotations: equal keys are the same
// triangle with the same winding.
uint64_t RotationKey(uint64_t a, uint64_t b, uint64_t c) {
  return std::min({(a << 32) | (b << 16) | c, (b << 32) | (c << 16) | a, (c << 32) | (a << 16) | b});
}

}  // namespace

bool GenerateLists(const uint16_t* indices, size_t indexCount, PrimitiveGroup& out) {
  out.m_Indices.clear();
  out.m_Triangles.clear();
  if (indexCount % 3 != 0 || (indexCount != 0 && indices == nullptr)) return false;
  const size_t triangles = indexCount / 3;
  if (triangles == 0) return true;
  uint32_t vertexCount = 0;
  std::vector<uint32_t> in(indices, indices + indexCount);
  for (uint32_t v : in) vertexCount = std::max(vertexCount, v + 1);
  std::vector<uint32_t> ordered(indexCount);
  meshopt_optimizeVertexCache(ordered.data(), in.data(), indexCount, vertexCount);

  // The library returns indices only: every output triangle is matched to
  // the first input triangle of its corners and winding not yet taken.
  std::unordered_map<uint64_t, std::vector<uint32_t>> byKey;
  byKey.reserve(triangles);
  for (uint32_t t = uint32_t(triangles); t-- > 0;) {
    byKey[RotationKey(in[3 * t], in[3 * t + 1], in[3 * t + 2])].push_back(t);
  }
  out.m_Indices.reserve(indexCount);
  out.m_Triangles.reserve(triangles);
  bool matched = true;
  for (size_t t = 0; t < triangles && matched; ++t) {
    const auto found = byKey.find(RotationKey(ordered[3 * t], ordered[3 * t + 1], ordered[3 * t + 2]));
    if (found == byKey.end() || found->second.empty()) {
      matched = false;
      break;
    }
    out.m_Triangles.push_back(found->second.back());
    found->second.pop_back();
    for (int c = 0; c < 3; ++c) out.m_Indices.push_back(uint16_t(ordered[3 * t + c]));
  }
  if (!matched) {
    // Never expected of the library; the input order is still a valid answer.
    out.m_Indices.assign(indices, indices + indexCount);
    out.m_Triangles.resize(triangles);
    for (uint32_t t = 0; t < triangles; ++t) out.m_Triangles[t] = t;
  }
  return true;
}

size_t CountFifoCacheMisses(const uint16_t* indices, size_t indexCount, uint32_t cacheSize) {
  if (cacheSize == 0) return indexCount;
  std::vector<uint32_t> cache(cacheSize, UINT32_MAX);
  size_t next = 0, misses = 0;
  for (size_t i = 0; i < indexCount; ++i) {
    if (std::find(cache.begin(), cache.end(), uint32_t(indices[i])) != cache.end()) continue;
    ++misses;
    cache[next] = indices[i];
    next = (next + 1) % cacheSize;
  }
  return misses;
}

}  // namespace plat::tristrip
