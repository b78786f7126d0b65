#pragma once
// What a list of sources needs of its shader. Keys that pack alike share
// one dynamic shader; the packed value names its compiled cache file.

#include <cstdint>
#include <string>

struct ShaderKey {
  uint32_t m_BonesPerVertex = 0;     // 0, 2 or 4
  uint32_t m_PointLights = 0;        // 0..7
  uint32_t m_DirectionalLights = 0;  // 0..7
  uint32_t m_FogMode = 1;            // 1 range fog, 2 height fog
  uint8_t m_EnvironmentReflection = 0;
  uint8_t m_BasisVectors = 0;
  uint8_t m_TextureTransform = 0;
  uint8_t m_SpaceWarp = 0;
  uint8_t m_Refraction = 0;
  uint8_t m_Lightmap = 0;
  uint8_t m_Reserved = 0;
  uint8_t m_VertexColour = 0;
};
static_assert(sizeof(ShaderKey) == 24, "the cache file stores the key's 24 bytes");

// bones (2 bits), point lights (3), directional lights (3), reflection,
// basis (1 each), fog (2), transform, warp, refraction, lightmap, reserved,
// colour (1 each), least significant first.
uint32_t PackShaderKey(const ShaderKey& key);

// Dynamic shaders take their packed key plus this as identity, clear of the
// fixed shaders' positions.
inline constexpr uint32_t kFirstDynamicShaderId = 6;

// Format version of the compiled cache files (in their names and first
// word). Raised whenever linking changes what a key's program does, so that
// programs cached by an older build are linked again instead of loaded.
inline constexpr uint32_t kShaderCacheVersion = 6;

// "data/vezuvuriz/dx8/compiled_pc/VShader%03d-%012d.bin" for the format
// version and packed key.
std::string GetShaderCacheFileName(uint32_t packedKey);
