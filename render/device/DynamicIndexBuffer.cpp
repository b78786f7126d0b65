/*
 * Hands out ranges of one device index buffer, created on the first lock and replaced when a
 * request exceeds its whole capacity. A caller locks, writes its indices, unlocks and draws from
 * the returned first index.
 */
#include "render/device/DynamicIndexBuffer.h"

using namespace plat::gfx;

void CDynamicIndexBuffer::Reset(uint32_t indexSize, bool software) {
  Release();
  m_IndexSize = indexSize;
  m_Software = software;
}

void* CDynamicIndexBuffer::Lock(Device* device, uint32_t count, uint32_t* first) {
  if (device == nullptr || count == 0) return nullptr;
  if (m_Buffer != nullptr && m_Capacity < count) {
    IndexBuffer* current = nullptr;
    uint32_t base = 0;
    const bool bound = Succeeded(device->GetIndices(&current, &base)) && current == m_Buffer;
    // GetIndices hands out a counted reference, given back here whichever buffer it was.
    if (current != nullptr) current->Release();
    if (bound) device->SetIndices(nullptr, 0);
    Release();
  }
  if (m_Buffer == nullptr) {
    m_Capacity = count;
    m_Used = 0;
    const uint32_t usage = kUsageWriteOnly | kUsageDynamic | (m_Software ? kUsageSoftwareProcessing : 0u);
    if (Failed(device->CreateIndexBuffer(m_IndexSize * count, usage,
                                         m_IndexSize == 2 ? Format::Index16 : Format::Index32, Pool::Default,
                                         &m_Buffer))) {
      m_Buffer = nullptr;
      m_Capacity = 0;
      return nullptr;
    }
  }
  uint32_t flags;
  // With capacity 300 and 200 used, a request for 100 is appended at 200; the next request, even
  // for one index, discards and starts at 0.
  if (!m_DiscardNext && m_Used + count <= m_Capacity) {
    *first = m_Used;
    m_Used += count;
    flags = kLockNoOverwrite;
  } else {
    m_DiscardNext = false;
    *first = 0;
    m_Used = count;
    flags = kLockDiscard;
  }
  uint8_t* data = nullptr;
  if (Failed(m_Buffer->Lock(*first * m_IndexSize, count * m_IndexSize, &data, flags))) return nullptr;
  return data;
}

void CDynamicIndexBuffer::Unlock() {
  if (m_Buffer != nullptr) m_Buffer->Unlock();
}

void CDynamicIndexBuffer::Release() {
  if (m_Buffer != nullptr) m_Buffer->Release();
  m_Buffer = nullptr;
  m_Capacity = 0;
  m_Used = 0;
}
