#pragma once
// Text written flat on the ground with a texture font: the terrain's debug
// labels (each patch's ground-type number).

#include <cstdint>

class CRenderContext;
class C3DVector;
class CTextureFont;
class CTextureFontManager;

// The face of the terrain's labels (matched to an installed serif face).
inline constexpr const char* kGroundLabelFace = "Times New Roman";
// The longest label drawn; longer text is cut.
inline constexpr int32_t kGroundLabelMaxChars = 32;

// Draws the text centred on the point, reading along +x with its top towards
// +y, its line height `size`, in the font's white.
void DrawGroundLabel(CRenderContext* context, CTextureFont* font, const char* text, const C3DVector& centre,
                     float size);
// As above with the labels' face from the manager.
void DrawGroundLabel(CRenderContext* context, CTextureFontManager* fonts, const char* text,
                     const C3DVector& centre, float size);
