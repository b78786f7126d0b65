#pragma once
// Six face bitmaps of a cube texture, +X, -X, +Y, -Y, +Z, -Z; each face is
// a counted reference like a texture's main bitmap.

#include "render/device/BitmapBase.h"

class CTextureBitmap;

class CCubemap : public CBitmapBase {
 public:
  static constexpr int kFaceCount = 6;
  CTextureBitmap* m_Faces[kFaceCount] = {};
};
