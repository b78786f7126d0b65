/*
 * Turns a string into textured quads lying at the height of a ground point. One overload looks up
 * the label face and forwards to the other, which lays out the glyphs in line units, then scales,
 * centres and draws them.
 */
#include "ui/GroundLabels.h"

#include "core/math/3DVector.h"
#include "render/scene/RenderContext.h"
#include "ui/TextureFont.h"
#include "ui/TextureFontManager.h"

void DrawGroundLabel(CRenderContext* context, CTextureFont* font, const char* text, const C3DVector& centre,
                     float size) {
  if (context == nullptr || font == nullptr || font->GetTexture() == nullptr || text == nullptr) return;
  // Each quad takes four corners of three floats and four texture coordinate pairs.
  float positions[kGroundLabelMaxChars * 12];
  float uvs[kGroundLabelMaxChars * 8];
  float width = 0.0f;
  const int32_t quads = font->BuildQuads(text, width, nullptr, kGroundLabelMaxChars, positions, uvs);
  // Line units to the ground: the line's middle on the point.
  const float left = centre.x - 0.5f * width * size;
  // With centre.y 10 and size 2, the line's origin is at y 11.
  const float middle = centre.y + 0.5f * size;
  for (int32_t q = 0; q < quads; ++q) {
    const float* p = positions + 12 * q;
    C3DVector corners[4];
    for (int k = 0; k < 4; ++k)
      corners[k] = C3DVector(left + p[3 * k + 1] * size, middle + p[3 * k + 2] * size, centre.z);
    context->DrawQuad(corners[0], corners[1], corners[2], corners[3], 0xFFFFFFFFu, true, font->GetTexture(),
                      nullptr, uvs + 8 * q);
  }
}

void DrawGroundLabel(CRenderContext* context, CTextureFontManager* fonts, const char* text,
                     const C3DVector& centre, float size) {
  if (fonts == nullptr) return;
  DrawGroundLabel(context, fonts->GetFont(kGroundLabelFace, false, false), text, centre, size);
}
