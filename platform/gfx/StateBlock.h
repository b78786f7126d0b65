#pragma once
// The device's fixed-function state as plain values, with Direct3D 8's
// documented defaults. Both back ends keep one of these as the truth for
// the Get* calls; the OpenGL back end derives its programs and GL state from
// it when it draws.

#include <array>
#include <cstdint>
#include <map>

#include "platform/gfx/Types.h"

namespace plat::gfx {

class StateBlock {
 public:
  // Every value as after device creation. depthEnabled: the device has an
  // automatic depth surface (ZEnable starts true then).
  void SetDefaults(bool depthEnabled);

  // Render states: ids at or above kRenderStateCount answer false.
  bool SetRenderState(RenderState state, uint32_t value);
  bool GetRenderState(RenderState state, uint32_t* value) const;
  uint32_t RenderStateValue(RenderState state) const {
    const uint32_t id = static_cast<uint32_t>(state);
    return id < kRenderStateCount ? m_RenderStates[id] : 0;
  }
  float RenderStateFloat(RenderState state) const;

  // Texture-stage states: stage below kMaxTextureStages, id below
  // kTextureStageStateCount.
  bool SetStageState(uint32_t stage, TextureStageState type, uint32_t value);
  bool GetStageState(uint32_t stage, TextureStageState type, uint32_t* value) const;
  uint32_t StageValue(uint32_t stage, TextureStageState type) const {
    const uint32_t id = static_cast<uint32_t>(type);
    return stage < kMaxTextureStages && id < kTextureStageStateCount ? m_StageStates[stage][id] : 0;
  }
  float StageFloat(uint32_t stage, TextureStageState type) const;

  // Transforms: World, View, Projection, Texture0..7.
  bool SetTransform(TransformState state, const Matrix& matrix);
  bool GetTransform(TransformState state, Matrix* matrix) const;
  const Matrix& TransformValue(TransformState state) const;

  void SetMaterial(const Material& material) { m_Material = material; }
  const Material& GetMaterial() const { return m_Material; }

  // Lights: index below kMaxLights. GetLight of a light never set answers
  // false; enabling a light never set gives it the default light (white
  // directional along +z).
  bool SetLight(uint32_t index, const Light& light);
  bool GetLight(uint32_t index, Light* light) const;
  bool EnableLight(uint32_t index, bool enable);
  bool IsLightEnabled(uint32_t index) const { return index < kMaxLights && m_LightEnabled[index]; }
  bool IsLightSet(uint32_t index) const { return index < kMaxLights && m_LightSet[index]; }

  void SetViewport(const Viewport& viewport) { m_Viewport = viewport; }
  const Viewport& GetViewport() const { return m_Viewport; }

  // The scissor rectangle in the target's pixels (top-left origin, right
  // and bottom exclusive); none after creation, a reset or a change of
  // target.
  void SetScissor(const Rect* rect) {
    m_HasScissor = rect != nullptr;
    m_Scissor = rect != nullptr ? *rect : Rect{};
  }
  bool HasScissor() const { return m_HasScissor; }
  const Rect& GetScissor() const { return m_Scissor; }

  // Vertex-shader constants: register below kMaxVertexShaderConstants.
  bool SetConstants(uint32_t first, const float* data, uint32_t count);
  bool GetConstants(uint32_t first, float* data, uint32_t count) const;
  const float* Constants() const { return &m_Constants[0][0]; }

  // Palettes: any number; GetPalette of a number never set answers false.
  void SetPalette(uint32_t number, const PaletteEntry* entries);
  bool GetPalette(uint32_t number, PaletteEntry* entries) const;
  const std::array<PaletteEntry, kPaletteEntryCount>* FindPalette(uint32_t number) const;
  void SetCurrentPalette(uint32_t number) { m_CurrentPalette = number; }
  uint32_t GetCurrentPalette() const { return m_CurrentPalette; }

  void SetVertexShader(uint32_t value) { m_VertexShader = value; }
  uint32_t GetVertexShader() const { return m_VertexShader; }

 private:
  std::array<uint32_t, kRenderStateCount> m_RenderStates{};
  std::array<std::array<uint32_t, kTextureStageStateCount>, kMaxTextureStages> m_StageStates{};
  Matrix m_World = Matrix::Identity();
  Matrix m_View = Matrix::Identity();
  Matrix m_Projection = Matrix::Identity();
  std::array<Matrix, kMaxTextureStages> m_TextureTransforms{};
  Material m_Material{};
  std::array<Light, kMaxLights> m_Lights{};
  std::array<bool, kMaxLights> m_LightSet{};
  std::array<bool, kMaxLights> m_LightEnabled{};
  Viewport m_Viewport{};
  Rect m_Scissor{};
  bool m_HasScissor = false;
  float m_Constants[kMaxVertexShaderConstants][4]{};
  std::map<uint32_t, std::array<PaletteEntry, kPaletteEntryCount>> m_Palettes;
  uint32_t m_CurrentPalette = 0xFFFF;
  uint32_t m_VertexShader = 0;
};

// Float render and stage states travel as their bit patterns.
uint32_t FloatBits(float value);
float BitsToFloat(uint32_t bits);

}  // namespace plat::gfx
