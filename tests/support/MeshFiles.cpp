#include "MeshFiles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "render/scene/ShadedMesh.h"

namespace vntest {

namespace {

// Header: version 55, no faces or vertices, one frame, an ordinary node
// holding the whole tree (flag 0x4000 with a patch block); then the patch
// block, the empty layer list and the quantisation block without warp data.
std::vector<unsigned char> EmptyNode(const std::vector<unsigned char>& patchBlock) {
  const size_t head = 240 + patchBlock.size();
  std::vector<unsigned char> bytes(head + 4 + 32, 0);
  const auto put = [&bytes](size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 55);
  put(76, 0x10000002u | (patchBlock.empty() ? 0u : 0x4000u));
  put(196, 1);
  for (size_t i = 0; i < patchBlock.size(); ++i) bytes[240 + i] = patchBlock[i];
  put(head + 8, 0x3F800000);  // texture-coordinate range 1.0
  return bytes;
}

}  // namespace

void WriteEmptyMeshFile(const std::string& path, const std::string& trailer) {
  std::vector<unsigned char> bytes = EmptyNode({});
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  WriteBytes(path, bytes);
}

void WritePatchMeshFile(const std::string& path, const std::vector<unsigned char>& patchBlock) {
  WriteBytes(path, EmptyNode(patchBlock));
}

bool WriteBoxMeshFile(const std::string& path, const CBox& box) {
  CShadedMesh mesh;
  BuildBoxMesh(mesh, box);
  return mesh.Save(path.c_str());
}

}  // namespace vntest
