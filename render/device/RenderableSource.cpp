#include "render/device/RenderableSource.h"

#include "render/device/RasterizerInterface.h"

CRenderableSource::~CRenderableSource() {
  if (m_VertexBufferEntry == kSourceNotBuffered) return;
  if (CRasterizerInterface* renderer = GetRasterizer()) renderer->ReleaseSource(this);
}
