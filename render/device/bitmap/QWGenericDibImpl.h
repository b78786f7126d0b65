#pragma once
// The generic bitmap: a memory bitmap of 8, 15, 16, 24 or 32 bits with an
// optional alpha plane and colour key. Reads come from the file readers;
// conversions between depths go row by row through fixed per-format loops.

#include <vector>

#include "render/device/bitmap/QWDib.h"

class QWGenericDibImpl : public QWDib {
 public:
  QWGenericDibImpl() : QWDib(QWKind::Generic) {}

  // Zeroed pixels of that size and depth (15 is kept in 16 bits as 5:5:5);
  // false leaves the bitmap without pixels.
  bool Create(int width, int height, int bitsPerPixel);

  int GetWidth() const override { return m_Bitmap.Width(); }
  int GetHeight() const override { return m_Bitmap.Height(); }
  int GetBitDepth() const override { return m_Bits; }
  int GetPitch() const { return m_Bitmap.Pitch(); }
  uint8_t* GetPixels() { return m_Bitmap.Pixels(); }
  uint8_t* Row(int y) { return m_Bitmap.Row(y); }
  // One byte per pixel, rows top first; empty without an alpha plane.
  std::vector<uint8_t>& AlphaPlane() { return m_Alpha; }
  bool HasColourKey() const { return m_KeyEnabled; }
  uint32_t GetColourKey() const { return m_ColourKey; }

  int DrawSpriteInto(QWDib* sprite, const QWRect& src, const QWRect& dst) override;
  int BltFrom(QWDib* source, const QWRect& src, const QWRect& dst) override;
  int StretchFrom(QWDib* source, const QWRect& src, const QWRect& dst) override;
  void BltRow() override;
  int BltToDC(const plat::bitmap::DrawTarget& target, int x, int y) override;
  int StretchToDC(const plat::bitmap::DrawTarget& target, const QWRect& src, const QWRect& dst) override;
  void ApplyGamma(float gamma) override;
  void SetColourKey(uint32_t key) override;
  int32_t GetPixel(int x, int y) override;
  int SetPixel(int x, int y, uint32_t colour) override;
  QWBitmapHandle Clone() override;
  void FlipVertical() override;
  void FlipHorizontal() override;
  int SaveToFile(const char* path) override;
  plat::bitmap::DrawTarget GetDC() override;
  plat::bitmap::MemoryBitmap* GetBitmapHandle() override { return &m_Bitmap; }
  void ReleaseDC() override {}

 private:
  plat::bitmap::MemoryBitmap m_Bitmap;
  int m_Bits = 0;
  std::vector<uint8_t> m_Alpha;
  uint32_t m_ColourKey = 0;
  bool m_KeyEnabled = false;
};
