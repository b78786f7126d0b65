// The particle primitives: thin forms of the billboards, whose particle
// frame textures (class 0x300) put them among the deferred transparent
// batches drawn back to front.

#include "render/scene/RenderContext.h"

void CRenderContext::DrawParticleBatch(const C3DVector& position, float size, CTexture* texture,
                                       uint32_t colour) {
  DrawPointSprite(position, size, texture, colour);
}

void CRenderContext::DrawParticleQuads(const C3DVector& position, const C3DVector& axisA, const C3DVector& axisB,
                                       CTexture* texture, uint32_t colour) {
  DrawBillboard(position, axisA, axisB, texture, colour);
}

void CRenderContext::DrawParticleQuadsSorted(const C3DVector& position, const float axisA[2],
                                             const float axisB[2], CTexture* texture, uint32_t colour) {
  DrawPointSpriteAxes(position, axisA, axisB, texture, colour);
}

void CRenderContext::DrawParticleStrip(const C3DVector& from, const C3DVector& to, float width, CTexture* texture,
                                       uint32_t fromColour, uint32_t toColour, const float rect[4]) {
  const size_t batches = m_Batches.size();
  DrawBeamSegment(from, to, width, texture, toColour, toColour, rect[0], rect[1], rect[2], rect[3]);
  // Corners 1 and 3 of the beam's quad lie at its `from` end.
  if (m_Batches.size() > batches && m_Batches.back().kind == kBatchQuad) {
    const uint32_t first = m_Batches.back().vertices[0];
    const uint32_t tail = FilterColour(fromColour);
    m_DeferredVertices[first + 1].diffuse = tail;
    m_DeferredVertices[first + 3].diffuse = tail;
  }
}
