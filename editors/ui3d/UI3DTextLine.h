/*
 * Adapts C3DText to the CUITextLine interface, so that controls written against the interface can
 * draw text without naming the toolkit's classes. Setters and drawing go straight to the held
 * text, while measuring goes to the font, whose pointer is kept beside it.
 */
#pragma once
// The 3D interface's text lines as the toolkit draws them: 3D text in a
// texture font.

#include <memory>

#include "core/ui3d/UITextLine.h"
#include "ui/3DText.h"

class CTextureFont;

class CUI3DTextLine : public CUITextLine {
 public:
  explicit CUI3DTextLine(CTextureFont* font) : m_Font(font), m_Text(font) {}
  // The base is built afresh instead of copied, so a copy takes over just the font pointer and the
  // text. Copy() relies on this constructor, and a field added to this class has to be listed here
  // too.
  CUI3DTextLine(const CUI3DTextLine& other) : CUITextLine(), m_Font(other.m_Font), m_Text(other.m_Text) {}

  std::unique_ptr<CUITextLine> Copy() const override { return std::make_unique<CUI3DTextLine>(*this); }
  void Clear() override { m_Text.Clear(); }
  void SetText(const char* text) override { m_Text.SetText(text); }
  const char* GetText() const override { return m_Text.GetText(); }
  void AttachTo(CMeshInstance* node, const COrientation* transform) override;
  void SetOffset(const C3DVector& position) override { m_Text.SetOffset(position); }
  void SetSize(float size) override { m_Text.SetSize(size); }
  float GetSize() const override { return m_Text.GetSize(); }
  void SetColor(float red, float green, float blue) override { m_Text.SetColor(red, green, blue); }
  void SetAlpha(float alpha) override { m_Text.SetAlpha(alpha); }
  void SetShadow(bool on) override { m_Text.SetShadow(on); }
  void SetShadowColor(float red, float green, float blue) override { m_Text.SetShadowColor(red, green, blue); }
  void SetShadowAlpha(float alpha) override { m_Text.SetShadowAlpha(alpha); }
  void EnableClip(bool on) override { m_Text.EnableClip(on); }
  void SetClipRect(float left, float top, float right, float bottom) override {
    m_Text.SetClipRect(left, top, right, bottom);
  }
  void SetOrigin(float y, float z, bool allowRebuild) override { m_Text.SetOrigin(y, z, allowRebuild); }
  void Render(CRenderContext* context) override { m_Text.Render(context); }
  float GetWidth() const override { return m_Text.GetWidth(); }
  int GetBuildCount() const override { return m_Text.GetBuildCount(); }

  bool HasFont() const override { return m_Font != nullptr; }
  float MeasureText(const char* text, int32_t maxChars, bool countTrailingSpaces,
                    bool countLastWidths) const override;
  int32_t CountFittingChars(const char* text, float width, bool wordBreak, bool spacesVisible, bool lowerBoundary,
                            bool trailingWidths, bool stopAfterNewline) const override;

  C3DText& GetText3D() { return m_Text; }
  CTextureFont* GetFont() const { return m_Font; }

 private:
  // Not owned: copies share the pointer and nothing here releases it, so the font must outlive the
  // lines made with it. It may be null, which HasFont() reports and both measuring methods check.
  CTextureFont* m_Font;
  C3DText m_Text;
};
