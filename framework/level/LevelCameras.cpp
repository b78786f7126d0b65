// The level's cameras (the list, the current one, cycling through the
// enabled ones) and its fog (the preset for the detail setting and the sky's
// own fog).

#include <memory>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/settings/Settings.h"
#include "core/text/KeyValueParser.h"
#include "framework/camera/ObserverCam.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/device/FogSettings.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/scene/RenderContext.h"

namespace {

// Stands in whenever the level's index names no camera of its list, so every
// caller always gets a camera.
CObserverCam& DefaultCamera() {
  static std::unique_ptr<CObserverCam> camera = std::make_unique<CObserverCam>();
  return *camera;
}

float FirstDetailValue() {
  const CSettingsData* data = GetSettingsData();
  return data != nullptr ? data->m_TerrainDetail : 1.0f;
}

}  // namespace

uint32_t CGameLevel::AddCamera(std::unique_ptr<CGenericCam> camera) {
  if (camera == nullptr) return static_cast<uint32_t>(m_Cameras.size());
  m_Cameras.push_back(std::move(camera));
  return static_cast<uint32_t>(m_Cameras.size() - 1);
}

CGenericCam* CGameLevel::GetCurrentCameraObject() const {
  if (m_CurrentCameraIndex < m_Cameras.size()) return m_Cameras[m_CurrentCameraIndex].get();
  return &DefaultCamera();
}

CCamera* CGameLevel::GetCurrentCamera() const {
  return &GetCurrentCameraObject()->m_View;
}

void CGameLevel::SetCameraIndex(uint32_t index) {
  m_CurrentCameraIndex = index;
  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  if (context != nullptr) context->m_Camera = *GetCurrentCamera();
}

void CGameLevel::SetCurrentCamera(CGenericCam* camera) {
  for (size_t i = 0; i < m_Cameras.size(); ++i) {
    if (m_Cameras[i].get() == camera) {
      SetCameraIndex(static_cast<uint32_t>(i));
      return;
    }
  }
}

// Walks the circle of cameras one way from the current one and stops at the
// first enabled camera, or back at the start after one full circle. With no
// camera current the walk starts just outside the circle, so each camera is
// visited once; when none is enabled the index stays where it was.
void CGameLevel::NextCamera() {
  const uint32_t count = static_cast<uint32_t>(m_Cameras.size());
  if (count == 0) return;
  const bool hasCurrent = m_CurrentCameraIndex < count;
  uint32_t index = hasCurrent ? m_CurrentCameraIndex : count - 1;
  const uint32_t steps = hasCurrent ? count - 1 : count;
  for (uint32_t step = 0; step < steps; ++step) {
    index = (index + 1) % count;
    if (m_Cameras[index]->m_Enabled) {
      m_CurrentCameraIndex = index;
      return;
    }
  }
}

void CGameLevel::PrevCamera() {
  const uint32_t count = static_cast<uint32_t>(m_Cameras.size());
  if (count == 0) return;
  const bool hasCurrent = m_CurrentCameraIndex < count;
  uint32_t index = hasCurrent ? m_CurrentCameraIndex : 0;
  const uint32_t steps = hasCurrent ? count - 1 : count;
  for (uint32_t step = 0; step < steps; ++step) {
    index = (index + count - 1) % count;
    if (m_Cameras[index]->m_Enabled) {
      m_CurrentCameraIndex = index;
      return;
    }
  }
}

void CGameLevel::DeleteCameras() {
  // First to last, as they were added.
  for (std::unique_ptr<CGenericCam>& camera : m_Cameras) camera.reset();
  m_Cameras.clear();
  m_CurrentCameraIndex = UINT32_MAX;
}

void CGameLevel::LoadFog() {
  const char* text = m_LevelText.c_str();
  const float detail = FirstDetailValue();
  std::string block;
  bool found = false;
  if (detail == 0.0f) found = GetKeyValueBracketList(text, "lowfog", block, 0);
  if (!found && detail <= 0.5f) {
    block.clear();
    found = GetKeyValueBracketList(text, "medfog", block, 0);
  }
  if (!found) {
    block.clear();
    found = GetKeyValueBracketList(text, "fog", block, 0);
  }
  if (found) {
    CFogSettings settings;
    settings.Read(block.c_str());
    // Fog heights are given in the level's own coordinates; the level was
    // moved by its world offset since.
    settings.m_FogStartElevation -= m_WorldOffset.z;
    settings.m_FogEndElevation -= m_WorldOffset.z;
    if (m_pFog != nullptr) m_pFog->Apply(settings);
  } else if (m_pFog != nullptr) {
    // No fog block: the fog is off.
    m_pFog->m_Enabled = 0;
  }

  block.clear();
  if (GetKeyValueBracketList(text, "skyfog", block, 0)) {
    CFogSettings settings;
    settings.Read(block.c_str());
    SetSkyFog(settings);
  }
}

void CGameLevel::SetSkyFog(const CFogSettings& settings) {
  if (m_SkyFog == nullptr) m_SkyFog = std::make_unique<CFogState>();
  m_SkyFog->Apply(settings);
}

void CGameLevel::DeleteSkyFog() {
  m_SkyFog.reset();
}
