#pragma once
// The batch of world-space lines drawn through the line shader: a dynamic
// vertex buffer of 1024 lines (two CLineVertex each) that stays locked while
// lines are queued. It is made at the first line of a device and released
// with the device objects.

#include <cstdint>

#include "platform/gfx/Device.h"
#include "render/device/RasterizerInterface.h"

class CLineBatch {
 public:
  static constexpr uint32_t kCapacity = 1024;

  CLineBatch() = default;
  CLineBatch(const CLineBatch&) = delete;
  CLineBatch& operator=(const CLineBatch&) = delete;
  ~CLineBatch() { Release(); }

  // Makes and locks the buffer when there is none; a failed creation leaves
  // the batch without room (capacity 0) until the next release.
  void Ensure(plat::gfx::Device* device);
  // The two vertices of the next line, or null when there is no room.
  CLineVertex* Next();
  bool IsFull() const { return m_LineCount >= m_Capacity; }
  // Unlocks for drawing; the queued lines stay counted.
  void Unlock();
  // Locks the whole buffer again with discard and forgets the lines.
  void Restart();
  void Release();

  plat::gfx::VertexBuffer* GetBuffer() const { return m_Buffer; }
  uint32_t GetLineCount() const { return m_LineCount; }
  uint32_t GetCapacity() const { return m_Capacity; }

 private:
  plat::gfx::VertexBuffer* m_Buffer = nullptr;
  CLineVertex* m_Locked = nullptr;
  uint32_t m_Capacity = kCapacity;
  uint32_t m_LineCount = 0;
};
