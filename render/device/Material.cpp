#include "render/device/Material.h"

#include "render/device/Texture.h"

void CMaterial::SetTexture(CTexture* texture) {
  m_Texture = texture;
  m_Flags = texture != nullptr ? texture->GetFlags() & kMaterialSelfLit : 0u;
}
