#pragma once
// The 2D font manager. Real faces come with the user interface; until then it
// hands out one plain font per face and height (see Font.h), kept until the
// manager goes.

#include <memory>
#include <vector>

class CFont;

class CFontManager {
 public:
  CFontManager();
  ~CFontManager();
  CFont* GetFont(const char* face, int weight, int height, int = 0, int = 0, int = 0);

 private:
  std::vector<std::unique_ptr<CFont>> m_Fonts;
};
