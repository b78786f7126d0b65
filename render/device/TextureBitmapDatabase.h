#pragma once
// The program-wide table of bitmaps read from texture files, by key (the
// CRC of a bitmap's description and texels): textures whose files hold equal
// bitmaps share one object. A bitmap stays in the table while a texture
// holds it. Main thread only.

#include <cstddef>
#include <cstdint>

class CTextureBitmap;

namespace TextureBitmapDatabase {

CTextureBitmap* Find(uint32_t key);
// Enters a bitmap under its key; "CTexture: Adding First Bitmap to Bitmap
// Database!" when it is the first. False when the key is taken.
bool Insert(uint32_t key, CTextureBitmap* bitmap);
// Removes the entry under the key when it is this bitmap; logs when the table
// becomes empty.
void Remove(uint32_t key, const CTextureBitmap* bitmap);
size_t Size();

}  // namespace TextureBitmapDatabase

// Takes one count of a texture's bitmap slot and clears the slot: the last
// count removes the bitmap from the database and deletes it.
void ReleaseTextureBitmap(CTextureBitmap*& slot);
