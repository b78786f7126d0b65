#pragma once
// Screen-space triangles (already transformed and lit vertices) textured on
// stage 0, and the lightmapped variant that modulates a second texture with
// the second coordinate pair on stage 1.

#include "render/device/ShaderInterface.h"

class CTLShader : public CShaderInterface {
 public:
  static constexpr int32_t kId = 0;

  int32_t GetId() override { return kId; }
  uint32_t GetVertexShader() override { return kFvfScreenVertex; }
  int32_t GetBufferKind() override { return kBufferKindScreen; }
  void OnBind() override;
  bool Create() override;
};

class CTL_LightMapShader : public CTLShader {
 public:
  static constexpr int32_t kId = 1;

  int32_t GetId() override { return kId; }
  void OnBind() override;
  // Usable only where two stages can blend and select their second argument.
  bool Create() override;
};
