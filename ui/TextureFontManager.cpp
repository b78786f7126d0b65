/*
 * Looks requests up in a list that only grows, and builds and appends a font when no record
 * matches. The records own their fonts through pointers, so when the vector reallocates the fonts
 * themselves stay where they are and pointers handed out earlier still hold.
 */
#include "ui/TextureFontManager.h"

#include <strings.h>

#include "ui/TextureFont.h"

CTextureFontManager::CTextureFontManager() = default;
CTextureFontManager::~CTextureFontManager() = default;

CTextureFont* CTextureFontManager::GetFont(const char* face, bool bold, bool italic) {
  return FindOrCreate(m_Charset, face, bold, italic);
}

CTextureFont* CTextureFontManager::FindOrCreate(uint32_t charset, const char* face, bool bold, bool italic) {
  const int32_t found = Find(charset, face, bold, italic);
  if (found >= 0) return m_Records[size_t(found)].font.get();
  Record record;
  record.face = face != nullptr ? face : "";
  record.charset = charset;
  record.bold = bold;
  record.italic = italic;
  record.font = std::make_unique<CTextureFont>();
  // The record is kept whatever Build achieved, so a face that was not found is not searched for
  // again on the next request.
  record.font->Build(charset, record.face.c_str(), bold, italic);
  m_Records.push_back(std::move(record));
  return m_Records.back().font.get();
}

int32_t CTextureFontManager::Find(uint32_t charset, const char* face, bool bold, bool italic) const {
  const char* name = face != nullptr ? face : "";
  for (size_t i = 0; i < m_Records.size(); ++i) {
    const Record& r = m_Records[i];
    if (r.charset == charset && r.bold == bold && r.italic == italic && strcasecmp(r.face.c_str(), name) == 0)
      return int32_t(i);
  }
  return -1;
}

void CTextureFontManager::RebuildAll() {
  for (Record& r : m_Records) r.font->RebuildTexture();
}
