#pragma once
// The 2D image library: bitmaps in system memory of three kinds behind one
// interface (generic memory bitmaps read from Windows bitmap, Targa and TIFF
// files; "QW" palettized bitmaps; "C2" compressed 16-bit sprites), shared
// through counted handles. The game's art sets, fonts and cursor and the
// launcher build on it. Main thread only: the file readers, the 16-colour
// table of the small palette layouts and the compressor keep program-wide
// state.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/bitmap/MemoryBitmap.h"

// Left, top, right, bottom; right and bottom inclusive.
struct QWRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  void Set(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  int32_t Width() const { return right - left + 1; }
  int32_t Height() const { return bottom - top + 1; }
};

class QWDib;

// A counted reference to a bitmap object and a 16-bit flag word; the last
// handle dropped deletes the object.
class QWBitmapHandle {
 public:
  QWBitmapHandle() = default;
  explicit QWBitmapHandle(std::shared_ptr<QWDib> object) : m_Object(std::move(object)) {}
  QWDib* Get() const { return m_Object.get(); }
  QWDib* operator->() const { return m_Object.get(); }
  explicit operator bool() const { return m_Object != nullptr; }
  void Reset() { m_Object.reset(); }
  long UseCount() const { return m_Object.use_count(); }

  uint16_t m_Flags = 0;

 private:
  std::shared_ptr<QWDib> m_Object;
};

// Bits of a bitmap object's flag word.
inline constexpr uint16_t QW_HAS_PIXELS = 0x1;
inline constexpr uint16_t QW_HAS_ALPHA = 0x2;
inline constexpr uint16_t QW_FROM_DIB = 0x8;
inline constexpr uint16_t QW_FROM_TIFF = 0x10;
inline constexpr uint16_t QW_FROM_TARGA = 0x20;
inline constexpr uint16_t QW_PACKED_KIND = 0x40;
inline constexpr uint16_t QW_OWNS_DATA = 0x80;
inline constexpr uint16_t QW_DITHER = 0x100;
inline constexpr uint16_t QW_PALETTE_240 = 0x400;
inline constexpr uint16_t QW_PALETTE_15 = 0x800;
inline constexpr uint16_t QW_COMPRESS = 0x1000;

enum class QWFileType { Unknown, WindowsBitmap, Palettized, Tiff, Compressed, Targa, TargaRle };

enum class QWKind { Generic, Palettized, Compressed };

// Which span writers a draw uses, by the target's depth.
enum class QWSpanMode { Bits15, Bits16, Bits24, Bits32, Bits32Alpha };

class QWDib {
 public:
  explicit QWDib(QWKind kind) : m_Kind(kind) {}
  virtual ~QWDib() = default;
  QWDib(const QWDib&) = delete;
  QWDib& operator=(const QWDib&) = delete;

  QWKind Kind() const { return m_Kind; }
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // Bits per pixel of a generic bitmap, the colour depth (15 or 16) of the
  // other kinds.
  virtual int GetBitDepth() const = 0;

  // Bytes of the caller's data the object works on in place (and may
  // rewrite, converting colours); 0 when it keeps its own copy.
  virtual size_t GetInPlaceSize() const { return 0; }

  virtual bool LoadFromData(uint8_t*, size_t) { return false; }
  // Draws a sprite or palettized bitmap into this bitmap's pixels.
  virtual int DrawSpriteInto(QWDib*, const QWRect&, const QWRect&) { return 0; }
  virtual int BltFrom(QWDib*, const QWRect&, const QWRect&) { return 0; }
  virtual int StretchFrom(QWDib*, const QWRect&, const QWRect&) { return 0; }
  virtual int BltFromDithered(QWDib*, const QWRect&, const QWRect&) { return 0; }
  virtual void BltRow() {}
  virtual int BltToDC(const plat::bitmap::DrawTarget&, int, int) { return 0; }
  virtual int StretchToDC(const plat::bitmap::DrawTarget&, const QWRect&, const QWRect&) { return 0; }

