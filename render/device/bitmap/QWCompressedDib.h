#pragma once
// The compressed 16-bit sprite ("C2"): rows of plain 16-bit texels, or runs
// of transparent, alpha and opaque texels, drawn cheaply over 16-bit targets.
// An image read from a file is used where it lies (conversions of the colour
// layout write into it); one made by conversion or cloned is owned.
//
// Image (little-endian): "C2", u32 version 100, u32 image size, u32 width,
// u32 height, u32 colour depth (15 or 16), u8 1 = run-length rows, 16 bytes
// bounds of the non-transparent texels, 16 spare bytes; then plain rows of
// u16 texels, or one u32 offset per row (from the image start) and the rows:
// runs {u8 code, u16 n, data} ended by a 0 byte, code 1 n transparent
// texels, 2 n x (u16 colour, u8 alpha 0..31), 3 n x u16 colour.

#include <vector>

#include "render/device/bitmap/QWPackedDib.h"

class QWCompressedDib : public QWPackedDib {
 public:
  static constexpr uint32_t kHeaderSize = 55;
  static constexpr uint32_t kVersion = 100;
  // Hit-test answers of GetPixel.
  static constexpr int32_t kAlphaTexel = 768;
  static constexpr int32_t kOpaqueTexel = 1792;

  QWCompressedDib() : QWPackedDib(QWKind::Compressed) {}

  // Takes the image in place after checking every row against it; false
  // for a damaged image.
  bool Attach(uint8_t* bytes, size_t size);

  // Converts a generic bitmap: plain 5:6:5 rows without alpha plane or
  // colour key, else (24-bit sources) run-length rows.
  int BltFrom(QWDib* source, const QWRect& src, const QWRect& dst) override;
  int SetColourDepth(int depth) override;
  void ApplyGamma(float gamma) override;
  int32_t GetPixel(int x, int y) override;
  void GetBounds(QWRect* rect) const override;
  QWBitmapHandle Clone() override;
  int SaveToFile(const char* path) override;

  // The texels of a row between two columns into a 16-bit buffer: opaque
  // texels copied, alpha texels blended over what the buffer holds.
  void ReadRow(int row, int left, int count, uint16_t* out) const;

 protected:
  void DrawRow(uint8_t* target, int row, int left, int count, QWSpanMode mode) override;
  void DrawRowDoubled(uint8_t* target, int row, int left, int count, int pitch, QWSpanMode mode) override;

 private:
  template <QWSpanMode M, bool Doubled>
  void DrawRowAs(uint8_t* target, int row, int left, int count, int pitch) const;
  // Calls visit(code, column, texel data) for the texels of a row.
  template <typename Visit>
  void ForEachTexel(int row, int left, int count, Visit&& visit) const;
  void WriteBounds();
};
