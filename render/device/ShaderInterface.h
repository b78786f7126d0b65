#pragma once
// A shader is the object that knows how one family of geometry is drawn:
// what goes to SetVertexShader (a fixed vertex format or a vertex-shader
// handle), which buffer kind holds its vertices, which states are set when it
// becomes current, and what is set per drawn instance and per drawn part.
// The renderer binds shaders and calls the hooks in that order: OnBind when a
// different shader becomes current, SetInstance per drawn instance, SetPart
// per drawn part whenever the part changes.
//
// Shaders reach the device through the current renderer (GetD3DRasterizer),
// which the shader manager sets before it creates them.

#include <cstdint>

class CRenderableInstance;
class CMaterial;

// The vertex formats of the fixed shaders.
inline constexpr uint32_t kFvfScreenVertex = 0x2C4;  // xyz rhw, diffuse, specular, two uv pairs
inline constexpr uint32_t kFvfLineVertex = 0xC2;     // xyz, diffuse, specular
// The buffer kinds of the screen-space and line shaders.
inline constexpr int32_t kBufferKindScreen = 0;
inline constexpr int32_t kBufferKindLine = 1;

class CShaderInterface {
 public:
  CShaderInterface() = default;
  CShaderInterface(const CShaderInterface&) = delete;
  CShaderInterface& operator=(const CShaderInterface&) = delete;

  virtual ~CShaderInterface() = default;
  // The shader's identity in the manager's list; -1 for none.
  virtual int32_t GetId() { return -1; }
  virtual uint32_t GetVertexShader() = 0;
  virtual uint32_t GetPixelShader() { return 0; }
  // Index of the buffer kind that holds the vertices; -1 for none.
  virtual int32_t GetBufferKind() { return -1; }
  // States set when the shader becomes current.
  virtual void OnBind() {}
  virtual void SetInstance(CRenderableInstance* /*instance*/) {}
  virtual void SetPart(CRenderableInstance* /*instance*/, int32_t /*part*/, CMaterial* /*material*/) {}
  // Makes the device objects and sets the usable and hardware flags.
  virtual bool Create() = 0;
  virtual void Release() {}

  bool IsUsable() const { return m_Usable != 0; }
  bool IsHardware() const { return m_Hardware != 0; }

  uint8_t m_Usable = 0;
  // Drawn with hardware vertex processing; 0 selects the software buffer kinds
  // and, on a mixed-processing device, software processing while bound.
  uint8_t m_Hardware = 0;
};
