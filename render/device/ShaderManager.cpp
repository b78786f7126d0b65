#include "render/device/ShaderManager.h"

#include "render/device/RasterizerInterface.h"

void CShaderManager::CreateShaders(CRasterizerInterface* renderer) {
  SetRasterizer(renderer);
  ++m_CreateCount;
}
