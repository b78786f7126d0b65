#pragma once
// Immediate drawing that the parameter editor's colour picker asks of the
// render context: a quad in one colour (DrawTexturedQuad), a quad with a
// colour per corner blended across it (DrawQuadUV), a filled triangle
// carried to the screen (DrawScreenPrimitive), and the context's current
// view (camera and viewport box) to place the picker on the screen.
//
// Stand-in until the render context has these operations: nothing is drawn
// and there is no view.

#include <cstdint>

class C3DVector;
class CBox;
class CCamera;
class CRenderContext;

void DrawTexturedQuad(CRenderContext* context, const C3DVector corners[4], uint32_t colour);
void DrawQuadUV(CRenderContext* context, const C3DVector corners[4], const uint32_t colours[4]);
void DrawScreenPrimitive(CRenderContext* context, const C3DVector corners[3], uint32_t colour);
// The context's current camera and viewport box; null when it has none.
const CCamera* GetRenderContextCamera(CRenderContext* context, CBox* viewport);
