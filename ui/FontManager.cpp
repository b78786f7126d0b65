/*
 * Registers the font files found on disk, then answers font requests from two caches, one for
 * texture fonts and one for TrueType fonts. GetFont adds the manager's current charset and passes
 * the request to CreateFont, which searches the matching cache linearly and makes a font only on a
 * miss. Records are removed only in the destructor, so returned pointers stay valid until then.
 */
#include "ui/FontManager.h"

#include <strings.h>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "platform/font/FontFace.h"
#include "platform/fs/FileSystem.h"
#include "ui/2DTextureFont.h"
#include "ui/Font.h"
#include "ui/TrueTypeFont.h"

namespace {

constexpr const char* kFontFolder = "data\\fonts";

bool Matches(const CFontManager::FontRecord& r, uint32_t charset, const char* face, int height, CColor color,
             bool bold, bool italic, bool shadow, int shadowX, int shadowY, CColor shadowColor) {
  if (strcasecmp(r.face.c_str(), face) != 0 || r.height != height || r.charset != charset ||
      r.color.value != color.value || r.bold != bold || r.italic != italic || r.shadow != shadow)
    return false;
  // Without a shadow, differing shadow offsets or colours still match, so such requests share one
  // font.
  return !shadow ||
         (r.shadowColor.value == shadowColor.value && r.shadowX == shadowX && r.shadowY == shadowY);
}

}  // namespace

CFontManager::CFontManager() {
  std::vector<std::string> files;
  ScanDirectory(kFontFolder, "*.ttf", files, true);
  for (const std::string& file : files) {
    const std::string path = plat::fs::ResolvePath(file);
    if (plat::font::AddFontFile(path)) {
      m_FontFiles.push_back(path);
    } else {
      // Text asking for its face falls back to the system's fonts.
      DebugPrintf("CFontManager: '%s' holds no font that can be read (damaged or not a font file); it is "
                  "not used.\n",
                  file.c_str());
    }
  }
}

CFontManager::~CFontManager() {
  // The fonts go before the files their faces may come from are unregistered.
  m_TrueTypeFonts.clear();
  m_TextureFonts.clear();
  for (const std::string& path : m_FontFiles) plat::font::RemoveFontFile(path);
}

CFont* CFontManager::GetFont(const char* face, bool textureFont, int height, CColor color, bool bold,
                             bool italic, bool shadow, int shadowX, int shadowY, CColor shadowColor,
                             int supersample) {
  return CreateFont(m_Charset, face, height, textureFont, color, bold, italic, shadow, shadowX, shadowY,
                    shadowColor, supersample);
}

CFont* CFontManager::CreateFont(uint32_t charset, const char* face, int height, bool textureFont,
                                CColor color, bool bold, bool italic, bool shadow, int shadowX, int shadowY,
                                CColor shadowColor, int supersample) {
  if (face == nullptr) face = "";
  std::vector<FontRecord>& cache = textureFont ? m_TextureFonts : m_TrueTypeFonts;
  for (FontRecord& r : cache) {
    if (!Matches(r, charset, face, height, color, bold, italic, shadow, shadowX, shadowY, shadowColor))
      continue;
    // A texture font matches whatever its supersample value and is refreshed before reuse; a
    // TrueType font must also agree on supersample, otherwise the search goes on.
    if (textureFont) {
      r.font->Refresh();
      return r.font.get();
    }
    if (r.supersample == supersample) return r.font.get();
  }
  FontRecord record{face,   height,  color,   charset,     bold,        italic,
                    shadow, shadowX, shadowY, shadowColor, supersample, nullptr};
  if (textureFont) {
    // The font is made at 1.175 times the height, truncated: 20 gives 23.5, so 23. The record
    // keeps the requested 20, which later lookups compare. The font gets the texture font manager
    // set at this moment.
    record.font = std::make_unique<C2DTextureFont>(m_TextureFontManager, charset, face,
                                                   static_cast<int>(static_cast<double>(height) * 1.175), color,
                                                   bold, italic, shadow, shadowX, shadowY, shadowColor);
  } else {
    record.font = std::make_unique<CTrueTypeFont>(charset, face, height, color, bold, italic, shadow, shadowX,
                                                  shadowY, shadowColor, supersample);
  }
  cache.push_back(std::move(record));
  // Growing the vector moves the records, but each font stays at its own heap address, so pointers
  // handed out earlier survive.
  return cache.back().font.get();
}
