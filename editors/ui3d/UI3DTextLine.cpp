/*
 * Passes attachment on to the held text and measuring on to the texture font. Measuring works on
 * the string handed in, not on the line's own text, so a control can try out a string before
 * setting it.
 */
#include "editors/ui3d/UI3DTextLine.h"

#include "render/scene/MeshInstance.h"
#include "ui/TextureFont.h"

void CUI3DTextLine::AttachTo(CMeshInstance* node, const COrientation* transform) {
  m_Text.AttachTo(node, transform);
}

float CUI3DTextLine::MeasureText(const char* text, int32_t maxChars, bool countTrailingSpaces,
                                 bool countLastWidths) const {
  // Without a font or a string the width is zero.
  if (m_Font == nullptr || text == nullptr) return 0.0f;
  return m_Font->MeasureText(text, maxChars, countTrailingSpaces, countLastWidths);
}

int32_t CUI3DTextLine::CountFittingChars(const char* text, float width, bool wordBreak, bool spacesVisible,
                                         bool lowerBoundary, bool trailingWidths, bool stopAfterNewline) const {
  if (m_Font == nullptr || text == nullptr) return 0;
  return m_Font->CountFittingChars(text, width, wordBreak, spacesVisible, lowerBoundary, trailingWidths,
                                   stopAfterNewline);
}
