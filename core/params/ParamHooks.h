#pragma once
// What the parameter code needs of the layers above core. The in-game editor,
// the scene drawing of the panels, the mouse, the string table and the types
// whose editing works in the world all live higher up; they hand their parts
// over at start-up. Until they have, the editor cannot open, panels draw
// nothing, the mouse rests at (0, 0) with the button up, and every string
// key is not found.

#include <cstdint>
#include <string>

class C3DVector;
class CBox;
class CCamera;
class CParamDef;
class CParamManager;
class CRenderContext;

// The in-game parameter editor as the manager holds it.
class CParamEditorInterface {
 public:
  virtual ~CParamEditorInterface() = default;
  // Viewport: x, y, width, height, minimum z, maximum z; null for the whole
  // screen. False when the editor cannot open.
  virtual bool Open(const int32_t* viewport) = 0;
  virtual void EditEntry(CParamDef* type, void* value, const char* fileName) = 0;
  virtual bool IsOpen() const = 0;
  // The definition being edited, null when nothing is selected.
  virtual CParamDef* GetSelection() const = 0;
  virtual void Close() = 0;
  virtual void RenderInWorld(CRenderContext* context) = 0;
};

struct ParamHooks {
  // A new, closed editor; null when no editor is registered.
  CParamEditorInterface* (*createEditor)() = nullptr;
  // Registers further types with a manager; run by RegisterBasicTypes after
  // the core's own types and before the vector types are made.
  void (*registerTypes)(CParamManager& manager) = nullptr;

  // Scene drawing of the edit panels.
  void (*drawLine3D)(CRenderContext* context, const C3DVector& from, const C3DVector& to,
                     uint32_t colour) = nullptr;
  void (*drawTexturedQuad)(CRenderContext* context, const C3DVector corners[4], uint32_t colour) = nullptr;
  void (*drawQuadUV)(CRenderContext* context, const C3DVector corners[4],
                     const uint32_t colours[4]) = nullptr;
  void (*drawScreenPrimitive)(CRenderContext* context, const C3DVector corners[3], uint32_t colour) = nullptr;
  // The context's camera and viewport box; null when it has none.
  const CCamera* (*getCamera)(CRenderContext* context, CBox* viewport) = nullptr;

  // The pointer's screen position and the left button.
  void (*readMouse)(int32_t* x, int32_t* y, bool* leftButtonDown) = nullptr;
  // The text of a key in the game's string table; false when not found.
  bool (*lookupString)(const char* key, std::string& out) = nullptr;
  // Set while the edit navigator is open: string-table values are then read
  // and shown as their keys.
  bool showStringKeys = false;
};

// The process's hooks; the layers above fill in their parts.
ParamHooks& GetParamHooks();

// The hooks' answers, with the defaults above where a part is missing.
void ReadParamMouse(int32_t* x, int32_t* y, bool* leftButtonDown);
bool LookupParamString(const char* key, std::string& out);

// Panel drawing through the hooks; nothing without the scene's part.
void ParamDrawLine3D(CRenderContext* context, const C3DVector& from, const C3DVector& to, uint32_t colour);
void ParamDrawTexturedQuad(CRenderContext* context, const C3DVector corners[4], uint32_t colour);
void ParamDrawQuadUV(CRenderContext* context, const C3DVector corners[4], const uint32_t colours[4]);
void ParamDrawScreenPrimitive(CRenderContext* context, const C3DVector corners[3], uint32_t colour);
const CCamera* GetParamDrawCamera(CRenderContext* context, CBox* viewport);
