#pragma once
// A 2D font as the framework sees it. Glyphs, measuring and drawing come with
// the player interface's font code; until then a font knows its face and
// height, answers its height as its line height and draws nothing.

#include <string>

class CFont {
 public:
  CFont(const char* face, int height) : m_Face(face != nullptr ? face : ""), m_Height(height) {}
  virtual ~CFont() = default;
  // Pixels from one line of text to the next.
  virtual int GetLineHeight() { return m_Height; }
  const std::string& GetFace() const { return m_Face; }
  int GetHeight() const { return m_Height; }

 private:
  std::string m_Face;
  int m_Height = 0;
};

// A font drawn from a texture inside a 3D scene.
class C2DTextureFont : public CFont {
 public:
  using CFont::CFont;
};
