#pragma once
// What the resource table asks of the texture objects of the device layer:
// make a texture from the bytes of a ".tex" file, build one from a Targa image,
// save it as a ".tex" file, and release it.
//
// Stand-in until the device's texture objects exist: a texture only keeps
// the name it was read from and the options it was read with, and no Targa
// image is decoded (so no ".tex" cache is ever written by it).

#include <cstdint>

class CChunkFileRef;
class CTexture;

// CTexture::ReadHeader (reference, bytes, reduced detail, true) on a new
// texture, then the float stored after the flag words set to -0.5. Null when
// the bytes hold no texture.
CTexture* CreateTextureFromBytes(const CChunkFileRef& ref, const uint8_t* bytes, uint32_t size,
                                 bool reducedDetail);

// LoadTarga into a new texture with the given option value; null on failure.
CTexture* CreateTextureFromTarga(const CChunkFileRef& ref, uint32_t options);

// CTexture::SaveToFile (path, format).
bool SaveTextureToFile(CTexture* texture, const char* fileName, int32_t format);

// CTexture::Release, then the object is freed; null is ignored.
void ReleaseTexture(CTexture* texture);

// The file a texture was read from (for diagnostics and tests).
const char* GetTextureFileName(const CTexture* texture);
