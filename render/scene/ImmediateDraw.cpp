/*
 * Gives the drawing calls empty bodies; the camera lookup returns null and leaves the viewport box
 * untouched.
 */
#include "render/scene/ImmediateDraw.h"

void DrawTexturedQuad(CRenderContext*, const C3DVector*, uint32_t) {}

void DrawQuadUV(CRenderContext*, const C3DVector*, const uint32_t*) {}

void DrawScreenPrimitive(CRenderContext*, const C3DVector*, uint32_t) {}

const CCamera* GetRenderContextCamera(CRenderContext*, CBox*) {
  return nullptr;
}
