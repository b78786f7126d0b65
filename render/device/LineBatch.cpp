/*
 * Collects line vertices in a dynamic buffer that stays locked while lines are added. Ensure
 * creates and locks it, Next hands out room for one line, Unlock ends writing, and Restart begins
 * again with discarded contents.
 */
#include "render/device/LineBatch.h"

#include "render/device/ShaderInterface.h"

using namespace plat::gfx;

namespace {

constexpr uint32_t kBufferBytes = CLineBatch::kCapacity * 2 * sizeof(CLineVertex);

}  // namespace

void CLineBatch::Ensure(Device* device) {
  if (m_Buffer != nullptr || device == nullptr || m_Capacity == 0) return;
  if (Failed(device->CreateVertexBuffer(kBufferBytes, kUsageWriteOnly | kUsageDynamic, kFvfLineVertex,
                                        Pool::Default, &m_Buffer))) {
    m_Buffer = nullptr;
    // Zero capacity marks the failure, so Ensure does not try again until Release restores it.
    m_Capacity = 0;
    return;
  }
  m_LineCount = 0;
  Restart();
}

CLineVertex* CLineBatch::Next() {
  if (m_Locked == nullptr || m_LineCount >= m_Capacity) return nullptr;
  // Two vertices per line: the line at index 3 starts at vertex 6.
  return m_Locked + 2 * m_LineCount++;
}

void CLineBatch::Unlock() {
  if (m_Buffer != nullptr && m_Locked != nullptr) m_Buffer->Unlock();
  m_Locked = nullptr;
}

void CLineBatch::Restart() {
  m_LineCount = 0;
  if (m_Buffer == nullptr) return;
  // The old lock must be closed before a new one is taken. If the new one fails, m_Locked is null
  // and Next returns null.
  if (m_Locked != nullptr) m_Buffer->Unlock();
  uint8_t* data = nullptr;
  m_Locked =
      Succeeded(m_Buffer->Lock(0, 0, &data, kLockDiscard)) ? reinterpret_cast<CLineVertex*>(data) : nullptr;
}

void CLineBatch::Release() {
  Unlock();
  if (m_Buffer != nullptr) m_Buffer->Release();
  m_Buffer = nullptr;
  m_LineCount = 0;
  m_Capacity = kCapacity;
}
