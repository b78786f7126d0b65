/*
 * Creates, saves and frees textures through plain pointers: each create function holds the new
 * texture in a unique_ptr until it is ready, then hands ownership to the caller, who gives it back
 * through ReleaseTexture.
 */
#include "render/device/TextureLoader.h"

#include <memory>

#include "core/files/ChunkFile.h"
#include "render/device/Texture.h"

CTexture* CreateTextureFromBytes(const CChunkFileRef& ref, const uint8_t* bytes, uint32_t size,
                                 bool reducedDetail) {
  if (bytes == nullptr) return nullptr;
  auto texture = std::make_unique<CTexture>();
  // Nothing is checked after reading, so a non-null texture does not prove that the file held a
  // picture.
  texture->ReadHeader(&ref, bytes, size, reducedDetail, true);
  texture->SetEnvironmentField(-0.5f);
  return texture.release();
}

CTexture* CreateTextureFromTarga(const CChunkFileRef& ref, uint32_t options) {
  auto texture = std::make_unique<CTexture>();
  if (!texture->LoadTarga(&ref, options)) return nullptr;
  return texture.release();
}

bool SaveTextureToFile(CTexture* texture, const char* fileName, int32_t format) {
  return texture != nullptr && texture->SaveToFile(fileName, format);
}

void ReleaseTexture(CTexture* texture) {
  if (texture == nullptr) return;
  std::unique_ptr<CTexture> owned(texture);
  owned->Release();
}

const char* GetTextureFileName(const CTexture* texture) {
  return texture != nullptr ? texture->GetFileRef().GetFileName().c_str() : "";
}
