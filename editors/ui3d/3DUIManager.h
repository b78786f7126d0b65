#pragma once
// A 3D screen: the meshes of the screen in their carriers, one control per
// typed joint, the screen's own camera, lights and fog. The manager is the
// screen's environment and its top container; it ticks the controls and the
// meshes, routes input to the controls and draws the screen.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Camera.h"
#include "core/ui3d/BaseUIContainer.h"
#include "render/scene/EnvironmentContext.h"

class CFogState;
class CLightList;
class CRenderContext;
class CUIMeshCarrier;
class CWindController;
struct UIInputEvent;

// A screen has a weather controller of its own, but the controller lives
// above this library: the program hands over how one is made, advanced and
// deleted. Without them a screen has no weather.
struct UIWeatherHooks {
  CWindController* (*create)() = nullptr;
  void (*tick)(CWindController* weather, float dt) = nullptr;
  void (*destroy)(CWindController* weather) = nullptr;
};
void SetUIWeatherHooks(const UIWeatherHooks& hooks);
const UIWeatherHooks& GetUIWeatherHooks();

class C3DUIManager : public CEnvironmentContext, public CBaseUIContainer {
 public:
  C3DUIManager();
  ~C3DUIManager() override;

  void Tick(float dt);
  void SetInputDisabled(bool disabled) { m_InputEnabled = !disabled; }
  void HandleInput(UIInputEvent* event);
  // Loads one screen mesh; with reset a new screen (everything before is
  // cleared), else a secondary mesh placed on the attach point it names.
  // Answers the index of the mesh's carrier.
  int32_t LoadMesh(const char* path, bool reset);
  void Render(CRenderContext* context);

  // x0, y0, z0, x1, y1, z1; null for the whole render target.
  void SetViewport(const float* viewport);
  // Whether the ray through the pixel hits any mesh of the screen.
  bool PickMeshes(int32_t x, int32_t y);
  // The camera of the child at the index when it is a camera control, else
  // the screen's own camera.
  void SetActiveCamera(int32_t childIndex);
  void AttachCarrier(CUIMeshCarrier* carrier, bool rebind);
  // Reads a sound file into the buttons; null: the one of the main mesh.
  void LoadSounds(const char* path);
  void Clear();

  void AddMeshCarrier(CUIMeshCarrier* carrier) override;
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;
  CCamera* GetCamera() const override { return m_CurrentCamera; }
  const float* GetViewport() const override { return m_Viewport; }
  C3DUIManager* GetManager() const override { return const_cast<C3DUIManager*>(this); }

  void SetClearDepth(bool clear) { m_ClearDepth = clear; }
  const std::vector<std::unique_ptr<CUIMeshCarrier>>& GetCarriers() const { return m_Carriers; }
  CCamera* GetScreenCamera() const { return m_ScreenCamera.get(); }
  int32_t GetActiveCameraChild() const { return m_ActiveCameraChild; }
  CWindController* GetWeather() const { return m_Weather.get(); }

 private:
  struct WeatherDeleter {
    void operator()(CWindController* weather) const;
  };
  bool m_ClearDepth = true;
  bool m_InputEnabled = true;
  std::vector<std::unique_ptr<CUIMeshCarrier>> m_Carriers;
  CCamera* m_CurrentCamera = nullptr;
  std::unique_ptr<CCamera> m_ScreenCamera;
  int32_t m_ActiveCameraChild = -1;
  float m_ViewportBox[6] = {0, 0, 0, 640, 480, 1};
  const float* m_Viewport = nullptr;
  std::unique_ptr<CLightList> m_Lights;
  std::unique_ptr<CFogState> m_Fog;
  std::unique_ptr<CWindController, WeatherDeleter> m_Weather;
};
