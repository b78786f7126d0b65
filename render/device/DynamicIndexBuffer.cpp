#include "render/device/DynamicIndexBuffer.h"

#include "render/device/D3DRasterizer.h"

using namespace plat::gfx;

void CDynamicIndexBuffer::Reset(uint32_t indexSize, bool software) {
  Release();
  m_IndexSize = indexSize;
  m_Software = software;
  m_Capacity = m_Used = 0;
  m_DiscardNext = false;
}

void* CDynamicIndexBuffer::Lock(uint32_t count, uint32_t* first) {
  Device* device = GetD3DDevice();
  if (device == nullptr || count == 0) return nullptr;
  bool rebind = false;
  if (m_Buffer != nullptr && m_Capacity < count) {
    IndexBuffer* current = nullptr;
    uint32_t base = 0;
    if (Succeeded(device->GetIndices(&current, &base)) && current == m_Buffer) {
      device->SetIndices(nullptr, 0);
      rebind = true;
    }
    if (current != nullptr) current->Release();
    Release();
  }
  if (m_Buffer == nullptr) {
    m_Capacity = count;
    m_Used = 0;
    const uint32_t usage = kUsageWriteOnly | kUsageDynamic | (m_Software ? kUsageSoftwareProcessing : 0);
    if (!Succeeded(device->CreateIndexBuffer(m_IndexSize * count, usage,
                                             m_IndexSize == 2 ? Format::Index16 : Format::Index32,
                                             Pool::Default, &m_Buffer))) {
      m_Buffer = nullptr;
      m_Capacity = 0;
      return nullptr;
    }
    if (rebind) device->SetIndices(m_Buffer, 0);
  }
  uint32_t flags = kLockDiscard;
  if (!m_DiscardNext && m_Used + count <= m_Capacity) {
    *first = m_Used;
    flags = kLockNoOverwrite;
  } else {
    m_DiscardNext = false;
    *first = 0;
  }
  m_Used = *first + count;
  uint8_t* data = nullptr;
  if (!Succeeded(m_Buffer->Lock(*first * m_IndexSize, count * m_IndexSize, &data, flags))) return nullptr;
  return data;
}

void CDynamicIndexBuffer::Unlock() {
  if (m_Buffer != nullptr) m_Buffer->Unlock();
}

void CDynamicIndexBuffer::Release() {
  if (m_Buffer != nullptr) m_Buffer->Release();
  m_Buffer = nullptr;
  m_Capacity = m_Used = 0;
}
