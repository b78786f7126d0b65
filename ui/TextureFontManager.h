#pragma once
// Keeps one texture font per face, character set, weight and slant for the
// whole program: every caller shares it, and a font handed out stays valid
// until the manager goes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTextureFont;

class CTextureFontManager {
 public:
  CTextureFontManager();
  ~CTextureFontManager();
  CTextureFontManager(const CTextureFontManager&) = delete;
  CTextureFontManager& operator=(const CTextureFontManager&) = delete;

  // The font in the manager's character set; never null.
  CTextureFont* GetFont(const char* face, bool bold, bool italic);
  // The font of that face (matched without regard to case), set and style,
  // built on first use; never null.
  CTextureFont* FindOrCreate(uint32_t charset, const char* face, bool bold, bool italic);
  // Index of the first such font in creation order; -1 when none.
  int32_t Find(uint32_t charset, const char* face, bool bold, bool italic) const;
  // Makes every font's texture again (after a display-device reset).
  void RebuildAll();

  uint32_t GetCharset() const { return m_Charset; }
  size_t GetFontCount() const { return m_Records.size(); }

 private:
  struct Record {
    std::string face;
    uint32_t charset = 0;
    bool bold = false;
    bool italic = false;
    std::unique_ptr<CTextureFont> font;
  };
  uint32_t m_Charset = 1;  // the default character set
  std::vector<Record> m_Records;
};
