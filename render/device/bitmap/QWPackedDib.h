#pragma once
// What the palettized and compressed kinds share: an image of their own
// format, used in place on the caller's bytes or owned, with the size, depth
// and row coding read from it.

#include <vector>

#include "render/device/bitmap/QWDib.h"

class QWPackedDib : public QWDib {
 public:
  explicit QWPackedDib(QWKind kind) : QWDib(kind) {}

  int GetWidth() const override { return m_Width; }
  int GetHeight() const override { return m_Height; }
  int GetBitDepth() const override { return m_Depth; }
  bool IsRunLength() const { return m_RunLength; }
  const uint8_t* GetImage() const { return m_Image; }
  uint32_t GetImageSize() const { return m_Size; }
  size_t GetInPlaceSize() const override { return (m_Flags & QW_OWNS_DATA) != 0 ? 0 : m_Size; }
  void SetOwnsData() override;

 protected:
  // The object keeps the image from now on.
  void TakeOwned(std::vector<uint8_t> image);

  uint8_t* m_Image = nullptr;
  uint32_t m_Size = 0;
  std::vector<uint8_t> m_Owned;
  int m_Width = 0;
  int m_Height = 0;
  int m_Depth = 16;
  bool m_RunLength = false;
};
