#include "core/files/Crc32.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/FileSystem.h"

namespace {

uint32_t g_Table[256];
// g_Slices[k][i]: the register after byte i followed by k zero bytes (k = 0
// is g_Table), so that eight bytes move through eight independent look-ups
// instead of a chain of eight.
uint32_t g_Slices[8][256];
bool g_TableBuilt = false;

constexpr uint32_t kPolynomial = 0x04C11DB7u;
constexpr size_t kMaxPatternFiles = 1024;

uint32_t CrcOfOpenFile(plat::fs::File& file, uint32_t crc, std::vector<unsigned char>& buffer) {
  for (;;) {
    size_t got = file.Read(buffer.data(), buffer.size());
    crc = Crc32Update(crc, buffer.data(), static_cast<int32_t>(got));
    if (got < buffer.size()) break;
  }
  return crc;
}

}  // namespace

void Crc32BuildTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i << 24;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value & 0x80000000u) ? (value << 1) ^ kPolynomial : (value << 1);
    }
    g_Table[i] = value;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    g_Slices[0][i] = g_Table[i];
    for (int k = 1; k < 8; ++k) {
      const uint32_t previous = g_Slices[k - 1][i];
      g_Slices[k][i] = (previous << 8) ^ g_Table[previous >> 24];
    }
  }
  g_TableBuilt = true;
}

uint32_t Crc32TableEntry(uint8_t index) {
  if (!g_TableBuilt) Crc32BuildTable();
  return g_Table[index];
}

uint32_t Crc32Update(uint32_t start, const void* data, int32_t length) {
  if (!g_TableBuilt) Crc32BuildTable();
  if (length <= 0 || data == nullptr) return start;
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t crc = start;
  int32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    const unsigned char* b = bytes + i;
    const uint32_t high = crc ^ (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
    crc = g_Slices[7][high >> 24] ^ g_Slices[6][(high >> 16) & 0xFF] ^ g_Slices[5][(high >> 8) & 0xFF] ^
          g_Slices[4][high & 0xFF] ^ g_Slices[3][b[4]] ^ g_Slices[2][b[5]] ^ g_Slices[1][b[6]] ^
          g_Slices[0][b[7]];
  }
  for (; i < length; ++i) {
    crc = (crc << 8) ^ g_Table[(crc >> 24) ^ bytes[i]];
  }
  return crc;
}

namespace {

// a x b modulo the polynomial, most significant bit first.
uint32_t MultiplyModulo(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (int bit = 31; bit >= 0; --bit) {
    product = (product & 0x80000000u) ? (product << 1) ^ kPolynomial : (product << 1);
    if ((b >> bit) & 1u) product ^= a;
  }
  return product;
}

}  // namespace

uint32_t Crc32Continue(uint32_t start, uint32_t dataCrc, uint64_t length) {
  // Without inversions the register is linear: the sum over the data from
  // start is the data's own sum plus start carried through length zero
  // bytes, that is start x^(8 length) modulo the polynomial.
  uint32_t power = 1;        // x^0
  uint32_t square = 0x100u;  // x^8, one byte
  for (uint64_t n = length; n != 0; n >>= 1) {
    if ((n & 1u) != 0) power = MultiplyModulo(power, square);
    square = MultiplyModulo(square, square);
  }
  return dataCrc ^ MultiplyModulo(start, power);
}

uint32_t Crc32OfFiles(const char* pathOrPattern, uint32_t chunkSize) {
  if (pathOrPattern == nullptr || chunkSize == 0) return 0;
  std::vector<unsigned char> buffer(chunkSize);

  plat::fs::File file;
  if (file.Open(pathOrPattern, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    return CrcOfOpenFile(file, 0, buffer);
  }
  if (std::strchr(pathOrPattern, '*') == nullptr) return 0;

  // The folder part keeps its separator so that "%s%s" joins folder and name;
  // a pattern without a folder searches the current one.
  std::string pattern(pathOrPattern);
  size_t cut = pattern.find_last_of("/\\");
  std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);

  std::vector<std::string> names;
  for (const plat::fs::FindData& found : plat::fs::FindFiles(pattern)) {
    if (names.size() >= kMaxPatternFiles) break;
    names.push_back(folder + found.name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return plat::fs::CompareNoCase(a, b) < 0;
  });

  uint32_t crc = 0;
  for (const std::string& name : names) {
    plat::fs::File part;
    if (!part.Open(name, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) continue;
    crc = CrcOfOpenFile(part, crc, buffer);
  }
  return crc;
}
