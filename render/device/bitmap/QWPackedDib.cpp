/*
 * Moves a packed image into the object's own buffer, so that m_Image stops pointing at the
 * caller's bytes.
 */
#include "render/device/bitmap/QWPackedDib.h"

void QWPackedDib::TakeOwned(std::vector<uint8_t> image) {
  m_Owned = std::move(image);
  m_Image = m_Owned.data();
  m_Flags |= QW_OWNS_DATA;
}

void QWPackedDib::SetOwnsData() {
  if (m_Image == nullptr || (m_Flags & QW_OWNS_DATA) != 0) return;
  TakeOwned(std::vector<uint8_t>(m_Image, m_Image + m_Size));
}
