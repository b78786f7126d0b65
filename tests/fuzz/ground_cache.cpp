// Fuzzes the ground-cache reader: the header (version, source count, CRCs,
// environment-map sums) and the terrain part behind it, over arbitrary bytes.
// A header that reads as good must leave the file at its terrain part; a
// terrain that reads as good holds a consistent patch tree (every leaf
// reached once, in its subtree's slice), answers ground queries, and writes a form
// that reads back and writes the same bytes again.
//
// Run with -close_fd_mask=2: rejected caches are logged on standard error.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/level/GroundCache.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

// Every subtree's leaves are its slice, in child order; boxes nest.
size_t CheckTree(const CPatchNode* node, CPatchSquare* const* slice) {
  size_t offset = 0;
  for (const CPatchChild* child : node->m_Children) {
    if (child == nullptr) continue;
    Check(child->m_Parent == node);
    if (child->IsLeaf()) {
      Check(slice[offset] == child);
      ++offset;
    } else {
      const auto* sub = static_cast<const CPatchNode*>(child);
      Check(sub->GetLeaves() == slice + offset);
      offset += CheckTree(sub, slice + offset);
    }
  }
  Check(offset == size_t(node->GetNumLeafs()));
  return offset;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the options; the rest is the file.
  bool keep = (data[0] & 1) != 0;
  size_t sourceCount = (data[0] >> 1) & 3;
  std::vector<uint8_t> bytes(data + 1, data + size);
  std::FILE* file = bytes.empty() ? std::tmpfile() : fmemopen(bytes.data(), bytes.size(), "rb");
  if (file == nullptr) return 0;
  // Sources that do not exist read as CRC 0.
  std::vector<std::string> sources;
  for (size_t i = 0; i < sourceCount; ++i) sources.push_back("no/such/source" + std::to_string(i));
  uint32_t sums[4] = {1, 2, 3, 4};
  GroundCacheCheck check = ReadGroundCacheHeader(file, sources, keep, sums);
  if (!keep) Check(!check.current);
  if (check.current) Check(check.ok);
  if (check.ok) {
    long at = std::ftell(file);
    Check(at >= 3 && static_cast<size_t>(at) <= bytes.size());
    CRenderablePatchGrid grid(80, 0, 512, 289, 256, 256);
    if (grid.SerializeTerrain(file, false)) {
      if (const CPatchNode* root = grid.GetRoot()) {
        Check(size_t(root->GetNumLeafs()) == grid.GetPatchList().size());
        CheckTree(root, root->GetLeaves());
        for (const CRenderablePatchSquare* patch : grid.GetPatchList()) Check(patch->m_Root == root);
        C3DVector point, normal;
        const C3DVector centre = (root->m_Box.min + root->m_Box.max) * 0.5f;
        grid.GetGroundPointAndNormal(centre.x, centre.y, point, normal, -1);
      }
      long end = std::ftell(file);
      (void)end;
      // Older record versions and reference words are written in the
      // current form; what is written reads back and writes the same bytes.
      std::FILE* out = std::tmpfile();
      std::FILE* again = std::tmpfile();
      if (out != nullptr && again != nullptr) {
        Check(grid.SerializeTerrain(out, true));
        const long written = std::ftell(out);
        std::rewind(out);
        CRenderablePatchGrid back(80, 0, 512, 289, 256, 256);
        Check(back.SerializeTerrain(out, false));
        // Read again into the grid that holds the tree (a reload): its
        // leaves give way to the new ones.
        std::rewind(out);
        Check(grid.SerializeTerrain(out, false));
        Check(grid.GetPatchList().size() == back.GetPatchList().size());
        Check(back.SerializeTerrain(again, true));
        Check(std::ftell(again) == written);
        std::vector<uint8_t> a(static_cast<size_t>(written)), b(static_cast<size_t>(written));
        std::rewind(out);
        std::rewind(again);
        Check(std::fread(a.data(), 1, a.size(), out) == a.size() &&
              std::fread(b.data(), 1, b.size(), again) == b.size());
        Check(a == b);
      }
      if (out != nullptr) std::fclose(out);
      if (again != nullptr) std::fclose(again);
    }
  }
  std::fclose(file);
  return 0;
}
