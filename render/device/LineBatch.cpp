#include "render/device/LineBatch.h"

void CLineBatch::Release() {
  if (m_Buffer != nullptr) m_Buffer->Release();
  m_Buffer = nullptr;
  m_LineCount = 0;
}
