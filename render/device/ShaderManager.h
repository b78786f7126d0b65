#pragma once
// The shader families of the renderer. Until shaders are built the manager
// holds none: restoring makes the renderer the current one (the global every
// shader reaches the device through) and releasing has nothing to release;
// both are counted.

#include <cstdint>

class CRasterizerInterface;

class CShaderManager {
 public:
  CShaderManager() = default;
  CShaderManager(const CShaderManager&) = delete;
  CShaderManager& operator=(const CShaderManager&) = delete;
  ~CShaderManager() { ReleaseShaders(); }

  // Makes the renderer current and creates the shaders on its device.
  void CreateShaders(CRasterizerInterface* renderer);
  void ReleaseShaders() { ++m_ReleaseCount; }

  uint32_t GetCreateCount() const { return m_CreateCount; }
  uint32_t GetReleaseCount() const { return m_ReleaseCount; }

 private:
  uint32_t m_CreateCount = 0;
  uint32_t m_ReleaseCount = 0;
};
