/*
 * Finds a font file by family and style, opens it with FreeType and turns its glyphs into pixel
 * metrics and coverage bitmaps. FindFaceFile searches the table filled by AddFontFile first, then
 * the aliases, then fontconfig. CFontFace::Open uses that path, and SetPixelHeight must follow
 * before metrics or drawing mean anything. Metrics and drawing both go through Impl::Load, which
 * overwrites the face's single glyph slot, so results are read from the slot before the next load.
 */
#include "platform/font/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/debug/Debug.h"

namespace plat::font {

namespace {

// The code page's 0x80..0x9F: the characters Windows puts where Latin-1 has
// control codes (0 where the code page leaves a hole).
constexpr uint16_t kHighControls[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// FreeType's 26.6 fixed point counts 64ths of a pixel: 96 becomes 1.5.
float Pixels(FT_Pos value26_6) {
  return float(value26_6) / 64.0f;
}

// A face of a file added for the program.
struct AddedFace {
  std::string path;
  std::string family;
  bool bold = false;
  bool italic = false;
};
std::vector<AddedFace>& AddedFaces() {
  static std::vector<AddedFace> faces;
  return faces;
}

// Faces the game names that fontconfig's own substitution maps to no
// metric-compatible face: each goes to the nearest installed family.
struct FaceAlias {
  const char* face;
  const char* family;
};
constexpr FaceAlias kFaceAliases[] = {{"Comic Sans MS", "DejaVu Sans"}};

std::string FontconfigFile(const char* family, bool bold, bool italic) {
  if (family == nullptr || !FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return {};
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // The substitutions must run before FcFontMatch: they add the configured replacement families
  // and fill in the properties the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8* file = nullptr;
  if (match != nullptr && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
    path = reinterpret_cast<const char*>(file);
  // The file string belongs to the match, so it has been copied into path before the match is
  // destroyed.
  if (match != nullptr) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace

struct CFontFace::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first: closing the library also frees its faces, and FT_Done_Face would then
  // work on freed memory.
  ~Impl() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  // Loads a glyph's outline metrics (and its image when rendering); false
  // when the face has no glyph for the code.
  bool Load(uint8_t code, bool render) const {
    const FT_UInt index = FT_Get_Char_Index(face, CodePoint(code));
    // Index 0 is FreeType's answer for a missing character. Code 0 is let through and loads the
    // face's missing-glyph image.
    if (index == 0 && code != 0) return false;
    const FT_Int32 flags = render ? FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL : FT_LOAD_DEFAULT;
    return FT_Load_Glyph(face, index, flags) == 0;
  }
};

std::string FindFaceFile(const char* family, bool bold, bool italic) {
  if (family == nullptr) return {};
  // An added face of the family, the one of the asked style first.
  const AddedFace* found = nullptr;
  for (const AddedFace& face : AddedFaces()) {
    if (strcasecmp(face.family.c_str(), family) != 0) continue;
    // The first face of the family is kept as a fallback, and a later one of the exact style
    // replaces it. Among several exact matches the last added wins.
    if (found == nullptr || (face.bold == bold && face.italic == italic)) found = &face;
  }
  if (found != nullptr) return found->path;
  for (const FaceAlias& alias : kFaceAliases) {
    if (strcasecmp(alias.face, family) != 0) continue;
    // One flag per alias, so the substitution is logged only the first time it is used.
    static bool logged[std::size(kFaceAliases)] = {};
    const size_t index = size_t(&alias - kFaceAliases);
    if (!logged[index]) {
      logged[index] = true;
      const std::string line = std::string("Font: face \"") + alias.face + "\" is drawn with \"" + alias.family + "\"\n";
      plat::debug::OutputDebugString(line.c_str());
    }
    return FontconfigFile(alias.family, bold, italic);
  }
  return FontconfigFile(family, bold, italic);
}

bool AddFontFile(const std::string& path, std::string* family) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  bool added = false;
  // One face is assumed until the first opens and tells the real number, so a collection file has
  // all its faces visited.
  FT_Long count = 1;
  for (FT_Long index = 0; index < count; ++index) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) break;
    count = face->num_faces;
    if (face->family_name != nullptr) {
      if (family != nullptr && !added) *family = face->family_name;
      AddedFaces().push_back({path, face->family_name, (face->style_flags & FT_STYLE_FLAG_BOLD) != 0,
                              (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0});
      added = true;
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return added;
}

bool RemoveFontFile(const std::string& path) {
  std::vector<AddedFace>& faces = AddedFaces();
  // One file may have added several faces, and all of them go. The path must be spelt exactly as
  // it was when added.
  const auto removed = std::remove_if(faces.begin(), faces.end(), [&](const AddedFace& f) { return f.path == path; });
  const bool any = removed != faces.end();
  faces.erase(removed, faces.end());
  return any;
}

uint32_t CodePoint(uint8_t code) {
  if (code >= 0x80 && code < 0xA0) return kHighControls[code - 0x80];
  return code;
}

int WideToNarrow(std::u16string_view text, std::string& out, uint32_t) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == 0) break;
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
      out.push_back(char(uint8_t(unit)));
      continue;
    }
    // Skips the low half of a pair; the high half is not in the table, so the lookup below gives
    // the single '?'.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
      ++i;
    // The position in the table gives the byte: U+20AC is at index 0 and becomes 0x80, U+2122 is
    // at index 25 and becomes 0x99.
    const uint16_t* found = std::find(kHighControls, kHighControls + 32, uint16_t(unit));
    out.push_back(found != kHighControls + 32 && unit != 0 ? char(0x80 + (found - kHighControls)) : '?');
  }
  // The count includes a terminator that is not stored in out as a character: "abc" answers 4, and
  // empty text 1.
  return int(out.size()) + 1;
}

CFontFace::CFontFace() = default;
CFontFace::~CFontFace() = default;

bool CFontFace::Open(const char* family, bool bold, bool italic) {
  // The old face is dropped first, so a failed Open leaves the object closed rather than on its
  // former face.
  m_Impl.reset();
  const std::string path = FindFaceFile(family, bold, italic);
  if (path.empty()) return false;
  // Held locally until every step has succeeded; an early return lets its destructor release
  // whatever was opened.
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->library) != 0) return false;
  if (FT_New_Face(impl->library, path.c_str(), 0, &impl->face) != 0) return false;
  if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0) return false;
  m_Impl = std::move(impl);
  return true;
}

