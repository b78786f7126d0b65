#pragma once
// One line of text as a 3D control draws it: a string of a texture font laid
// into the frame of a screen node, with its colour, drop shadow and clip. The
// text meshes and fonts belong to the layers above core; the toolkit makes
// these lines (UI3DHooks::createText), and a control copies its template
// line for every line it shows.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"

class CMeshInstance;
class COrientation;
class CRenderContext;

class CUITextLine {
 public:
  virtual ~CUITextLine() = default;

  // Every setting of this line, with meshes of its own.
  virtual std::unique_ptr<CUITextLine> Copy() const = 0;
  // Releases the meshes and the string.
  virtual void Clear() = 0;
  // Rebuilds the line's mesh when the string differs; null shows nothing.
  virtual void SetText(const char* text) = 0;
  // Null when the line shows nothing.
  virtual const char* GetText() const = 0;
  virtual void AttachTo(CMeshInstance* node, const COrientation* transform) = 0;
  virtual void SetOffset(const C3DVector& position) = 0;
  virtual void SetSize(float size) = 0;
  virtual float GetSize() const = 0;
  virtual void SetColor(float red, float green, float blue) = 0;
  virtual void SetAlpha(float alpha) = 0;
  virtual void SetShadow(bool on) = 0;
  virtual void SetShadowColor(float red, float green, float blue) = 0;
  virtual void SetShadowAlpha(float alpha) = 0;
  virtual void EnableClip(bool on) = 0;
  virtual void SetClipRect(float left, float top, float right, float bottom) = 0;
  virtual void SetOrigin(float y, float z, bool allowRebuild) = 0;
  virtual void Render(CRenderContext* context) = 0;
  // The shown string's width in line heights.
  virtual float GetWidth() const = 0;
  // How many times the line's mesh was built.
  virtual int GetBuildCount() const = 0;

  // The font's measures, in line heights; 0 without a font.
  virtual bool HasFont() const = 0;
  virtual float MeasureText(const char* text, int32_t maxChars, bool countTrailingSpaces,
                            bool countLastWidths) const = 0;
  virtual int32_t CountFittingChars(const char* text, float width, bool wordBreak, bool spacesVisible,
                                    bool lowerBoundary, bool trailingWidths, bool stopAfterNewline) const = 0;
};
