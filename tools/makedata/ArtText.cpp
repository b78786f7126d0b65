/*
 * Draws straight into the pixels of an ARGB image: text, simple shapes, and small pictures
 * composed from those shapes. All drawing ends in Put, which overwrites a pixel without blending,
 * so whatever is drawn later covers what came before. Text goes through a grey coverage buffer
 * first and is then cut to solid pixels. Two things last for the whole run: the opened fonts and
 * the string table. LoadArtStrings has to run before ArtString can answer with anything but the
 * fallback.
 */
#include "tools/makedata/ArtText.h"

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "platform/font/TextFont.h"
#include "ui/StringTable.h"

namespace vnmake {

namespace {

// One face a size, opened once for the whole run.
const plat::font::CTextFont* FontAt(int emPixels) {
  // The map owns the fonts, so a returned pointer stays good while later sizes are added.
  static std::map<int, std::unique_ptr<plat::font::CTextFont>> fonts;
  auto it = fonts.find(emPixels);
  if (it == fonts.end()) {
    auto font = std::make_unique<plat::font::CTextFont>();
    // A size that fails to open is kept as null, so it is not tried again; callers must test for
    // null.
    if (!font->Create(kArtFace, emPixels, true, false)) font.reset();
    it = fonts.emplace(emPixels, std::move(font)).first;
  }
  return it->second.get();
}

void Put(ArgbImage& image, int x, int y, uint32_t colour) {
  // At does no range check of its own, so this test is what keeps shapes that overhang the edge
  // from writing outside the pixel array.
  if (x >= 0 && y >= 0 && x < image.width && y < image.height) image.At(x, y) = colour;
}

// Returned by reference so that LoadArtStrings can fill it; holds null until then.
std::unique_ptr<CStringTable>& ArtStrings() {
  static std::unique_ptr<CStringTable> table;
  return table;
}

}  // namespace

void LoadArtStrings(const std::string& dataFolder) {
  // Only the first call loads; a later one returns at once, even for another folder.
  if (ArtStrings() != nullptr) return;
  ArtStrings() = std::make_unique<CStringTable>();
  const std::filesystem::path folder = std::filesystem::path(dataFolder) / "ui";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty loop instead of an
  // exception, and captions use their fallbacks.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".eng") files.push_back(entry.path());
  }
  // Directory order is unspecified; sorting makes the load order repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) ArtStrings()->Load(file.string().c_str(), false);
}

std::string ArtString(const char* key, const char* fallback) {
  const CStringTable* table = ArtStrings().get();
  if (table == nullptr || table->GetEntryCount() == 0) return fallback;
  const char* text = table->GetText(key);
  // A missing key answers itself.
  return text == nullptr || text[0] == '\0' || std::string(text) == key ? std::string(fallback) : std::string(text);
}

int TextWidth(const std::string& text, int emPixels) {
  const plat::font::CTextFont* font = FontAt(emPixels);
  // The zero for a missing font also ends the shrinking loop in CentreText at once.
  return font == nullptr ? 0 : font->GetTextWidth(text.c_str(), int32_t(text.size()));
}

int DrawText(ArgbImage& image, const std::string& text, int emPixels, uint32_t colour, int x, int y,
             bool centred) {
  const plat::font::CTextFont* font = FontAt(emPixels);
  if (font == nullptr || text.empty()) return 0;
  const int32_t count = int32_t(text.size());
  const int32_t width = font->GetTextWidth(text.c_str(), count);
  const int32_t height = font->GetHeight();
  // The buffer is four columns wider and two rows taller than the measured line, and the loop
  // below copies those margins too. Centring and the returned width use the measured width alone.
  const int32_t pitch = width + 4;
  std::vector<uint8_t> coverage(size_t(pitch) * size_t(height + 2), 0);
  font->DrawLine(text.c_str(), count, 1, 0, coverage.data(), pitch, height + 2, pitch, 1);
  const int left = centred ? x - width / 2 : x;
  for (int row = 0; row < height + 2; ++row) {
    for (int column = 0; column < pitch; ++column) {
      const uint8_t ink = coverage[size_t(row) * size_t(pitch) + size_t(column)];
      // Coverage is cut, not blended: 95 leaves the pixel as it was, 96 paints it in the full
      // colour.
      if (ink < 96) continue;
      Put(image, left + column, y + row, colour);
    }
  }
  return width;
}

