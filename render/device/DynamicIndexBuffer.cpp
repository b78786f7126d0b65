#include "render/device/DynamicIndexBuffer.h"

void CDynamicIndexBuffer::Release() {
  if (m_Buffer != nullptr) m_Buffer->Release();
  m_Buffer = nullptr;
}
