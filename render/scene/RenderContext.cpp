#include "render/scene/RenderContext.h"

#include <cstdio>

#include "render/device/D3DRasterizer.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ScenePassesStandIn.h"

namespace {

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

}  // namespace

void CRenderContext::Init(CD3DRasterizer* rasterizer, int) {
  m_Rasterizer = rasterizer;
}

void CRenderContext::Shutdown(int) {
  m_Rasterizer = nullptr;
}

bool CRenderContext::BeginScene(void*, CD3DRasterizer*, bool) {
  m_FrameCounters[0] = 0;
  m_FrameCounters[1] = 0;
  // The target set-up: the viewport becomes the whole target again.
  if (m_Rasterizer != nullptr && m_Rasterizer->GetSurfaceLock()->m_Width > 0) {
    const CSurfaceLock* surface = m_Rasterizer->GetSurfaceLock();
    const float whole[6] = {
        0.0f, 0.0f, 0.0f, static_cast<float>(surface->m_Width), static_cast<float>(surface->m_Height), 1.0f};
    for (int i = 0; i < 6; ++i) m_Viewport[i] = whole[i];
  }
  Record(m_FailBeginScene ? "BeginScene failed" : "BeginScene");
  return !m_FailBeginScene;
}

void CRenderContext::EndScene() {
  ++m_FrameCount;
  Record("EndScene");
}

void CRenderContext::Clear(bool depth, bool colour, uint32_t value) {
  std::string line = "Clear";
  if (depth) line += " depth";
  if (colour) line += " colour";
  Record(line + " " + Hex(value));
}

void CRenderContext::SetEnvironment(CEnvironmentContext* environment) {
  m_Environment = environment;
  Record(environment != nullptr ? "SetEnvironment" : "SetEnvironment none");
}

void CRenderContext::SetFog(CFogState* fog) {
  m_Fog = fog;
  Record("SetFog");
}

void CRenderContext::SetCamera(const CCamera& view, const float viewport[6]) {
  if (&view != &m_CurrentView) m_CurrentView = view;
  m_HasView = true;
  for (int i = 0; i < 6; ++i) m_Viewport[i] = viewport[i];
  char text[96];
  std::snprintf(text, sizeof(text), "SetCamera depth %.3f-%.3f far %.1f", viewport[2], viewport[5],
                view.m_Far);
  Record(text);
}

void CRenderContext::SetCurrentView(const CCamera& view) {
  m_CurrentView = view;
  m_HasView = true;
}

void CRenderContext::DrawMesh(CMeshInstance* instance) {
  ++m_MeshesDrawn;
  const CShadedMesh* mesh = GetInstanceMesh(instance);
  Record(std::string("DrawMesh ") + (mesh != nullptr ? mesh->GetName() : ""));
}

void CRenderContext::UpdateInstanceLighting(const void*, int mode) {
  Record("UpdateInstanceLighting " + std::to_string(mode));
}