void CentreText(ArgbImage& image, const std::string& text, int emPixels, uint32_t colour) {
  // An image 64 wide leaves 56 for the text. Shrinking stops at 8 even if the text is still too
  // wide, and Put then clips it. Each size tried stays in the font cache.
  int em = emPixels;
  while (em > 8 && TextWidth(text, em) > image.width - 8) --em;
  const plat::font::CTextFont* font = FontAt(em);
  if (font == nullptr) return;
  // The ink of a line sits between its top and the ascent plus a little.
  const int top = (image.height - font->GetAscent()) / 2 - font->GetAscent() / 8;
  // The shadow goes first so that the text covers it where they overlap.
  DrawText(image, text, em, 0xFF101010u, image.width / 2 + 1, top + 1, true);
  DrawText(image, text, em, colour, image.width / 2, top, true);
}

void FillRect(ArgbImage& image, int left, int top, int width, int height, uint32_t colour) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) Put(image, x, y, colour);
  }
}

void FillDisc(ArgbImage& image, int cx, int cy, int radius, uint32_t colour) {
  for (int y = -radius; y <= radius; ++y) {
    for (int x = -radius; x <= radius; ++x) {
      // The centre pixel counts, so a disc is 2 * radius + 1 across, and radius 0 gives one pixel.
      if (x * x + y * y <= radius * radius) Put(image, cx + x, cy + y, colour);
    }
  }
}

void DrawLine(ArgbImage& image, int x0, int y0, int x1, int y1, int thickness, uint32_t colour) {
  // One step per pixel of the longer axis leaves no gaps. The floor of 1 avoids dividing by zero
  // when both ends are the same point.
  const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
  for (int i = 0; i <= steps; ++i) {
    const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
    // An even thickness leans up and left: 2 covers x - 1 and x.
    FillRect(image, x - thickness / 2, y - thickness / 2, thickness, thickness, colour);
  }
}

void DrawArrow(ArgbImage& image, ArrowWay way, uint32_t colour) {
  const int w = image.width, h = image.height;
  const bool across = way == ArrowWay::kLeft || way == ArrowWay::kRight;
  // The triangle's length along its direction and its half base.
  const int length = (across ? w : h) * 11 / 20;
  // The cap keeps the triangle from growing much wider than long in a narrow image. Pointing left
  // in 20 by 60, length is 11 and half is min(21, 9) = 9.
  const int half = std::min((across ? h : w) * 7 / 20, length * 9 / 10);
  const int cx = w / 2, cy = h / 2;
  for (int d = 0; d < length; ++d) {
    // d = 0 is the tip, one pixel wide, and the last d is the base, reaching half to each side.
    // Left and up add along to the centre; right and down subtract it, which mirrors the shape.
    const int reach = half * d / std::max(length - 1, 1);
    for (int s = -reach; s <= reach; ++s) {
      const int along = d - length / 2;
      switch (way) {
        case ArrowWay::kLeft: Put(image, cx + along, cy + s, colour); break;
        case ArrowWay::kRight: Put(image, cx - along, cy + s, colour); break;
        case ArrowWay::kUp: Put(image, cx + s, cy + along, colour); break;
        case ArrowWay::kDown: Put(image, cx + s, cy - along, colour); break;
      }
    }
  }
}

