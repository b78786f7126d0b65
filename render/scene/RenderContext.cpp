#include "render/scene/RenderContext.h"

void CRenderContext::Init(CD3DRasterizer* rasterizer, int) {
  m_Rasterizer = rasterizer;
}

void CRenderContext::Shutdown(int) {
  m_Rasterizer = nullptr;
}

bool CRenderContext::BeginScene(void*, CD3DRasterizer*, bool) {
  m_FrameCounters[0] = 0;
  m_FrameCounters[1] = 0;
  return true;
}

void CRenderContext::EndScene() {
  ++m_FrameCount;
}

void CRenderContext::Clear(bool, bool, uint32_t) {}
