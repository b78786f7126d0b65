/*
 * Loads the meshes of a 3D screen, has controls built from their nodes, and ticks and draws both.
 * LoadMesh with reset clears the screen and makes its fog, lights and weather; later calls without
 * it add meshes that are placed on attach points of the controls already there. While loading and
 * drawing, the manager stands in as the render context's environment and puts the previous one
 * back at the end. m_CurrentCamera only borrows its camera, from the screen or from a camera
 * control, and nothing is drawn while it is null.
 */
#include "editors/ui3d/3DUIManager.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/UISoundFile.h"
#include "editors/ui3d/3DUIButton.h"
#include "editors/ui3d/UIAttachPoint.h"
#include "editors/ui3d/UICamera.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "framework/world/GameWorld.h"
#include "render/device/FogState.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr float kScreenAspect = 1.3333334f;

// A static inside the function is made on first use, so the hooks can be set from another file's
// static initialisation.
UIWeatherHooks& WeatherHooks() {
  static UIWeatherHooks hooks;
  return hooks;
}

}  // namespace

void SetUIWeatherHooks(const UIWeatherHooks& hooks) {
  WeatherHooks() = hooks;
}

const UIWeatherHooks& GetUIWeatherHooks() {
  return WeatherHooks();
}

// The destroy hook is looked up when the weather goes, not when it is made, so the hooks must stay
// set for as long as a screen holds weather.
void C3DUIManager::WeatherDeleter::operator()(CWindController* weather) const {
  if (weather != nullptr && WeatherHooks().destroy != nullptr) WeatherHooks().destroy(weather);
}

C3DUIManager::C3DUIManager() = default;

C3DUIManager::~C3DUIManager() {
  Clear();
}

void C3DUIManager::Clear() {
  // The controls go before the carriers, whose meshes they were built from. The current camera may
  // belong to a control, so its pointer is dropped right after them, and the plain fog, light and
  // wind pointers are nulled before their owners let go.
  DeleteChildren();
  m_CurrentCamera = nullptr;
  m_ActiveCameraChild = -1;
  m_ScreenCamera.reset();
  m_pFog = nullptr;
  m_pLights = nullptr;
  m_Fog.reset();
  m_Lights.reset();
  m_pWind = nullptr;
  m_Weather.reset();
  m_Carriers.clear();
}

void C3DUIManager::SetViewport(const float* viewport) {
  if (viewport == nullptr) {
    m_Viewport = nullptr;
    return;
  }
  // Six floats are copied, so the caller's array need not outlive the call. m_Viewport is either
  // null or points at this copy.
  std::copy(viewport, viewport + 6, m_ViewportBox);
  m_Viewport = m_ViewportBox;
}

