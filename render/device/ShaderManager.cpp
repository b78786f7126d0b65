#include "render/device/ShaderManager.h"

#include "render/device/RasterizerInterface.h"
#include "render/device/SimpleLineShader.h"
#include "render/device/TLShader.h"

namespace {

// The fixed shaders take the identities below this; later ones search.
constexpr int32_t kFixedShaderCount = 6;

}  // namespace

CShaderManager::~CShaderManager() {
  ReleaseShaders();
}

void CShaderManager::CreateFixedShaders() {
  m_Shaders.push_back(std::make_unique<CTLShader>());
  m_Shaders.push_back(std::make_unique<CTL_LightMapShader>());
  m_Shaders.push_back(std::make_unique<CSimpleLineShader>());
}

void CShaderManager::CreateShaders(CRasterizerInterface* renderer) {
  SetRasterizer(renderer);
  if (m_Shaders.empty()) CreateFixedShaders();
  for (const auto& shader : m_Shaders) shader->Create();
  ++m_CreateCount;
}

void CShaderManager::ReleaseShaders() {
  for (const auto& shader : m_Shaders) shader->Release();
  ++m_ReleaseCount;
}

CShaderInterface* CShaderManager::GetShader(int32_t id) const {
  if (id < 0) return nullptr;
  if (id < kFixedShaderCount)
    return static_cast<size_t>(id) < m_Shaders.size() ? m_Shaders[static_cast<size_t>(id)].get() : nullptr;
  for (size_t i = kFixedShaderCount; i < m_Shaders.size(); ++i)
    if (m_Shaders[i]->GetId() == id) return m_Shaders[i].get();
  return nullptr;
}
