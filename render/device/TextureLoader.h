#pragma once
// What the resource table asks of the texture objects of the device layer:
// make a texture from the bytes of a ".tex" file, build one from a Targa
// image, save it as a ".tex" file, and release it.

#include <cstdint>

class CChunkFileRef;
class CTexture;

// CTexture::ReadHeader (reference, bytes, reduced detail, decoding) on a new
// texture, then its environment value set to -0.5. Null only without bytes.
CTexture* CreateTextureFromBytes(const CChunkFileRef& ref, const uint8_t* bytes, uint32_t size,
                                 bool reducedDetail);

// CTexture::LoadTarga into a new texture with the given flag requests; null
// on failure.
CTexture* CreateTextureFromTarga(const CChunkFileRef& ref, uint32_t options);

// CTexture::SaveToFile (path, compression kind).
bool SaveTextureToFile(CTexture* texture, const char* fileName, int32_t format);

// CTexture::Release, then the object is freed; null is ignored.
void ReleaseTexture(CTexture* texture);

// The file a texture was read from (for diagnostics and tests).
const char* GetTextureFileName(const CTexture* texture);
