// Feeds arbitrary bytes to the path graph reader. Whatever the bytes, the
// graph must either take a consistent image (every edge between existing
// nodes, every reverse edge inside the list) or stay empty, and an image it
// took must survive its own writer unchanged.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "units/3DPath.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  C3DPath path;
  if (!path.Read(data, static_cast<uint32_t>(size))) {
    Check(path.GetNumNodes() == 0 && path.m_Edges.empty());
    return 0;
  }
  const int32_t edges = static_cast<int32_t>(path.m_Edges.size());
  for (const C3DPath::Edge& edge : path.m_Edges) {
    Check(path.IsValidNode(edge.from) && path.IsValidNode(edge.to));
    Check(edge.reverse >= -1 && edge.reverse < edges);
  }
  std::vector<uint8_t> image;
  path.Write(image);
  C3DPath again;
  Check(again.Read(image.data(), static_cast<uint32_t>(image.size())));
  std::vector<uint8_t> second;
  again.Write(second);
  Check(second == image);
  return 0;
}
