// Stand-ins for the level's cameras, fog, render passes and glow emitters,
// whose real definitions live in LevelCameras.cpp, LevelRender.cpp and
// GlowEmitters.cpp. This file goes when those land: until then a level has
// no camera, keeps its default fog and draws nothing.

#include "framework/level/GameLevel.h"

void CGameLevel::Render(CRenderContext*, void*, uint32_t) {}

void CGameLevel::RenderSky(CRenderContext*, const float*) {}

void CGameLevel::LoadFog() {}

void CGameLevel::AddCamera(CGenericCam* camera) {
  if (camera == nullptr) return;
  m_Cameras.push_back(camera);
  if (m_CurrentCameraIndex == UINT32_MAX) m_CurrentCameraIndex = 0;
}

CCamera* CGameLevel::GetCurrentCamera() const {
  return nullptr;
}

void CGameLevel::DeleteCameras() {
  // No camera kind exists to be deleted before cameras land.
  m_Cameras.clear();
  m_CurrentCameraIndex = UINT32_MAX;
}

void CGameLevel::MoveCamerasTo(const C3DVector&) {}

void CGameLevel::ScanGlowMarkers(CMeshInstance*) {}

CGenericCam* CGameLevel::CreateObserverCamera(const COrientation&) {
  return nullptr;
}
