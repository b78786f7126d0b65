#pragma once
// The 2D font manager. Fonts come with the user interface; until then it
// hands out none.

class CFont;

class CFontManager {
 public:
  CFontManager() = default;
  ~CFontManager() = default;
  CFont* GetFont(const char*, int, int, int = 0, int = 0, int = 0) { return nullptr; }
};
