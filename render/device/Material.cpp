#include "render/device/Material.h"

#include "render/device/Texture.h"

void CMaterial::SetTexture(CTexture* texture) {
  m_Texture = texture;
  m_Flags = texture != nullptr ? texture->GetFlags() & kMaterialSelfLit : 0u;
  // A texture with an environment strength (or of the environment class)
  // mirrors the level's cube map.
  const bool reflective = texture != nullptr && (texture->GetRenderWord() & kRenderEnvironment) != 0;
  m_MaterialFlags = reflective ? uint8_t(m_MaterialFlags | kMaterialReflective)
                               : uint8_t(m_MaterialFlags & ~kMaterialReflective);
}
