#pragma once
// Hands out the 2D fonts of the game, shared by face, size, colour and style:
// each combination is made once and lives as long as the manager.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Color.h"

class CFont;
class CTextureFontManager;

class CFontManager {
 public:
  // Adds every "*.ttf" under "data\\fonts" to the faces fonts are made from,
  // for the manager's life.
  CFontManager();
  ~CFontManager();
  CFontManager(const CFontManager&) = delete;
  CFontManager& operator=(const CFontManager&) = delete;

  // The shared font; shadow colour and offsets count only with the shadow
  // on. Never null.
  CFont* GetFont(const char* face, bool textureFont, int height, CColor color = CColor(0xFFFFFF),
                 bool bold = false, bool italic = false, bool shadow = false, int shadowX = 0,
                 int shadowY = 0, CColor shadowColor = CColor(0), int supersample = 0);
  CFont* CreateFont(uint32_t charset, const char* face, int height, bool textureFont, CColor color, bool bold,
                    bool italic, bool shadow, int shadowX, int shadowY, CColor shadowColor, int supersample);

  struct FontRecord {
    std::string face;
    int32_t height = 0;
    CColor color;
    uint32_t charset = 1;
    bool bold = false;
    bool italic = false;
    bool shadow = false;
    int32_t shadowX = 0;
    int32_t shadowY = 0;
    CColor shadowColor;
    int32_t supersample = 0;
    std::unique_ptr<CFont> font;
  };

  // Where texture fonts take their glyphs from (the world's manager).
  void SetTextureFontManager(CTextureFontManager* fonts) { m_TextureFontManager = fonts; }

  uint32_t m_Charset = 1;

 private:
  CTextureFontManager* m_TextureFontManager = nullptr;
  std::vector<std::string> m_FontFiles;
  std::vector<FontRecord> m_TrueTypeFonts;
  std::vector<FontRecord> m_TextureFonts;
};
