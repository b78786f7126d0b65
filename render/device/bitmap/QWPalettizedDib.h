#pragma once
// The palettized bitmap ("QW"): 8-bit indices into a palette of 16-bit
// colours (5:5:5 or 5:6:5), rows stored plainly or as run-length codes that
// also carry transparency, per-texel alpha and shadow texels. Made from 24-bit
// generic bitmaps by colour quantisation; a file body may be compressed with
// the order-1 bit code (QWByteCoder.h).
//
// Image (little-endian): "QW", u32 size of the uncompressed image, i16
// width, i16 height, u8 row coding (0 plain, 1 run-length), i16 palette
// count P, u8 palette format (15 or 16; 0 reads as 15), u8 1 = compressed
// body, u8 spare, u8 3, 16 bytes bounds, P u16 colours; then plain rows of
// width indices, or one u32 offset per row (from the image start) and the
// rows of codes ended by a 0 byte: 1 n skip, 2 n (index, alpha) pairs, 3 n
// indices, 4 n shadow levels, 5 n one level (n a u16), 0x80 + n one index
// repeated, 0xC0 + n n indices.

#include <string>
#include <vector>

#include "render/device/bitmap/QWPackedDib.h"

class QWPalettizedDib : public QWPackedDib {
 public:
  static constexpr uint32_t kHeaderSize = 33;

  // New bitmaps quantise into 5:5:5 unless told otherwise.
  QWPalettizedDib() : QWPackedDib(QWKind::Palettized) { m_Depth = 15; }

  bool LoadFromData(uint8_t* bytes, size_t size) override;

  uint16_t GetPaletteColour(int index) const { return m_Colours[index & 255]; }

  int BltFrom(QWDib* source, const QWRect& src, const QWRect& dst) override;
  int BltFromDithered(QWDib* source, const QWRect& src, const QWRect& dst) override;
  void SetPaletteSize(int count) override { m_RequestedPalette = count; }
  int GetPaletteCount() const override { return m_PaletteCount; }
  int SetColourDepth(int depth) override;
  void ApplyGamma(float gamma) override;
  int32_t GetPixel(int x, int y) override;
  void GetBounds(QWRect* rect) const override;
  int SaveToFile(const char* path) override;
  int SaveToMemory(uint8_t* buffer) override;
  int SaveStrips(const char* path) override;

  int SaveRows(const char* path);
  int ReplaceColour(uint32_t colour, int index);
  int SavePalette(const char* path);
  void PaletteToRGB(uint8_t* buffer);
  // Entry (i, j) = colour i << 16 | colour j, for drawing two texels at once.
  std::vector<uint32_t> BuildPairTable() const;

  // The 16-colour table that the 15-colour conversion fills and the
  // 240-colour conversion takes its first entries from (program-wide).
  static uint16_t s_SmallPalette[16];

 protected:
  void DrawRow(uint8_t* target, int row, int left, int count, QWSpanMode mode) override;
  void DrawRowDoubled(uint8_t* target, int row, int left, int count, int pitch, QWSpanMode mode) override;

 private:
  template <QWSpanMode M, bool Doubled>
  void DrawRowAs(uint8_t* target, int row, int left, int count, int pitch) const;
  bool CheckImage(uint8_t* image, size_t size);
  void QuantisePalette(class QWGenericDibImpl* source, int maxColours, std::vector<uint16_t>* palette) const;
  uint16_t Reduce(const uint8_t* bgr, int x, int y) const;
  std::vector<uint8_t> Serialise();
  void WritePaletteBack();

  int m_PaletteCount = 0;
  uint32_t m_Body = 0;  // offset of the rows or the row table
  int m_RequestedPalette = -1;
  uint16_t m_Colours[256] = {};
};
