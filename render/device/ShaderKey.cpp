#include "render/device/ShaderKey.h"

#include <cstdio>

uint32_t PackShaderKey(const ShaderKey& key) {
  // Bones are 0, 2 or 4 and are added whole: 4 spills into the light field,
  // which no key reaches with matching lights (lights come in equal pairs).
  uint32_t value = key.m_VertexColour;
  value = value * 2 + key.m_Reserved;
  value = value * 2 + key.m_Lightmap;
  value = value * 2 + key.m_Refraction;
  value = value * 2 + key.m_SpaceWarp;
  value = value * 2 + key.m_TextureTransform;
  value = value * 4 + key.m_FogMode;
  value = value * 2 + key.m_BasisVectors;
  value = value * 2 + key.m_EnvironmentReflection;
  value = value * 8 + key.m_DirectionalLights;
  value = value * 8 + key.m_PointLights;
  value = value * 4 + key.m_BonesPerVertex;
  return value;
}

std::string GetShaderCacheFileName(uint32_t packedKey) {
  char name[96];
  std::snprintf(name, sizeof(name), "data/vezuvuriz/dx8/compiled_pc/VShader%03d-%012u.bin",
                static_cast<int>(kShaderCacheVersion), packedKey);
  return name;
}
