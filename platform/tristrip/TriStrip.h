#pragma once
// Triangle ordering for the vertex cache. The mesh optimiser hands it one
// vertex-buffer section at a time as a list of triangles over the section's
// own vertices and gets the same triangles back as one list, ordered so that
// a 16-entry vertex cache misses as seldom as it can. Only lists are made (no
// strips, minimum strip size 0); every input triangle comes back exactly
// once, its winding kept (its corners may be rotated).
//
// Alongside the indices the result names the input triangle that each output
// triangle is, so that a caller whose list holds the same triangle twice
// still gets a permutation back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::tristrip {

inline constexpr uint32_t kCacheSize = 16;
inline constexpr uint32_t kMinStripSize = 0;

struct PrimitiveGroup {
  std::vector<uint16_t> m_Indices;    // three per triangle, in cache order
  std::vector<uint32_t> m_Triangles;  // the input triangle of each output triangle
};

// Orders indexCount / 3 triangles. False (out empty) when indexCount is not
// a multiple of 3. The result is the same for the same input on every run.
bool GenerateLists(const uint16_t* indices, size_t indexCount, PrimitiveGroup& out);

// Vertex-cache misses of a triangle list on a first-in first-out cache of
// the given size, as a measure of an order.
size_t CountFifoCacheMisses(const uint16_t* indices, size_t indexCount, uint32_t cacheSize);

}  // namespace plat::tristrip
