#pragma once
// A dynamic index buffer for drawing chosen triangles of buffered sources,
// one for hardware and one for software vertex processing. Indices are
// appended without overwriting what pending draws use; when the buffer is
// full, or once a frame, it starts again from 0 with discard.

#include <cstdint>

#include "platform/gfx/Device.h"

class CDynamicIndexBuffer {
 public:
  explicit CDynamicIndexBuffer(bool software) : m_Software(software) {}
  CDynamicIndexBuffer(const CDynamicIndexBuffer&) = delete;
  CDynamicIndexBuffer& operator=(const CDynamicIndexBuffer&) = delete;
  ~CDynamicIndexBuffer() { Release(); }

  // Index size 2 (16-bit) or 4 (32-bit); drops the buffer.
  void Reset(uint32_t indexSize, bool software);
  // Room for count indices: the pointer to write them and the first index
  // number; null on failure.
  void* Lock(plat::gfx::Device* device, uint32_t count, uint32_t* first);
  void Unlock();
  // The next lock starts again from 0 with discard.
  void MarkDiscard() { m_DiscardNext = true; }
  void Release();

  bool IsSoftware() const { return m_Software; }
  plat::gfx::IndexBuffer* GetBuffer() const { return m_Buffer; }
  uint32_t GetCapacity() const { return m_Capacity; }
  uint32_t GetUsed() const { return m_Used; }

 private:
  plat::gfx::IndexBuffer* m_Buffer = nullptr;
  uint32_t m_IndexSize = 2;
  uint32_t m_Capacity = 0;
  uint32_t m_Used = 0;
  bool m_DiscardNext = false;
  bool m_Software;
};
