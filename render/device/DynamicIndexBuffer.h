#pragma once
// A dynamic 16-bit index buffer for drawing chosen triangles of buffered
// sources, one for hardware and one for software vertex processing. Until
// that drawing is built the buffer is never made; releasing drops it when it
// exists.

#include "platform/gfx/Device.h"

class CDynamicIndexBuffer {
 public:
  explicit CDynamicIndexBuffer(bool software) : m_Software(software) {}
  CDynamicIndexBuffer(const CDynamicIndexBuffer&) = delete;
  CDynamicIndexBuffer& operator=(const CDynamicIndexBuffer&) = delete;
  ~CDynamicIndexBuffer() { Release(); }

  void Release();
  bool IsSoftware() const { return m_Software; }
  plat::gfx::IndexBuffer* GetBuffer() const { return m_Buffer; }

 private:
  bool m_Software;
  plat::gfx::IndexBuffer* m_Buffer = nullptr;
};
