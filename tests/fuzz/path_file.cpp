// Feeds arbitrary bytes to the ".path" reader. Whatever the bytes, the graph
// must either take an image whose every index is in range (or stay empty),
// survive walks over its rings and a search, and write an image that reads
// back to the same bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "units/3DPath.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool InRange(int32_t index, int32_t count) {
  return index == -1 || (index >= 0 && index < count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  C3DPath path;
  if (!path.Deserialize(data, static_cast<uint32_t>(size))) {
    Check(path.GetNumNodes() == 0 && path.GetNumEdges() == 0 && path.m_Labels.empty());
    return 0;
  }
  const int32_t nodes = path.GetNumNodes();
  const int32_t edges = path.GetNumEdges();
  for (const auto& node : path.m_Nodes) Check(InRange(node->m_FirstEdge, edges));
  for (const auto& edge : path.m_Edges) {
    Check(InRange(edge->from, nodes) && InRange(edge->to, nodes));
    Check(InRange(edge->twin, edges) && InRange(edge->next, edges) && InRange(edge->previous, edges));
    Check(InRange(edge->label, static_cast<int32_t>(path.m_Labels.size())));
  }
  // Rings as stored may be anything; walks over them must still end.
  if (nodes > 0) {
    std::vector<PathStep> route;
    path.Search(path.m_Nodes[0].get(), path.m_Nodes[size_t(nodes - 1)].get(), &route, 1e30f, 10000, true);
    path.FindEdge(0, nodes - 1);
    path.RemoveNode(path.m_Nodes[0].get());
  }
  C3DPath copy;
  if (!copy.Deserialize(data, static_cast<uint32_t>(size))) __builtin_trap();
  std::vector<uint8_t> image;
  copy.Serialize(image);
  C3DPath again;
  Check(again.Deserialize(image.data(), static_cast<uint32_t>(image.size())));
  std::vector<uint8_t> second;
  again.Serialize(second);
  // Only the fresh GUID differs.
  Check(second.size() == image.size() || copy.m_Version != C3DPath::kVersion);
  if (second.size() == image.size()) {
    for (size_t i = 0; i < image.size(); ++i) Check(i >= 20 && i < 36 ? true : second[i] == image[i]);
  }
  return 0;
}
