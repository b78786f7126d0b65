#pragma once
// Untransformed coloured lines (the renderer's 3D line batch): lit by the
// fixed-function pipeline with the vertex colours as ambient and diffuse
// material and no lights, so only the ambient term shows them.

#include "render/device/ShaderInterface.h"

class CSimpleLineShader : public CShaderInterface {
 public:
  static constexpr int32_t kId = 2;

  int32_t GetId() override { return kId; }
  uint32_t GetVertexShader() override { return kFvfLineVertex; }
  int32_t GetBufferKind() override { return kBufferKindLine; }
  void OnBind() override;
  // Usable and hardware exactly with hardware transform and lighting.
  bool Create() override;
};
