/*
 * Forwards the parameter code's requests to functions installed by higher layers, and falls back
 * to a neutral answer while a function is not set. Each call looks at the shared hook table anew,
 * so a hook installed later takes effect from the next call.
 */
#include "core/params/ParamHooks.h"

// The table is built on first use, so it can be filled even during static initialisation of other
// code.
ParamHooks& GetParamHooks() {
  static ParamHooks hooks;
  return hooks;
}

// The fallback accepts null for outputs the caller does not want; an installed hook receives the
// pointers unchanged.
void ReadParamMouse(int32_t* x, int32_t* y, bool* leftButtonDown) {
  if (GetParamHooks().readMouse != nullptr) {
    GetParamHooks().readMouse(x, y, leftButtonDown);
    return;
  }
  if (x != nullptr) *x = 0;
  if (y != nullptr) *y = 0;
  if (leftButtonDown != nullptr) *leftButtonDown = false;
}

// With a null key or no hook, out keeps its old contents.
bool LookupParamString(const char* key, std::string& out) {
  return key != nullptr && GetParamHooks().lookupString != nullptr && GetParamHooks().lookupString(key, out);
}

void ParamDrawLine3D(CRenderContext* context, const C3DVector& from, const C3DVector& to, uint32_t colour) {
  if (GetParamHooks().drawLine3D != nullptr) GetParamHooks().drawLine3D(context, from, to, colour);
}

void ParamDrawTexturedQuad(CRenderContext* context, const C3DVector corners[4], uint32_t colour) {
  if (GetParamHooks().drawTexturedQuad != nullptr) GetParamHooks().drawTexturedQuad(context, corners, colour);
}

void ParamDrawQuadUV(CRenderContext* context, const C3DVector corners[4], const uint32_t colours[4]) {
  if (GetParamHooks().drawQuadUV != nullptr) GetParamHooks().drawQuadUV(context, corners, colours);
}

void ParamDrawScreenPrimitive(CRenderContext* context, const C3DVector corners[3], uint32_t colour) {
  if (GetParamHooks().drawScreenPrimitive != nullptr)
    GetParamHooks().drawScreenPrimitive(context, corners, colour);
}

// Without a hook the viewport is left unwritten, so test the result before using it.
const CCamera* GetParamDrawCamera(CRenderContext* context, CBox* viewport) {
  return GetParamHooks().getCamera != nullptr ? GetParamHooks().getCamera(context, viewport) : nullptr;
}