bool CFontFace::IsOpen() const {
  return m_Impl != nullptr;
}

bool CFontFace::SetPixelHeight(int32_t pixels) {
  // A width of 0 tells FreeType to use the height for both directions.
  return m_Impl != nullptr && pixels > 0 && FT_Set_Pixel_Sizes(m_Impl->face, 0, FT_UInt(pixels)) == 0;
}

int32_t CFontFace::GetAscent() const {
  if (m_Impl == nullptr || m_Impl->face->size == nullptr) return 0;
  return int32_t(std::lround(Pixels(m_Impl->face->size->metrics.ascender)));
}

int32_t CFontFace::GetCellHeight() const {
  if (m_Impl == nullptr || m_Impl->face->size == nullptr) return 0;
  const FT_Size_Metrics& m = m_Impl->face->size->metrics;
  // The descender is negative below the baseline, hence the sign change: 15 and -4 give 19.
  // Rounding the parts separately keeps the first equal to GetAscent.
  return int32_t(std::lround(Pixels(m.ascender))) + int32_t(std::lround(Pixels(-m.descender)));
}

void CFontFace::GetAbcWidths(AbcWidth out[256]) const {
  for (int code = 0; code < 256; ++code) {
    out[code] = AbcWidth();
    if (m_Impl == nullptr || !m_Impl->Load(uint8_t(code), false)) continue;
    const FT_Glyph_Metrics& m = m_Impl->face->glyph->metrics;
    out[code].a = Pixels(m.horiBearingX);
    out[code].b = Pixels(m.width);
    // The space after is what remains of the advance: with an advance of 10, a bearing of 1 and a
    // width of 7 it is 2. It turns negative when the ink reaches past the advance.
    out[code].c = Pixels(m.horiAdvance) - out[code].a - out[code].b;
  }
}

std::vector<KerningPair> CFontFace::GetKerningPairs() const {
  std::vector<KerningPair> pairs;
  if (m_Impl == nullptr || !FT_HAS_KERNING(m_Impl->face)) return pairs;
  // Glyph indices are looked up once per code, because the loops below try up to 223 x 223 pairs.
  // A zero marks a code to skip: those below 33 and those the face lacks.
  FT_UInt glyphs[256];
  for (int code = 0; code < 256; ++code)
    glyphs[code] = code < 33 ? 0 : FT_Get_Char_Index(m_Impl->face, CodePoint(uint8_t(code)));
  for (int first = 33; first < 256; ++first) {
    if (glyphs[first] == 0) continue;
    for (int second = 33; second < 256; ++second) {
      if (glyphs[second] == 0) continue;
      FT_Vector delta{};
      // Unfitted kerning is scaled but not rounded to whole pixels, so a delta of -32 survives as
      // -0.5.
      if (FT_Get_Kerning(m_Impl->face, glyphs[first], glyphs[second], FT_KERNING_UNFITTED, &delta) != 0 ||
          delta.x == 0)
        continue;
      pairs.push_back({uint8_t(first), uint8_t(second), Pixels(delta.x)});
    }
  }
  return pairs;
}

bool CFontFace::DrawGlyph(uint8_t code, int32_t x, int32_t y, uint8_t* pixels, int32_t width,
                          int32_t height) const {
  return DrawGlyph(code, x, y, pixels, width, height, width, 1);
}

bool CFontFace::DrawGlyph(uint8_t code, int32_t x, int32_t y, uint8_t* pixels, int32_t width, int32_t height,
                          int32_t pitch, int32_t bytesPerPixel) const {
  if (m_Impl == nullptr || pixels == nullptr || !m_Impl->Load(code, true)) return false;
  const FT_GlyphSlot slot = m_Impl->face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  // Only 8-bit grey coverage can be added below; a bitmap in another format counts as drawn only
  // if it is empty.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return bitmap.rows == 0 || bitmap.width == 0;
  const int32_t left = x + slot->bitmap_left;
  // bitmap_top is measured upwards from the baseline: with y = 10, an ascent of 15 and a
  // bitmap_top of 12, the first row lands on 13.
  const int32_t top = y + GetAscent() - slot->bitmap_top;
  for (int32_t row = 0; row < int32_t(bitmap.rows); ++row) {
    const int32_t py = top + row;
    if (py < 0 || py >= height) continue;
    const uint8_t* source = bitmap.buffer + ptrdiff_t(row) * bitmap.pitch;
    uint8_t* target = pixels + ptrdiff_t(py) * pitch;
    for (int32_t column = 0; column < int32_t(bitmap.width); ++column) {
      const int32_t px = left + column;
      if (px < 0 || px >= width) continue;
      uint8_t* pixel = target + ptrdiff_t(px) * bytesPerPixel;
      // The sum is made in int, so 200 + 100 is capped at 255 instead of wrapping. Only the
      // pixel's first byte is read, and its result goes to all its bytes.
      const auto value = uint8_t(std::min(255, pixel[0] + source[column]));
      for (int32_t b = 0; b < bytesPerPixel; ++b) pixel[b] = value;
    }
  }
  return true;
}

}  // namespace plat::font
