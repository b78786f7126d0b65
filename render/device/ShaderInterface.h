#pragma once
// A family of geometry and how it is drawn: the vertex format or vertex
// shader, the buffer kind of its vertices, the states set when it becomes
// current, and what is set per drawn instance and part.

#include <cstdint>

class CRenderableInstance;
class CTexture;

class CShaderInterface {
 public:
  virtual ~CShaderInterface() = default;
  virtual int32_t GetId() const { return -1; }
  virtual uint32_t GetVertexShader() const = 0;
  virtual uint32_t GetPixelShader() const { return 0; }
  virtual int32_t GetBufferKind() const { return -1; }
  virtual void OnBind() {}
  virtual void SetInstance(CRenderableInstance* /*instance*/) {}
  virtual void SetPart(CRenderableInstance* /*instance*/, uint32_t /*part*/, CTexture* /*material*/) {}
  virtual bool Create() = 0;
  virtual void Release() {}

  uint8_t m_Usable = 0;
  uint8_t m_Hardware = 0;
};
