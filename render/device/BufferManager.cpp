#include "render/device/BufferManager.h"

void CBufferManager::ReleaseAll(bool rebuild) {
  ++m_ReleaseCount;
  m_LastRebuild = rebuild;
}
