#pragma once
// The renderer's list of shaders: the fixed shaders in identity order, then
// the shaders made on demand. It creates and releases every shader's device
// objects when the device is restored or released.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/device/ShaderInterface.h"
#include "render/device/ShaderKey.h"

class CRasterizerInterface;
class CRenderableSource;

class CShaderManager {
 public:
  CShaderManager() = default;
  CShaderManager(const CShaderManager&) = delete;
  CShaderManager& operator=(const CShaderManager&) = delete;
  ~CShaderManager();

  // Makes the renderer current (the global every shader reaches the device
  // through), makes the fixed shaders on first use and creates every
  // shader's device objects.
  void CreateShaders(CRasterizerInterface* renderer);
  void ReleaseShaders();
  // A fixed shader by its position, else the first later shader whose
  // identity matches; null when none.
  CShaderInterface* GetShader(int32_t id) const;
  size_t GetShaderCount() const { return m_Shaders.size(); }

  // The shader for a list of sources (null when none can be had: the
  // sources are then not drawn).
  CShaderInterface* ChooseShader(const std::vector<CRenderableSource*>& sources);
  void BuildShaderKey(ShaderKey& key, const std::vector<CRenderableSource*>& sources) const;
  // The dynamic shader of the key, made and created on first use; tells
  // every skinned source the shader's palette size.
  CShaderInterface* GetDynamicShader(const ShaderKey& key, const std::vector<CRenderableSource*>& sources);

  uint32_t GetCreateCount() const { return m_CreateCount; }
  uint32_t GetReleaseCount() const { return m_ReleaseCount; }

 private:
  void CreateFixedShaders();

  std::vector<std::unique_ptr<CShaderInterface>> m_Shaders;
  uint32_t m_CreateCount = 0;
  uint32_t m_ReleaseCount = 0;
};
