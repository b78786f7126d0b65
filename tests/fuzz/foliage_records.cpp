// Fuzzes the foliage records of the ground cache (the decoration reader with
// its colour entries and plant kinds) over arbitrary bytes. A record that
// reads as good writes a form that reads back and writes the same bytes.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/terrain/TerrainDecorationReader.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTerrainDecorationReader reader;
  bytefields::Cursor in(data, size);
  if (!reader.Deserialize(in)) return 0;
  for (uint32_t i = 0; i + 1 < reader.GetNumTypes(); ++i)
    Check(reader.GetType(int32_t(i))->GetKey() <= reader.GetType(int32_t(i + 1))->GetKey());
  std::vector<uint8_t> once;
  reader.Serialize(once);
  CTerrainDecorationReader copy;
  bytefields::Cursor again(once.data(), once.size());
  Check(copy.Deserialize(again));
  std::vector<uint8_t> twice;
  copy.Serialize(twice);
  Check(once == twice);
  return 0;
}