namespace {

// A person standing at (x, y) (feet), h pixels tall.
void Person(ArgbImage& image, int x, int y, int h, uint32_t colour, uint32_t hat) {
  // The minimum sizes here and below keep head and limbs visible in very small figures.
  const int head = std::max(h / 6, 2);
  FillDisc(image, x, y - h + head, head, colour);
  FillRect(image, x - head, y - h - head / 2 + head / 2, head * 2 + 1, std::max(head / 2, 1), hat);
  DrawLine(image, x, y - h + 2 * head, x, y - h / 3, std::max(h / 8, 2), colour);
  DrawLine(image, x, y - h / 3, x - h / 5, y, std::max(h / 10, 1), colour);
  DrawLine(image, x, y - h / 3, x + h / 5, y, std::max(h / 10, 1), colour);
  DrawLine(image, x - h / 4, y - h * 2 / 3, x + h / 4, y - h * 2 / 3 + h / 8, std::max(h / 10, 1), colour);
}

void Flame(ArgbImage& image, int cx, int bottom, int size) {
  for (int y = 0; y < size; ++y) {
    // y counts upward from the bottom. The width swells in the middle and narrows at both ends:
    // for size 20, half is 1 at y = 0, 3 at y = 10 and 1 at y = 19.
    const int half = (size - y) * (y + 2) / (size + 2) / 2 + 1;
    FillRect(image, cx - half, bottom - y, 2 * half + 1, 1, y < size / 2 ? 0xFFF08020u : 0xFFFFD040u);
  }
}

void Wheels(ArgbImage& image, int left, int right, int y, int radius) {
  FillDisc(image, left, y, radius, 0xFF181818u);
  FillDisc(image, right, y, radius, 0xFF181818u);
}

}  // namespace

