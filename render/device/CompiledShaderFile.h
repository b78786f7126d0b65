#pragma once
// The compiled-shader cache file: a 508-byte header (version, buffer kind,
// palette size, declaration and code offsets, the key, the register
// tables), the vertex declaration, and at the code offset the linked
// program as u32 length, u32 CRC-32 and its text. A file is trusted only
// when every one of those agrees with itself and with the key asked for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/device/ShaderKey.h"

inline constexpr uint32_t kShaderConstantCount = 60;
inline constexpr uint32_t kShaderLightSlots = 8;
inline constexpr uint32_t kShaderCacheHeaderSize = 508;

struct CCompiledShader {
  uint32_t m_BufferKind = 0;  // the hardware kind
  uint32_t m_PaletteSize = 0;
  ShaderKey m_Key;
  int32_t m_Constants[kShaderConstantCount];
  int32_t m_DirectionalLights[kShaderLightSlots][4];
  int32_t m_PointLights[kShaderLightSlots][3];
  std::vector<uint32_t> m_Declaration;
  std::string m_Program;

  CCompiledShader();
};

// False for anything but a whole, self-consistent file of this version for
// that packed key.
bool ParseCompiledShader(const uint8_t* data, size_t size, uint32_t packedKey, CCompiledShader* out);
std::vector<uint8_t> BuildCompiledShader(const CCompiledShader& shader);