int32_t C3DUIManager::LoadMesh(const char* path, bool reset) {
  if (reset) {
    Clear();
    m_Fog = std::make_unique<CFogState>();
    m_Lights = std::make_unique<CLightList>();
    m_pFog = m_Fog.get();
    m_pLights = m_Lights.get();
    // Weather is made only when it can also be deleted again.
    if (WeatherHooks().create != nullptr && WeatherHooks().destroy != nullptr) {
      m_Weather.reset(WeatherHooks().create());
      m_pWind = m_Weather.get();
    }
  }
  // Taken before the new carrier is appended, so it is that carrier's own index: 0 for the first
  // mesh, 1 for the next.
  const auto index = int32_t(m_Carriers.size());
  // The screen is the environment its meshes and effects load and pre-roll
  // in (its lights, fog and weather).
  CGameWorld* world = GetGameWorld();
  CRenderContext* context = world != nullptr ? world->GetRenderContext() : nullptr;
  CEnvironmentContext* previous = context != nullptr ? context->GetEnvironment() : nullptr;
  // From here to the end there must be no early return, or the context would keep this screen as
  // its environment.
  if (context != nullptr) context->SetEnvironment(this);
  auto carrier = std::make_unique<CUIMeshCarrier>();
  carrier->LoadMesh(path);
  CUIMeshCarrier* loaded = carrier.get();
  // A file that does not load leaves the carrier an instance without a
  // source: it builds, lights and picks nothing.
  CMeshInstance* mesh = loaded->GetMesh();
  if (mesh != nullptr && mesh->m_pSourceMesh == nullptr) mesh = nullptr;
  if (mesh != nullptr) mesh->SelectLodRecursive(true);
  m_Carriers.push_back(std::move(carrier));

  if (mesh != nullptr) BuildNodeTree(loaded, mesh);

  const CShadedMesh* source = mesh != nullptr ? mesh->m_pSourceMesh : nullptr;
  const int32_t cameraJoint = source != nullptr ? source->FindJointIndex(kJointCameraMarker) : -1;
  if (reset && cameraJoint >= 0) {
    const CXFormBlob& joint = source->m_Joints[size_t(cameraJoint)];
    // Words 1 to 3 of the camera joint: field of view, near and far plane.
    float values[3] = {0.0f, 0.0f, 0.0f};
    // The 16 bytes are the word skipped and the three copied. With a shorter payload all three
    // values stay zero.
    if (joint.GetPayload() != nullptr && joint.GetPayloadSize() >= 16)
      std::memcpy(values, joint.GetPayload() + 4, sizeof values);
    m_ScreenCamera = std::make_unique<CCamera>();
    m_ScreenCamera->SetAspect(kScreenAspect);
    m_ScreenCamera->SetFov(values[0]);
    m_ScreenCamera->m_Orientation = joint.GetOrientation();
    m_ScreenCamera->m_Near = values[1];
    m_ScreenCamera->m_Far = values[2];
    // A camera control named "Camera" that joined while the controls were
    // built stays the current camera: it replaces the screen's.
    if (m_ActiveCameraChild < 0) m_CurrentCamera = m_ScreenCamera.get();
  }
  if (mesh != nullptr && m_Lights != nullptr) {
    mesh->CreateLocalLights();
    mesh->CreateLights(m_Lights.get(), true);
  }
  // The first mesh is the screen itself and is not attached to anything. A later one is placed
  // only now, when the controls that may include its attach point have been built.
  if (m_Carriers.size() > 1) AttachCarrier(loaded, true);
  // Sounds are handed to controls that exist, so this has to follow the building of the node tree.
  LoadSounds(UISoundFileName(path).c_str());
  if (context != nullptr) context->SetEnvironment(previous);
  return index;
}

void C3DUIManager::AttachCarrier(CUIMeshCarrier* carrier, bool rebind) {
  if (carrier == nullptr) return;
  const char* location = carrier->GetAttachLocation();
  CMeshInstance* mesh = carrier->GetMesh();
  // Detaching first lets the same carrier be placed again elsewhere. If the location is missing or
  // is no attach point, the mesh stays detached.
  if (mesh != nullptr && mesh->m_pParent != nullptr) mesh->Detach();
  if (location != nullptr && mesh != nullptr) {
    if (auto* point = dynamic_cast<CUIAttachPoint*>(FindChildAnywhere(location))) {
      // Animations started on the attach point's mesh leave this one alone.
      mesh->m_bAnimationRoot = 1;
      point->Attach(carrier);
    }
  }
  if (rebind) RebindCarrier(carrier);
}

void C3DUIManager::AddMeshCarrier(CUIMeshCarrier* carrier) {
  for (const auto& held : m_Carriers)
    if (held.get() == carrier) return;
  // A carrier the manager did not load stays its owner's; only placing it
  // is the manager's.
  AttachCarrier(carrier, false);
}

C3DUIElement* C3DUIManager::AddChild(std::unique_ptr<C3DUIElement> child) {
  C3DUIElement* added = CBaseUIContainer::AddChild(std::move(child));
  // While a reset load builds the controls there is no screen camera yet, so a child of this name
  // that is no camera control changes nothing.
  if (added != nullptr && strcasecmp(added->GetName(), "Camera") == 0)
    SetActiveCamera(FindChildIndex("Camera"));
  return added;
}

