// Feeds arbitrary bytes as "data/simstats.dat": a lookup by key and a save
// of a new and of an existing key. Neither may read past the image, and a
// save always yields a well-formed file holding the saved record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "rules/SimStats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes live in a buffer of exactly their size, so a read past the end
  // is caught.
  std::vector<uint8_t> image(data, data + size);
  const uint32_t count = SimStatsRecordCount(image.data(), image.size());
  if (count > 0 && 8 + size_t(count) * 204 > size) std::abort();
  SimStatsRecord found;
  const uint32_t key = size >= 12 ? uint32_t(data[8]) | uint32_t(data[9]) << 8 : 0x1234u;
  FindSimStatsRecord(image.data(), image.size(), key, &found);

  for (uint32_t k : {key, 0xCAFEF00Du}) {
    SimStatsRecord record;
    record.Key = k;
    record.MaxFireStrength = 1.5f;
    std::vector<uint8_t> saved;
    StoreSimStatsRecord(image.data(), image.size(), record, saved);
    const uint32_t savedCount = SimStatsRecordCount(saved.data(), saved.size());
    if (saved.size() != 8 + size_t(savedCount) * 204) std::abort();
    if (savedCount != count && savedCount != count + 1) std::abort();
    SimStatsRecord back;
    if (!FindSimStatsRecord(saved.data(), saved.size(), k, &back) || back.MaxFireStrength != 1.5f)
      std::abort();
  }
  return 0;
}