void DrawUnitPicture(ArgbImage& image, const std::string& kind, int left, int top, int width, int height,
                     uint32_t colour) {
  // bottom is the last row inside the rectangle, not the one after it. A kind that matches no
  // branch leaves the image unchanged.
  const int cx = left + width / 2, bottom = top + height - 1;
  const uint32_t hat = 0xFFF0D020u;
  if (kind == "crew" || kind == "hotshot" || kind == "backburner" || kind == "crews") {
    const int h = height * 9 / 10;
    Person(image, cx - width / 4, bottom, h * 4 / 5, colour, hat);
    Person(image, cx + width / 4, bottom, h * 4 / 5, colour, hat);
    // Drawn after the two shorter figures so that it stands in front; only this one changes its
    // hat for a hotshot.
    Person(image, cx, bottom, h, colour, kind == "hotshot" ? 0xFFE03020u : hat);
    if (kind == "backburner") Flame(image, cx + width / 3, bottom, height / 2);
  } else if (kind == "smokejumper") {
    // A parachute over a jumper.
    for (int x = -width / 3; x <= width / 3; ++x) {
      // A parabola, highest at the centre. For 30 by 40, dome is 10 at x = 0, 8 at x = 5 and 0 at
      // x = 10, where the two extra rows still leave a rim. The floor of 1 guards widths under 3.
      const int dome = height / 4 - x * x * (height / 4) / std::max(width * width / 9, 1);
      FillRect(image, cx + x, top + height / 4 - dome, 1, dome + 2, colour);
    }
    // The cords meet about where the head of the jumper drawn below begins.
    DrawLine(image, cx - width / 3, top + height / 4, cx, top + height * 3 / 5, 1, colour);
    DrawLine(image, cx + width / 3, top + height / 4, cx, top + height * 3 / 5, 1, colour);
    Person(image, cx, bottom, height * 2 / 5, colour, hat);
  } else if (kind == "carrier") {
    // A tracked crew carrier: a long cab with windows over a track.
    FillRect(image, left + 2, top + height / 4, width - 4, height / 2, colour);
    // Each window is 4 narrower than its share, which makes the gaps. At width 44 they are 8 wide,
    // starting at left + 5, 17 and 29; below width 23 none appear.
    for (int i = 0; i < 3; ++i)
      FillRect(image, left + 5 + i * (width - 8) / 3, top + height / 4 + 3, (width - 8) / 3 - 4, height / 6,
               0xFF80C0F0u);
    FillRect(image, left + 1, bottom - height / 4 + 1, width - 2, height / 5, 0xFF202020u);
  } else if (kind == "bulldozer") {
    FillRect(image, left + width / 5, top + height / 3, width / 2, height / 3, colour);
    FillRect(image, left + width / 4, top + height / 8, width / 4, height / 4, colour);
    FillRect(image, left + width * 3 / 4, top + height / 4, width / 10 + 1, height / 2 + 2, 0xFF909090u);
    FillRect(image, left + width / 6, bottom - height / 4, width * 7 / 12, height / 5, 0xFF202020u);
  } else if (kind == "pumptruck") {
    FillRect(image, left + 2, top + height / 3, width * 3 / 5, height * 2 / 5, colour);
    FillRect(image, left + width * 3 / 5 + 2, top + height / 5, width / 3 - 2, height * 8 / 15, colour);
    FillRect(image, left + width * 3 / 5 + 4, top + height / 4, width / 5, height / 6, 0xFF80C0F0u);
    DrawLine(image, left + 4, top + height / 3 - 2, left + width / 2, top + height / 3 - 2, 2, 0xFFD0D0D0u);
    Wheels(image, left + width / 5, left + width * 4 / 5, bottom - height / 6, height / 7 + 1);
  } else if (kind == "helicopter" || kind == "chinook") {
    // Both kinds share this branch: twin moves the cabin left, lengthens the body, and swaps the
    // tail boom for a second rotor line.
    const bool twin = kind == "chinook";
    FillDisc(image, cx - (twin ? width / 8 : 0), top + height / 2, height / 5 + 1, colour);
    FillRect(image, cx - (twin ? width / 3 : width / 8), top + height * 2 / 5, twin ? width * 2 / 3 : width / 2,
             height / 5 + 1, colour);
    if (!twin) DrawLine(image, cx, top + height / 2, left + width - 3, top + height * 2 / 5, 2, colour);
    DrawLine(image, left + 2, top + height / 5, left + width - 3, top + height / 5, 2, 0xFF202020u);
    if (twin) DrawLine(image, left + 2, top + height / 5 + 3, left + width - 3, top + height / 5 + 3, 2, 0xFF202020u);
    DrawLine(image, cx - width / 4, bottom - 1, cx + width / 4, bottom - 1, 1, 0xFF202020u);
  } else if (kind == "superscoop") {
    // A plane seen from above: wings and a tail.
    FillRect(image, cx - 2, top + 2, 5, height - 4, colour);
    FillRect(image, left + 2, top + height * 2 / 5, width - 4, height / 6 + 1, colour);
    FillRect(image, cx - width / 5, bottom - height / 6, width * 2 / 5, height / 10 + 1, colour);
    FillDisc(image, cx, top + height / 2, 2, 0xFF4080E0u);
  } else if (kind == "helipad") {
    FillDisc(image, cx, top + height / 2, std::min(width, height) * 2 / 5, colour);
    // Half the letter's height and width. For a side of 40 it is 8, so the corners lie about 11
    // from the centre, inside the disc's radius of 16.
    const int s = std::min(width, height) / 5;
    DrawLine(image, cx - s, top + height / 2 - s, cx - s, top + height / 2 + s, 2, 0xFF202020u);
    DrawLine(image, cx + s, top + height / 2 - s, cx + s, top + height / 2 + s, 2, 0xFF202020u);
    DrawLine(image, cx - s, top + height / 2, cx + s, top + height / 2, 2, 0xFF202020u);
  } else if (kind == "camp") {
    for (int y = 0; y < height * 3 / 5; ++y) {
      // Widens row by row from a point at the top to about a third of the width on each side.
      const int half = y * width / 3 / std::max(height * 3 / 5, 1);
      FillRect(image, cx - half, top + height / 5 + y, 2 * half + 1, 1, colour);
    }
    // Ends level with the tent's lowest row: at height 40 both stop at top + 31.
    FillRect(image, cx - 1, top + height / 2, 3, height * 3 / 10, 0xFF202020u);
  }
}

}  // namespace vnmake
