#pragma once
// Captions, arrows and unit pictures drawn into generated art: text in the
// face the game's screens use (through the font library), shapes in flat
// colours. Pixels outside the image are left out.

#include <cstdint>
#include <string>

#include "tools/makedata/ArtSetWriter.h"

namespace vnmake {

// The game's face for screen text.
inline constexpr const char* kArtFace = "Comic Sans MS";

// Draws a line of text in the colour with its top at y; its left edge at x,
// or centred on x. Returns the text's width (0 when no face opens).
int DrawText(ArgbImage& image, const std::string& text, int emPixels, uint32_t colour, int x, int y,
             bool centred);
// Draws the text centred in the image (both ways), shrinking the size until
// it fits the width less a margin; a dark shadow a pixel down-right.
void CentreText(ArgbImage& image, const std::string& text, int emPixels, uint32_t colour);
// The pixel width of a text at a size.
int TextWidth(const std::string& text, int emPixels);

// The texts of the language files in the data folder's "ui" ("*.eng", read
// by the game's string table once they are converted); a caption with a key
// takes its text from there, so the art says what the language file says.
void LoadArtStrings(const std::string& dataFolder);
// The key's text, or the fallback when no language file has the key.
std::string ArtString(const char* key, const char* fallback);

// A solid triangle pointing left, right, up or down, filling most of the
// image's middle.
enum class ArrowWay { kLeft, kRight, kUp, kDown };
void DrawArrow(ArgbImage& image, ArrowWay way, uint32_t colour);

void FillRect(ArgbImage& image, int left, int top, int width, int height, uint32_t colour);
void FillDisc(ArgbImage& image, int cx, int cy, int radius, uint32_t colour);
void DrawLine(ArgbImage& image, int x0, int y0, int x1, int y1, int thickness, uint32_t colour);

// The picture of a unit or structure kind ("crew", "hotshot", "backburner",
// "smokejumper", "bulldozer", "pumptruck", "helicopter", "chinook",
// "superscoop", "helipad", "camp") drawn in the rectangle.
void DrawUnitPicture(ArgbImage& image, const std::string& kind, int left, int top, int width, int height,
                     uint32_t colour);

}  // namespace vnmake
