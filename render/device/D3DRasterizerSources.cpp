// The renderer's operations on renderable sources: choosing a list's shader
// and queueing it for buffers, and rewriting buffered parts.

#include "render/device/BufferManager.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderManager.h"

void CD3DRasterizer::PrepareSources(const std::vector<CRenderableSource*>& sources) {
  if (sources.empty() || sources.front()->m_VertexBufferEntry != kSourceNotBuffered) return;
  uint32_t triangles = 0;
  for (const CRenderableSource* source : sources) triangles += source->m_TriangleCount;
  CShaderInterface* shader = triangles != 0 ? m_ShaderManager->ChooseShader(sources) : nullptr;
  for (CRenderableSource* source : sources) {
    source->m_Shader = shader;
    source->m_VertexBufferEntry = kSourceWaitingForBuffer;
  }
  if (shader != nullptr) m_BufferManager->QueueSources(sources);
}

void CD3DRasterizer::UpdateSourceBuffer(CRenderableSource* source, uint32_t firstPart, uint32_t lastPart) {
  if (source != nullptr && source->m_VertexBufferEntry >= 0)
    m_BufferManager->UpdateParts(source, firstPart, lastPart);
}

void CD3DRasterizer::UpdateSourceVertices(CRenderableSource* source, uint32_t part, uint32_t first,
                                          uint32_t count) {
  if (source != nullptr && source->m_VertexBufferEntry >= 0)
    m_BufferManager->UpdateVertices(source, part, first, count);
}
