#pragma once
// The batch of world-space lines drawn at the end of a scene: a dynamic
// vertex buffer of 1024 lines. Until line drawing is built no line is queued
// and the buffer is never made; releasing drops it when it exists.

#include <cstdint>

#include "platform/gfx/Device.h"

class CLineBatch {
 public:
  static constexpr uint32_t kCapacity = 1024;

  CLineBatch() = default;
  CLineBatch(const CLineBatch&) = delete;
  CLineBatch& operator=(const CLineBatch&) = delete;
  ~CLineBatch() { Release(); }

  // Draws and forgets the queued lines.
  void Flush() { m_LineCount = 0; }
  void Release();

  plat::gfx::VertexBuffer* GetBuffer() const { return m_Buffer; }
  uint32_t GetLineCount() const { return m_LineCount; }

 private:
  plat::gfx::VertexBuffer* m_Buffer = nullptr;
  uint32_t m_LineCount = 0;
};
