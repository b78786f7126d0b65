/*
 * Gives each source its identity number, its sort key and its release from the renderer.
 */
#include "render/device/RenderableSource.h"

#include <cstdint>

#include "render/device/RasterizerInterface.h"

CRenderableSource::~CRenderableSource() {
  // A source still waiting for a buffer (-1) goes on to the release.
  if (m_VertexBufferEntry == kSourceNotBuffered) return;
  if (CRasterizerInterface* renderer = GetRasterizer()) renderer->ReleaseSource(this);
}

uint32_t CSourceId::Next() {
  // Sources are made on the main thread only.
  static uint32_t next = 1;
  return next++;
}

uint32_t CRenderableSource::GetSortKey() const {
  const uint32_t a = m_SourceId.Get();
  const uint32_t d = m_pData != nullptr ? a * 0x9E3779B1u : 0u;
  const auto h = static_cast<uint32_t>(m_VertexBufferEntry);
  const uint32_t keyA = (((a & 0x7FF800u) ^ (a >> 9)) >> 11) ^ (a & 0xFFFu);
  const uint32_t keyD = (((d & 0xFFFFFE00u) ^ (d << 9)) << 11) ^ (d & 0xFFF00000u);
  // Source 1 without data and unbuffered (-2) gets keyA 0x1, keyD 0 and keyH 0x1000, together
  // 0x1001.
  const uint32_t keyH =
      ((((h & 0xFFu) << 8) ^ (h & 0xFF00u)) << 4) ^ ((((h >> 8) & 0xFF0000u) ^ (h & 0xFF0000u)) >> 4);
  return keyA | keyD | keyH;
}
