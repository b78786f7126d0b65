/*
 * Converts between a CCompiledShader and the bytes of its cache file. BuildCompiledShader lays the
 * fixed header, the declaration words and the checksummed program text one after the other.
 * ParseCompiledShader reads the same layout back, but first tests version, kind, offsets, key,
 * length and checksum, and fills the result only when they all hold. Integers are copied in the
 * machine's own byte order, and ShaderKey is copied as it lies in memory, so a change to its
 * layout changes the file format.
 */
#include "render/device/CompiledShaderFile.h"

#include <cstring>

namespace {

// The tables follow each other without gaps: 60 constants take 240 bytes from 44 to 284, the
// directional lights 8 * 16 = 128 to 412, and the point lights 8 * 12 = 96 to 508, the header
// size. Changing a table's size moves every offset after it.
constexpr size_t kKeyOffset = 20;
constexpr size_t kConstantsOffset = 44;
constexpr size_t kDirectionalOffset = 284;
constexpr size_t kPointOffset = 412;

// Copying avoids an unaligned read, since the file bytes may start at any address.
uint32_t ReadU32(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void WriteU32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  std::memcpy(out.data() + at, &value, 4);
}

// The common CRC-32 (reflected 0xEDB88320, inverted before and after), so
// that a damaged text with leading zero bytes still changes the sum.
uint32_t Checksum(const void* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

bool KnownKind(uint32_t kind) {
  return kind == 8 || kind == 10;
}

}  // namespace

CCompiledShader::CCompiledShader() {
  // Filling with 0xFF bytes makes each int32_t in the tables -1.
  std::memset(m_Constants, 0xFF, sizeof(m_Constants));
  std::memset(m_DirectionalLights, 0xFF, sizeof(m_DirectionalLights));
  std::memset(m_PointLights, 0xFF, sizeof(m_PointLights));
}

bool ParseCompiledShader(const uint8_t* data, size_t size, uint32_t packedKey, CCompiledShader* out) {
  if (data == nullptr || size < kShaderCacheHeaderSize) return false;
  if (ReadU32(data) != kShaderCacheVersion) return false;
  const uint32_t kind = ReadU32(data + 4);
  const uint32_t declarationOffset = ReadU32(data + 12);
  const uint32_t codeOffset = ReadU32(data + 16);
  // The order matters, as these are unsigned subtractions: each one follows the comparison that
  // keeps it from wrapping. The last test leaves room for the length and checksum words that
  // precede the text.
  if (!KnownKind(kind) || declarationOffset != kShaderCacheHeaderSize || codeOffset < declarationOffset ||
      (codeOffset - declarationOffset) % 4 != 0 || codeOffset > size || size - codeOffset < 8) {
    return false;
  }
  ShaderKey key;
  std::memcpy(&key, data + kKeyOffset, sizeof(key));
  if (PackShaderKey(key) != packedKey) return false;
  const uint32_t length = ReadU32(data + codeOffset);
  const uint32_t checksum = ReadU32(data + codeOffset + 4);
  // The text must reach exactly to the end of the file, so trailing bytes are refused as well as
  // missing ones.
  if (length != size - codeOffset - 8) return false;
  const uint8_t* text = data + codeOffset + 8;
  // The text may hold no zero byte, so m_Program reads the same as a C string and by its length.
  if (Checksum(text, length) != checksum || std::memchr(text, 0, length) != nullptr) return false;

  // Nothing is written to out before this point, so a refused file leaves the caller's record as
  // it was.
  out->m_BufferKind = kind;
  out->m_PaletteSize = ReadU32(data + 8);
  out->m_Key = key;
  std::memcpy(out->m_Constants, data + kConstantsOffset, sizeof(out->m_Constants));
  std::memcpy(out->m_DirectionalLights, data + kDirectionalOffset, sizeof(out->m_DirectionalLights));
  std::memcpy(out->m_PointLights, data + kPointOffset, sizeof(out->m_PointLights));
  out->m_Declaration.resize((codeOffset - declarationOffset) / 4);
  if (!out->m_Declaration.empty()) {
    std::memcpy(out->m_Declaration.data(), data + declarationOffset, out->m_Declaration.size() * 4);
  }
  out->m_Program.assign(reinterpret_cast<const char*>(text), length);
  return true;
}

// Three declaration words put the code offset at 508 + 12 = 520 and the text at 528. The record
// itself is not checked: one whose m_BufferKind is neither 8 nor 10, such as the default 0, is
// written but refused by ParseCompiledShader.
std::vector<uint8_t> BuildCompiledShader(const CCompiledShader& shader) {
  const size_t declarationBytes = shader.m_Declaration.size() * 4;
  const size_t codeOffset = kShaderCacheHeaderSize + declarationBytes;
  std::vector<uint8_t> out(codeOffset + 8 + shader.m_Program.size(), 0);
  WriteU32(out, 0, kShaderCacheVersion);
  WriteU32(out, 4, shader.m_BufferKind);
  WriteU32(out, 8, shader.m_PaletteSize);
  WriteU32(out, 12, kShaderCacheHeaderSize);
  WriteU32(out, 16, static_cast<uint32_t>(codeOffset));
  std::memcpy(out.data() + kKeyOffset, &shader.m_Key, sizeof(shader.m_Key));
  std::memcpy(out.data() + kConstantsOffset, shader.m_Constants, sizeof(shader.m_Constants));
  std::memcpy(out.data() + kDirectionalOffset, shader.m_DirectionalLights,
              sizeof(shader.m_DirectionalLights));
  std::memcpy(out.data() + kPointOffset, shader.m_PointLights, sizeof(shader.m_PointLights));
  if (declarationBytes != 0) {
    std::memcpy(out.data() + kShaderCacheHeaderSize, shader.m_Declaration.data(), declarationBytes);
  }
  WriteU32(out, codeOffset, static_cast<uint32_t>(shader.m_Program.size()));
  WriteU32(out, codeOffset + 4, Checksum(shader.m_Program.data(), shader.m_Program.size()));
  if (!shader.m_Program.empty()) {
    std::memcpy(out.data() + codeOffset + 8, shader.m_Program.data(), shader.m_Program.size());
  }
  return out;
}