void C3DUIManager::SetActiveCamera(int32_t childIndex) {
  if (auto* control = dynamic_cast<CUICamera*>(GetChild(childIndex))) {
    m_CurrentCamera = control->GetUICamera();
    m_ActiveCameraChild = childIndex;
    return;
  }
  // An index that is no camera control falls back on the screen's camera; without one, the current
  // camera stays as it is.
  if (m_ScreenCamera != nullptr) {
    m_CurrentCamera = m_ScreenCamera.get();
    m_ActiveCameraChild = -1;
  }
}

void C3DUIManager::LoadSounds(const char* path) {
  // Declared out here because path may point into its buffer until the file has been read.
  std::string name;
  if (path == nullptr) {
    if (m_Carriers.empty()) return;
    name = UISoundFileName(m_Carriers.front()->GetMeshPath().c_str());
    path = name.c_str();
  }
  std::vector<uint8_t> bytes;
  // A screen without a sound file is normal: the buttons just keep what they have.
  if (!ReadWholeFile(path, bytes)) return;
  ReadUISoundImage(bytes.data(), bytes.size(), this, [](C3DUIElement* control, const UIButtonSounds& sounds) {
    auto* button = dynamic_cast<C3DUIButton*>(control);
    if (button == nullptr) return;
    button->SetSelectSound(sounds.select, sounds.selectLoop);
    button->SetOverSound(sounds.over, sounds.overLoop);
    button->SetLeaveSound(sounds.leave);
    button->SetDeselectSound(sounds.deselect);
  });
}

void C3DUIManager::Tick(float dt) {
  if (m_Weather != nullptr && WeatherHooks().tick != nullptr) WeatherHooks().tick(m_Weather.get(), dt);
  // Controls go before the carriers, so what a control changes on a mesh is in place when that
  // mesh is ticked in the same frame.
  for (const auto& child : m_Children) child->Animate(dt);
  for (const auto& carrier : m_Carriers) carrier->Tick(dt);
}

void C3DUIManager::HandleInput(UIInputEvent* event) {
  if (!m_InputEnabled) return;
  for (const auto& child : m_Children) child->HandleInput(event);
}

bool C3DUIManager::PickMeshes(int32_t x, int32_t y) {
  RayInfo ray;
  if (!BuildPickRay(x, y, ray)) return false;
  for (const auto& carrier : m_Carriers) {
    CMeshInstance* mesh = carrier->GetMesh();
    // The first hit ends the search; the answer is whether something was hit, not which mesh is
    // nearest.
    if (mesh != nullptr && mesh->m_pSourceMesh != nullptr && mesh->RayPick(ray, true)) return true;
  }
  return false;
}

void C3DUIManager::Render(CRenderContext* context) {
  if (context == nullptr || m_CurrentCamera == nullptr) return;
  CEnvironmentContext* previous = context->GetEnvironment();
  context->SetEnvironment(this);
  // Width over height of the viewport: a box from 0, 0 to 640, 480 gives 1.333. A box without
  // height would divide by zero and takes the fixed aspect, as does the whole render target.
  const float aspect = m_Viewport != nullptr && m_Viewport[4] != m_Viewport[1]
                           ? (m_Viewport[3] - m_Viewport[0]) / (m_Viewport[4] - m_Viewport[1])
                           : kScreenAspect;
  m_CurrentCamera->SetAspect(aspect);
  // The context gets a copy of the camera, so the aspect has to be set before this line.
  context->m_Camera = *m_CurrentCamera;
  context->BeginScene(m_Viewport, nullptr, true);
  if (m_ClearDepth) context->Clear(true, false, 0xFF000000u);
  for (const auto& carrier : m_Carriers) carrier->Render(context);
  for (const auto& child : m_Children) child->Render(context);
  // Flushed while this screen is still the environment, so that queued work is drawn before the
  // previous one returns.
  context->Flush();
  context->EndScene();
  context->SetEnvironment(previous);
}