  // Blits from this bitmap into the bitmap of the handle, which is released
  // afterwards in every case.
  int BltTo(QWBitmapHandle target, int x, int y);
  int BltTo(QWBitmapHandle target, const QWRect& src, const QWRect& dst);
  int StretchTo(QWBitmapHandle target, const QWRect& src, const QWRect& dst);
  int BltToDithered(QWBitmapHandle target, const QWRect& src, const QWRect& dst);

  // Sprite drawing into a target buffer: the whole bitmap, or a part.
  int Draw(const plat::bitmap::DrawTarget& target, const QWRect& dst);
  int DrawRect(const plat::bitmap::DrawTarget& target, const QWRect& src, const QWRect& dst);
  // Draws the source rectangle onto the destination rectangle of a pixel
  // buffer (doubled when the destination is exactly twice the source),
  // clipped to the bitmap and the buffer; with the clear flag the buffer is
  // zeroed first and a 32-bit buffer gets alpha bytes. 0 when nothing is
  // drawn.
  virtual int DrawInto(uint8_t* pixels, const QWRect& src, const QWRect& dst, int width, int height,
                       int pitch, int bitDepth, bool clear);

  virtual int SetColourDepth(int) { return 0; }
  virtual void ApplyGamma(float) {}
  virtual void SetPaletteSize(int) {}
  virtual int GetPaletteCount() const { return 0; }
  virtual void SetColourKey(uint32_t) {}
  virtual int32_t GetPixel(int, int) { return -1; }
  virtual int SetPixel(int, int, uint32_t) { return 0; }
  virtual void GetBounds(QWRect* rect) const;
  virtual QWBitmapHandle Clone() { return {}; }
  virtual void FlipVertical() {}
  virtual void FlipHorizontal() {}
  virtual int SaveToFile(const char*) { return 0; }
  // The image's size; the image is written into the buffer when one is given.
  virtual int SaveToMemory(uint8_t*) { return -1; }
  virtual bool Validate() const;
  virtual plat::bitmap::DrawTarget GetDC() { return {}; }
  virtual plat::bitmap::MemoryBitmap* GetBitmapHandle() { return nullptr; }
  virtual void ReleaseDC() {}
  // Takes a copy of the source data the object was made on and keeps it.
  virtual void SetOwnsData() { m_Flags |= QW_OWNS_DATA; }
  virtual int SaveStrips(const char*) { return 0; }

  uint16_t m_Flags = 0;

 protected:
  // Writes one source row's span into a target row; the doubled form writes
  // each texel as 2 x 2 pixels.
  virtual void DrawRow(uint8_t*, int, int, int, QWSpanMode) {}
  virtual void DrawRowDoubled(uint8_t*, int, int, int, int, QWSpanMode) {}

 private:
  QWKind m_Kind;
};

// Blend tables of the sprite drawing: [a][s][d] for a, s, d = 0..31.
extern uint8_t BlendTable32[32][32][32];
// The same rows for alpha 8, 16 and 24.
extern uint8_t BlendTable3[3][32][32];
// [level][channel] = channel x level / 32.
extern uint16_t ScaleTable[32][32];
void QWInitBlendTables();

QWFileType QWGetFileType(const uint8_t* bytes, size_t size);
// A bitmap of the kind the bytes name. The palettized and compressed kinds
// work on the bytes in place (a compressed "QW" body is expanded into a buffer
// of the object's own), so the bytes must outlive the handle unless
// SetOwnsData is called. An empty handle for an unknown or damaged file.
QWBitmapHandle QWCreateDibFromFileData(uint8_t* bytes, size_t size);
// An empty generic bitmap, zeroed, rows top first.
QWBitmapHandle QWCreateDibSection(int width, int height, int bitsPerPixel);
// An empty palettized bitmap, to convert into.
QWBitmapHandle CreateBitmapObject();
// An empty compressed sprite, to convert into.
QWBitmapHandle CreateSpriteObject();

// Shows the library's message boxes (the platform dialog).
void QWMessageBox(const char* text, const char* caption);
