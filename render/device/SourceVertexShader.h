#pragma once
// The fixed-function shaders of lit source geometry: plain (position,
// normal, one pair), with vertex colours, and with a lightmap pair. Each
// draws from its hardware buffer kind with hardware transform and lighting,
// else from the software twin.

#include <cstdint>

#include "render/device/ShaderInterface.h"

class CSourceVertexShader : public CShaderInterface {
 public:
  static constexpr int32_t kId = 3;

  int32_t GetId() override { return kId; }
  uint32_t GetVertexShader() override { return 0x112; }
  int32_t GetBufferKind() override { return m_Hardware != 0 ? 2 : 3; }
  void OnBind() override;
  void SetInstance(CRenderableInstance* instance) override;
  void SetPart(CRenderableInstance* instance, int32_t part, CMaterial* material) override;
  bool Create() override;

  uint32_t m_SavedAmbient = 0;
  uint32_t m_EnabledLights = 0;
  uint8_t m_LightsOn = 0;

 protected:
  // World transform, material colour and range fog of the instance.
  static void SetTransformColourAndFog(CRenderableInstance* instance);
};

class CSourceVertexShaderVC : public CSourceVertexShader {
 public:
  static constexpr int32_t kId = 4;

  int32_t GetId() override { return kId; }
  uint32_t GetVertexShader() override { return 0x152; }
  int32_t GetBufferKind() override { return m_Hardware != 0 ? 4 : 5; }
  void OnBind() override;
  void SetInstance(CRenderableInstance* instance) override;
  void SetPart(CRenderableInstance* instance, int32_t part, CMaterial* material) override;
};

class CSourceVertexShaderLightmaps : public CSourceVertexShader {
 public:
  static constexpr int32_t kId = 5;

  int32_t GetId() override { return kId; }
  uint32_t GetVertexShader() override { return 0x212; }
  int32_t GetBufferKind() override { return m_Hardware != 0 ? 6 : 7; }
  void OnBind() override;
  void SetInstance(CRenderableInstance* instance) override;
  void SetPart(CRenderableInstance* instance, int32_t part, CMaterial* material) override;
  // Also needs two blending stages that can select their second argument.
  bool Create() override;
};
