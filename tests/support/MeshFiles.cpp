#include "MeshFiles.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TestSupport.h"

namespace vntest {

void WriteEmptyMeshFile(const std::string& path, const std::string& trailer) {
  // Header: version 55, no faces or vertices, one frame, an ordinary node
  // holding the whole tree; then the empty layer list and the quantisation
  // block without warp data.
  const size_t record = 240 + 4 + 32;
  std::vector<unsigned char> bytes(record + trailer.size(), 0);
  const auto put = [&bytes](size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(0, 55);
  put(76, 0x10000002);
  put(196, 1);
  put(240 + 8, 0x3F800000);  // texture-coordinate range 1.0
  for (size_t i = 0; i < trailer.size(); ++i) bytes[record + i] = static_cast<unsigned char>(trailer[i]);
  WriteBytes(path, bytes);
}

}  // namespace vntest
