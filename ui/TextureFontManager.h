#pragma once
// The manager of fonts drawn from textures. Empty until those fonts exist.

class CTextureFontManager {
 public:
  CTextureFontManager() = default;
  ~CTextureFontManager() = default;
  void RebuildAll() {}
};
