#include "ui/FontManager.h"

#include <strings.h>

#include "ui/Font.h"

CFontManager::CFontManager() = default;
CFontManager::~CFontManager() = default;

CFont* CFontManager::GetFont(const char* face, int, int height, int, int, int) {
  if (face == nullptr || face[0] == '\0' || height <= 0) return nullptr;
  for (const auto& font : m_Fonts) {
    if (font->GetHeight() == height && strcasecmp(font->GetFace().c_str(), face) == 0) return font.get();
  }
  m_Fonts.push_back(std::make_unique<CFont>(face, height));
  return m_Fonts.back().get();
}
