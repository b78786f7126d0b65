#include "render/device/TextureLoader.h"

#include <string>

#include "core/files/ChunkFile.h"

class CTexture {
 public:
  std::string m_FileName;
  uint32_t m_Size = 0;
  bool m_ReducedDetail = false;
  float m_MipBias = 0.0f;
};

CTexture* CreateTextureFromBytes(const CChunkFileRef& ref, const uint8_t* bytes, uint32_t size,
                                 bool reducedDetail) {
  if (bytes == nullptr) return nullptr;
  auto* texture = new CTexture();
  texture->m_FileName = ref.GetFileName();
  texture->m_Size = size;
  texture->m_ReducedDetail = reducedDetail;
  texture->m_MipBias = -0.5f;
  return texture;
}

CTexture* CreateTextureFromTarga(const CChunkFileRef&, uint32_t) {
  return nullptr;
}

bool SaveTextureToFile(CTexture*, const char*, int32_t) {
  return false;
}

void ReleaseTexture(CTexture* texture) {
  delete texture;
}

const char* GetTextureFileName(const CTexture* texture) {
  return texture != nullptr ? texture->m_FileName.c_str() : "";
}
