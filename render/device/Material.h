#pragma once
// What the renderer reads of a part's material: its texture, an optional
// texture-coordinate transform, whether it mirrors the environment, whether
// it lights itself, its own environment texture and its refraction value.
// Meshes own their materials; the renderer never keeps one past a draw.

#include <cstdint>

class COrientation;
class CTexture;

// m_MaterialFlags bits.
inline constexpr uint8_t kMaterialReflective = 0x1;
// m_Flags bits.
inline constexpr uint32_t kMaterialSelfLit = 0x200;

class CMaterial {
 public:
  CTexture* m_Texture = nullptr;
  const COrientation* m_TextureTransform = nullptr;
  uint8_t m_MaterialFlags = 0;
  uint32_t m_Flags = 0;
  CTexture* m_EnvironmentTexture = nullptr;
  float m_Refraction = 0.0f;

  // The texture, and the self-lit flag from it: a texture that takes no
  // vertex lighting (its flag 0x200) lights itself in the shaders too.
  void SetTexture(CTexture* texture);

  bool IsReflective() const { return (m_MaterialFlags & kMaterialReflective) != 0; }
  bool IsSelfLit() const { return (m_Flags & kMaterialSelfLit) != 0; }
};
