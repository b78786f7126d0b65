// The level's render passes: environment preparation, visibility, terrain and
// environment meshes, the sky, imposters, the visible objects in their sort
// order, effects, the depth-sorted batches and the glows, plus the engine's
// debugging views.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/diag/Profiler.h"
#include "core/params/ParamManager.h"
#include "core/settings/Settings.h"
#include "core/spatial/Octree.h"
#include "core/text/KeyValueParser.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/level/GameLevel.h"
#include "framework/level/GlowEmitters.h"
#include "framework/world/DebugSwitches.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/debug/Debug.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "platform/window/Window.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FogState.h"
#include "render/device/RenderableSource.h"
#include "render/effects/ContactParticles.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/effects/lighting/LightmapBaker.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"
#include "render/terrain/PatchGridQueries.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainInstance.h"

namespace {

constexpr uint32_t kProfileCategory = 4;
// Bits of the flags given to Render. A clear bit skips its pass; the imposters, the effects hook,
// the contact particles and the final flush have no bit and run whatever the flags say.
constexpr uint32_t kPassShadows = 0x001;
constexpr uint32_t kPassReflections = 0x002;
constexpr uint32_t kPassNearOverlay = 0x004;
constexpr uint32_t kPassTerrain = 0x008;
constexpr uint32_t kPassObjects = 0x010;
constexpr uint32_t kPassSky = 0x040;
constexpr uint32_t kPassPrecipitation = 0x080;
constexpr uint32_t kPassGlows = 0x100;
// Objects with this bit in m_Flags are drawn while the visible list is still being gathered,
// before the sky, the ground and the main depth slice are set up. They never enter the list, so
// the sort, kPassObjects and the shadow refresh do not apply to them.
constexpr uint32_t kDrawAtOnce = 0x80000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFFFFFF00u;

// Program-wide debugging state of the passes; it survives level changes.
struct RenderPassState {
  // The view frozen when the cull camera was switched on. It is made at the first use and
  // overwritten at each later one.
  std::unique_ptr<CCamera> cullCamera;
  bool cullCameraOn = false;
  bool wireframe = false;
  bool octreeView = false;
  // What the octree view shows: 0 the tree, 1 the containers' boxes, 2 the visible objects' boxes.
  // The mode steps on before it is shown, so from 0 the first switch-on shows 1, the next 2, then
  // 0.
  int octreeViewMode = 0;
  bool refreshAllShadows = false;
  // Refilled by each drawn frame; it lives here so that its storage is reused. The pointers are
  // not owned.
  std::vector<CBoundedObject*> visible;
  C3DVector sortAxis;
};

RenderPassState& State() {
  static RenderPassState state;
  return state;
}

// Down since the last poll of the key (the poll clears the record).
bool Pressed(int vk) {
  return (plat::input::GetAsyncKeyState(vk) & 0x0001) != 0;
}

bool CtrlShiftHeld() {
  return plat::input::IsKeyHeld(plat::input::VK_CONTROL) && plat::input::IsKeyHeld(plat::input::VK_SHIFT);
}

void ShowMessage(const char* text) {
  if (CMessageManager* messages = CMessageManager::GetInstance(); messages != nullptr)
    messages->AddMessage(text, 0);
}

class CProfileScope {
 public:
  // The name is kept as a pointer and used again by the destructor, so it must outlive the scope;
  // string literals do.
  explicit CProfileScope(const char* name) : m_Name(name) {
    GetProfiler().BeginSection(name, kProfileCategory);
  }
  ~CProfileScope() { GetProfiler().EndSection(m_Name, kProfileCategory); }
  CProfileScope(const CProfileScope&) = delete;
  CProfileScope& operator=(const CProfileScope&) = delete;

 private:
  const char* m_Name;
};

C3DVector BoundsCentre(const CBoundedObject* object) {
  return (object->m_Bounds.min + object->m_Bounds.max) * 0.5f;
}

const CShadedMesh* InstanceMesh(const CMeshInstance* instance) {
  return instance != nullptr ? instance->m_pSourceMesh : nullptr;
}

const CShadedMesh* SourceMesh(const CBoundedObject* object) {
  return InstanceMesh(object->m_RenderInstance);
}

// A NaN projection sorts after every number, so the order stays total.
int CompareProjections(float a, float b) {
  const bool nanA = std::isnan(a);
  const bool nanB = std::isnan(b);
  // Two NaNs tie and a lone one goes last. With plain comparisons a NaN would tie with every
  // number, and std::sort may not be given such an order.
  if (nanA || nanB) return nanA == nanB ? 0 : (nanA ? 1 : -1);
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

// Copies a viewport and replaces only its depth range, elements 2 and 5; the rectangle in 0, 1, 3
// and 4 stays. The arrays must not overlap, because of the memcpy.
void Slice(float out[6], const float viewport[6], float from, float to) {
  std::memcpy(out, viewport, sizeof(float) * 6);
  out[2] = from;
  out[5] = to;
}

}  // namespace

// Cuts the near and far margins, given as fractions of the depth range, off the viewport. A null
// viewport stands for the whole screen with depth 0 to 1, or for an empty rectangle when there is
// no world.
void CGameLevel::ComputeMainViewport(float out[6], const float* viewport) const {
  float whole[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  if (viewport == nullptr) {
    CGameWorld* world = GetGameWorld();
    whole[3] = world != nullptr ? static_cast<float>(world->GetScreenWidth()) : 0.0f;
    whole[4] = world != nullptr ? static_cast<float>(world->GetScreenHeight()) : 0.0f;
    viewport = whole;
  }
  const float range = viewport[5] - viewport[2];
  Slice(out, viewport, viewport[2] + m_NearDepthMargin * range, viewport[5] - m_FarDepthMargin * range);
}

// Orders by the mesh's sort key first, then by mesh, then by the centre's projection on the axis.
// Keys 2 and 5 give -1 wherever the objects stand; the projection decides only between objects of
// the same mesh, or between two without one. std::less is used since plain < on unrelated pointers
// promises no consistent order.
int CGameLevel::CompareRenderOrder(const CBoundedObject* a, const CBoundedObject* b, const C3DVector& axis) {
  const CShadedMesh* meshA = SourceMesh(a);
  const CShadedMesh* meshB = SourceMesh(b);
  const uint32_t keyA = meshA != nullptr ? meshA->m_RenderSortKey : 0;
  const uint32_t keyB = meshB != nullptr ? meshB->m_RenderSortKey : 0;
  if (keyA != keyB) return keyA < keyB ? -1 : 1;
  // Objects of one mesh stay together, in the order of the meshes in memory.
  if (meshA != meshB) return std::less<const CShadedMesh*>()(meshA, meshB) ? -1 : 1;
  return CompareProjections(BoundsCentre(a).Dot(axis), BoundsCentre(b).Dot(axis));
}

// Render calls this once per scene before any object is drawn; the reflection views reach it
// through CLevelReflections::ResetInstanceDrawStamps.
void CGameLevel::ResetAnimationFrameState() {
  CMeshInstance::ClearFrameLightMarks();
}

void CGameLevel::RenderBitmapEditorOverlay(CRenderContext* context) {
  // The open bitmap editor's brush cursor, drawn by the editors.
  if (BitmapEditorCursorDrawer draw = GetBitmapEditorCursorDrawer()) draw(context);
}

// Hooks a level variant fills; the framework level draws nothing there.
void CGameLevel::RenderNearOverlay(CRenderContext*, const float*) {}
// Runs on every drawn frame after the ground and the sky, before the imposters.
void CGameLevel::RenderAfterTerrain(CRenderContext*) {}
// Runs after the sorted objects and before the flush, so that depth-sorted batches added here
// still appear in the same frame.
void CGameLevel::RenderEffects(CRenderContext*) {}

// The state outlives a level, so the visible list must be emptied here or it would keep pointers
// to objects that may be gone. The sort axis is left, as the next sort sets it again.
void CGameLevel::ResetRenderDebugState() {
  RenderPassState& state = State();
  state.cullCamera.reset();
  state.cullCameraOn = false;
  state.wireframe = false;
  state.octreeView = false;
  state.octreeViewMode = 0;
  state.refreshAllShadows = false;
  state.visible.clear();
}

// Sets the environment itself, although Render has done so already, so that it also works when
// called on its own.
void CGameLevel::PrepareShadows(CRenderContext* rc) {
  CProfileScope scope("PrepareShadows");
  if (rc == nullptr || m_pShadowSet == nullptr) return;
  // The set finds the scene's lights through the context's environment.
  rc->SetEnvironment(this);
  m_pShadowSet->Prepare();
}

// Draws one frame. Everything that chooses what is seen (the visibility volume, the octree query,
// the ground's sections, the imposters) runs before BeginScene, and nothing is drawn if that
// fails. Inside the scene the order is the sky and the ground, imposters, sorted objects, effects,
// the depth-sorted batches, glows, debugging views and the near overlay.
void CGameLevel::Render(CRenderContext* rc, void* target, uint32_t flags) {
  if (rc == nullptr || rc->GetRasterizer() == nullptr) return;
  RenderPassState& state = State();
  const bool diagnostics = DebugSwitches::EngineDiagnostics;
  CGameWorld* world = GetGameWorld();
  // Closed by hand at the end of the function, so no return may be added in between.
  GetProfiler().BeginSection("RenderEnvironment", kProfileCategory);
  rc->SetEnvironment(this);

  // F8 freezes the current camera for the visibility tests only. The picture still follows the
  // live camera, so one can move away and look at what was chosen.
  if (diagnostics && Pressed(plat::input::VK_F1 + 7)) {
    state.cullCameraOn = !state.cullCameraOn;
    if (state.cullCameraOn) {
      if (state.cullCamera == nullptr) state.cullCamera = std::make_unique<CCamera>();
      *state.cullCamera = rc->m_Camera;
      ShowMessage("Cull Cam Enabled.\n");
    } else {
      ShowMessage("Cull Cam Disabled.\n");
    }
  }
  // With the diagnostics switched off the live camera decides again, even while cullCameraOn stays
  // set.
  const bool cullView = state.cullCameraOn && diagnostics && state.cullCamera != nullptr;
  const CCamera& visibilityCamera = cullView ? *state.cullCamera : rc->m_Camera;

  CSpacialQuery* volume =
      m_VisibilityNetwork != nullptr ? m_VisibilityNetwork->Query(visibilityCamera) : nullptr;

  if (flags & kPassShadows) PrepareShadows(rc);
  {
    CProfileScope scope("PrepareReflections");
    // Must stay ahead of PatchPrepare and ImposterPrepare: each cube-map face calls PrepareFrame
    // and Select on the same grid and imposter set for its own camera, and would otherwise replace
    // the main view's choice.
    if ((flags & kPassReflections) && m_pReflections != nullptr) m_pReflections->Update(true);
  }
  {
    CProfileScope scope("VisQuery");
    if (m_pOctree != nullptr) {
      // Without a volume or a root no query runs, so the results are emptied; objects of an
      // earlier query would otherwise be left for the drawing loop.
      if (volume != nullptr && m_pOctree->GetRoot() != nullptr)
        m_pOctree->QueryExpression(*volume, nullptr, kBoundedRenderable);
      else
        m_pOctree->m_Results.clear();
    }
  }
  rc->m_Flags |= 1u;
  const float time = world != nullptr ? static_cast<float>(world->GetTotalGameTime()) : 0.0f;
  {
    CProfileScope scope("PatchPrepare");
    if (m_PatchGrid != nullptr) m_PatchGrid->PrepareFrame(rc, visibilityCamera, volume, time);
  }
  {
    CProfileScope scope("ImposterPrepare");
    if (m_ImposterSet != nullptr) m_ImposterSet->Select(rc, visibilityCamera, volume, time);
  }

  // Stays set for the whole scene except around RenderNear, and is cleared at the end even when
  // BeginScene fails.
  rc->m_bImpostersActive = 1;
  const bool began = rc->BeginScene(static_cast<const float*>(target), nullptr, true);
  if (began) {
    // A view the ground fills (the strategy camera looking down over the
    // map) shows no sky: drawn behind the ground, every pixel of it would
    // be rasterised and then hidden.
    const bool groundFillsView = (flags & kPassTerrain) != 0 && m_PatchGrid != nullptr &&
                                 !state.cullCameraOn && !state.wireframe &&
                                 GroundFillsView(rc->m_Camera, GetPatchGridRootBox(m_PatchGrid.get()));
    // The ground does not count as filling the view in wireframe, where it has gaps, nor with the
    // cull camera on, when its sections were chosen for another view.
    const bool drawSky = (flags & kPassSky) != 0 && !groundFillsView;
    // The colour clear is saved only when a sky will really be painted over it. If the ground
    // fills the view, drawSky is false and the colour is cleared to black as usual.
    const bool skyCoversColour = !state.cullCameraOn && m_SkyInstance != nullptr && drawSky;
    rc->Clear(true, !skyCoversColour, 0xFF000000u);
    ResetAnimationFrameState();

    std::vector<CBoundedObject*>& visible = state.visible;
    visible.clear();
    if (m_pOctree != nullptr) {
      for (CBoundedObject* object : m_pOctree->GetResults()) {
        if (object->m_Flags & kDrawAtOnce)
          object->Render(rc);
        else
          visible.push_back(object);
      }
    }
    if (visible.size() > 1) {
      // Centres are projected from the world's origin, not from the eye, which does not change the
      // order: with the eye at 10 along the axis, centres at 12 and 30 are 2 and 20 away and sort
      // the same way.
      state.sortAxis = rc->m_Camera.m_Orientation.rows[0];
      const C3DVector axis = state.sortAxis;
      std::sort(visible.begin(), visible.end(), [&axis](const CBoundedObject* a, const CBoundedObject* b) {
        return CompareRenderOrder(a, b, axis) < 0;
      });
    }

    // The keys are tested as held, not pressed, so the report is written again each frame until
    // they are let go. Distances are measured along the sort axis, not in a straight line.
    if (diagnostics && CtrlShiftHeld() && plat::input::IsKeyHeld('O')) {
      plat::debug::OutputDebugString("************* Object Render Report! *************\n");
      const C3DVector eye = rc->m_Camera.m_Orientation.position;
      for (CBoundedObject* object : visible) {
        if (object->m_RenderInstance == nullptr) continue;
        const CShadedMesh* mesh = SourceMesh(object);
        DebugPrintf("Mesh: %s, Dist: %f\n", mesh != nullptr ? mesh->GetName() : "",
                    static_cast<double>((BoundsCentre(object) - eye).Dot(state.sortAxis)));
      }
    }

    // The depth range is split in three so that the parts cannot hide each other wrongly, though
    // the sky uses a far plane of its own. With range 0 to 1, a near margin of 0.1 and a far one
    // of 0.05, the overlay gets 0 to 0.1, the level 0.1 to 0.95 and the sky 0.95 to 1.
    float main[6];
    ComputeMainViewport(main, rc->m_Viewport);
    float farSlice[6];
    float nearSlice[6];
    const float* v = rc->m_Viewport;
    const float range = v[5] - v[2];
    Slice(farSlice, v, v[5] - m_FarDepthMargin * range, v[5]);
    Slice(nearSlice, v, v[2], v[2] + m_NearDepthMargin * range);
    rc->SetCamera(rc->m_Camera, main);
    if (m_RenderSkyFirst && drawSky) RenderSky(rc, farSlice);
    {
      CProfileScope scope("RenderTerrain");
      if (flags & kPassTerrain) RenderTerrainAndEnvironment(rc);
      // The sky is drawn either here or before the ground, never twice; its far slice keeps it
      // behind the ground in both orders.
      if (!m_RenderSkyFirst && drawSky) RenderSky(rc, farSlice);
    }
    RenderBitmapEditorOverlay(rc);
    RenderAfterTerrain(rc);

    {
      CProfileScope scope("RenderImposters");
      if (m_ImposterSet != nullptr) {
        // Down while the near plants are drawn as meshes, up again for the sections that stand for
        // the far ones. DrawRefractionBackground keeps the same order.
        rc->m_bImpostersActive = 0;
        m_ImposterSet->RenderNear(rc, volume);
        rc->m_bImpostersActive = 1;
        rc->UpdateInstanceLighting(static_cast<CRenderableInstance*>(m_ImposterSet.get()), 5);
        m_ImposterSet->RenderSections(rc);
      }
    }
    {
      CProfileScope scope("RenderObjects");
      if (flags & kPassObjects) {
        CMouseCursor* cursor = world != nullptr ? world->GetMouseCursor() : nullptr;
        for (size_t i = 0; i < visible.size(); ++i) {
          // The pointer is brought up to date during a long list too: with 70 objects at 0, 32 and
          // 64.
          if (cursor != nullptr && i % 32 == 0) cursor->Update();
          CBoundedObject* object = visible[i];
          object->Render(rc);
          // Read after Render, so that an instance the object made or changed while drawing is the
          // one looked at.
          CMeshInstance* instance = object->m_RenderInstance;
          if (instance != nullptr && instance->m_ShadowRefresh && m_pShadowSet != nullptr)
            m_pShadowSet->RefreshInstance(instance);
        }
        // The parameter editor and the AI's debugging view belong to the object pass and vanish
        // with it when kPassObjects is clear.
        if (CParamManager* params = world != nullptr ? world->GetParamManager() : nullptr; params != nullptr)
          params->RenderEditor(rc);
        if (CAIManagerInterface* ai = world != nullptr ? world->GetAIManager() : nullptr; ai != nullptr)
          ai->RenderDebug(rc);
      }
    }
    {
      CProfileScope scope("RenderBGAndEffects");
      RenderEffects(rc);
      // Shows the volume of the frozen camera as seen from the live one.
      if (state.cullCameraOn && m_VisibilityNetwork != nullptr) m_VisibilityNetwork->DebugDraw(rc, volume);
      if ((flags & kPassPrecipitation) && m_LevelWeather != nullptr) m_LevelWeather->RenderPrecipitation(rc);
      if (m_ContactParticles != nullptr) m_ContactParticles->Render(rc);
    }
    {
      CProfileScope scope("RenderAlpha");
      // Draws the depth-sorted batches queued so far, so a pass that adds to them has to stay
      // above this point.
      rc->Flush();
    }
    {
      CProfileScope scope("RenderGlows");
      if (flags & kPassGlows) UpdateGlowEmitters(rc);
    }

    if (diagnostics) {
      // Every key is polled each frame so that a press made without the
      // modifiers is not taken up by a later frame that has them.
      const bool ctrlShift = CtrlShiftHeld();
      const bool pressedS = Pressed('S');
      const bool pressedF10 = Pressed(plat::input::VK_F1 + 9);
      if (ctrlShift && pressedS) state.refreshAllShadows = !state.refreshAllShadows;
      // The key only flips the switch; while it is on, all shadows are refreshed every frame.
      if (state.refreshAllShadows && m_pShadowSet != nullptr) m_pShadowSet->RefreshAll();
      if (ctrlShift && pressedF10) {
        state.octreeView = !state.octreeView;
        if (state.octreeView) state.octreeViewMode = (state.octreeViewMode + 1) % 3;
      }
      if (m_pOctree != nullptr) DrawOctreePickDebug(rc, *m_pOctree);
      if (state.octreeView && m_pOctree != nullptr) {
        if (state.octreeViewMode == 0) {
          DrawSpatialTreeDebug(*rc, *m_pOctree, 0, kWhite);
        } else if (state.octreeViewMode == 1) {
          // Gathered from the whole tree, whether in view or not, unlike the visible list of the
          // last mode.
          BoundedObjectList containers;
          if (m_pOctree->GetRoot() != nullptr) m_pOctree->CollectAll(&containers, kBoundedContainer, false);
          for (CBoundedObject* object : containers) DrawWireBox(*rc, object->m_Bounds, kYellow);
        } else {
          for (CBoundedObject* object : visible) DrawWireBox(*rc, object->m_Bounds, kRed);
        }
      }
      // F9 is a held key, not a switch: lights, shadow frustums and a unit sphere at each
      // reflection in use are drawn as long as it is down.
      if (ctrlShift && plat::input::IsKeyHeld(plat::input::VK_F1 + 8)) {
        if (m_pLights != nullptr) m_pLights->DebugDraw(rc);
        if (m_pShadowSet != nullptr) {
          m_pShadowSet->RefreshAll();
          m_pShadowSet->DrawDebugFrustums();
        }
        if (m_pReflections != nullptr) {
          for (const ReflectionRecord& record : m_pReflections->m_Reflections) {
            if (record.Instance == nullptr) continue;
            COrientation frame;
            frame.position = record.Position;
            DrawWireSphere(*rc, frame, 1.0f, kWhite);
          }
        }
      }
    }

    if (flags & kPassNearOverlay) RenderNearOverlay(rc, nearSlice);
    rc->EndScene();
  }
  rc->m_bImpostersActive = 0;
  GetProfiler().EndSection("RenderEnvironment", kProfileCategory);
}

// Also draws the ground and meshes for the reflection views, so it must work with any camera the
// context holds. With refracting false, meshes whose source has kSourceRefraction are left out, as
// when drawing the background they refract; an instance without a source is still drawn.
void CGameLevel::RenderTerrainAndEnvironment(CRenderContext* rc, bool refracting) {
  RenderPassState& state = State();
  const bool diagnostics = DebugSwitches::EngineDiagnostics;
  if (diagnostics) {
    // F11. The poll uses the press up, so a second call in the same frame does not flip the mode
    // back.
    const bool pressedF11 = Pressed(plat::input::VK_F1 + 10);
    if (CtrlShiftHeld() && pressedF11) {
      state.wireframe = !state.wireframe;
      if (rc->GetRasterizer() != nullptr) rc->GetRasterizer()->SetWireframe(state.wireframe);
    }
  }
  const bool normals = diagnostics && plat::input::IsKeyHeld('N');
  if (m_PatchGrid != nullptr) {
    rc->UpdateInstanceLighting(m_PatchGrid.get(), 3);
    // The ground itself: the sections the grid chose this frame, each with
    // the texture it composited for it.
    if (m_TerrainInstance == nullptr || m_TerrainInstance->m_pSource != m_PatchGrid.get())
      m_TerrainInstance = std::make_unique<CTerrainInstance>(m_PatchGrid.get());
    // By now the instance wraps the present grid: it is made at the first draw and remade only
    // when the level's grid is another one.
    rc->DrawRenderableInstance(m_TerrainInstance.get(), kDrawOpaqueNow);
    m_PatchGrid->UpdateDirtySections(rc);
    if (normals) {
      std::vector<std::pair<C3DVector, C3DVector>> samples;
      SamplePatchGridSurfaces(m_PatchGrid.get(), samples);
      for (const auto& sample : samples) DrawArrow(*rc, sample.first, sample.second, 4.0f, kWhite);
      // The eye's x and y alone pick the ground point, so the red arrow stands directly under or
      // over the camera, and is missing where the grid finds no ground.
      const C3DVector& eye = rc->m_Camera.m_Orientation.position;
      C3DVector point;
      C3DVector normal;
      if (GetPatchGridGroundPointAndNormal(m_PatchGrid.get(), eye.x, eye.y, point, normal))
        DrawArrow(*rc, point, normal, 4.0f, kRed);
    }
  }
  for (CMeshInstance* instance : m_EnvironmentMeshes) {
    if (instance == nullptr) continue;
    if (!refracting && instance->m_pSource != nullptr &&
        (instance->m_pSource->m_SourceFlags & kSourceRefraction) != 0)
      continue;
    rc->DrawMesh(instance);
    if (normals) DrawMeshNormals(rc, InstanceMesh(instance), 2.0f, kWhite);
  }
  if (diagnostics && CtrlShiftHeld()) {
    struct LightCalc {
      int key;
      const char* title;
      float metres;
    };
    // F4 to F7, each step doubling the size of a texel and so taking about a quarter as many for
    // the same surface.
    static constexpr LightCalc kCalcs[] = {
        {plat::input::VK_F1 + 3, "Doing light calc at 0.25 meter resolution ...", 0.25f},
        {plat::input::VK_F1 + 4, "Doing light calc at .5 meter resolution...", 0.5f},
        {plat::input::VK_F1 + 5, "Doing light calc at 1 meter resolution...", 1.0f},
        {plat::input::VK_F1 + 6, "Doing light calc at 2 meter resolution ...", 2.0f},
    };
    for (const LightCalc& calc : kCalcs) {
      if (!plat::input::IsKeyHeld(calc.key)) continue;
      CGameWorld* world = GetGameWorld();
      if (world != nullptr && world->GetWindow() != nullptr)
        plat::window::SetWindowText(world->GetWindow(), calc.title);
      // The whole calculation runs inside this draw call and holds up the frame. One pass means
      // that the lights are not turned.
      GenerateLightData(calc.metres, 256, 0, 1);
    }
  }
}

// Draws the sky with its own far plane, fog and viewport, then puts the context back as it was,
// since the ground or the rest of the scene is drawn right after it.
void CGameLevel::RenderSky(CRenderContext* rc, const float* viewport) {
  if (m_SkyInstance == nullptr) return;
  RenderPassState& state = State();
  float keptViewport[6];
  // A copy, not a pointer: the context's own viewport changes with the SetCamera call below.
  std::memcpy(keptViewport, rc->m_Viewport, sizeof(keptViewport));
  const float keptFar = rc->m_Camera.m_Far;
  CFogState* keptFog = rc->GetFogState();

  const CShadedMesh* sky = InstanceMesh(m_SkyInstance);
  const float radius = sky != nullptr ? sky->GetRadius() : 0.0f;
  // Grows with the sky mesh so that the level's far plane does not cut it: radius 500 gives 3200,
  // and no mesh gives 1200.
  rc->m_Camera.m_Far = radius * 4.0f + 1200.0f;
  rc->SetCamera(rc->m_Camera, viewport);
  rc->SetFog(m_SkyFog != nullptr ? m_SkyFog.get() : m_pFog);
  // The sky stays solid in the wireframe view; the mode is put back straight after it.
  if (state.wireframe && rc->GetRasterizer() != nullptr) rc->GetRasterizer()->SetWireframe(false);
  rc->DrawMesh(m_SkyInstance);
  if (state.wireframe && rc->GetRasterizer() != nullptr) rc->GetRasterizer()->SetWireframe(true);

  rc->SetFog(keptFog != nullptr ? keptFog : m_pFog);
  // The far plane has to be restored before SetCamera, which is handed this same camera.
  rc->m_Camera.m_Far = keptFar;
  rc->SetCamera(rc->m_Camera, keptViewport);
}

// Writes the light data of the ground, when the level text names a terrain file, and then bakes
// the lightmaps of the environment mesh. A missing name or one without a dot skips only the
// ground.
void CGameLevel::GenerateLightData(float metres, int tileSize, int reserved, int passes) {
  (void)reserved;
  // Written as a negated test so that a NaN resolution is refused too.
  if (passes < 1 || !(metres > 0.0f) || tileSize <= 0) return;
  if (m_PatchGrid != nullptr) {
    const char* value = GetKeyValueString(m_LevelText.c_str(), "ProceduralTerrain");
    std::string name = value != nullptr ? std::string(value).substr(0, 259) : std::string();
    const size_t dot = name.rfind('.');
    if (!name.empty() && dot != std::string::npos) {
      // Only the last extension is replaced: "hill.old.ter" becomes "hill.old_LT.mob".
      name = name.substr(0, dot) + "_LT.mob";
      const CBox box = GetPatchGridRootBox(m_PatchGrid.get());
      const C3DVector size = box.max - box.min;
      // Rounded up so that the last, partly used tile is kept: 1000 metres at 0.25 metres and 256
      // texels a tile is 15.625, hence 16 tiles.
      const int tilesX = static_cast<int>(std::ceil(size.x / metres / static_cast<float>(tileSize)));
      const int tilesY = static_cast<int>(std::ceil(size.y / metres / static_cast<float>(tileSize)));
      if (tilesX > 0 && tilesY > 0) {
        DebugPrintf("CGameLevel: Generating Light Data at %d/%d/%d for %s\n", tilesX, tilesY, tileSize,
                    name.c_str());
        WritePatchGridLightData(m_PatchGrid.get(), name.c_str(), tilesX, tilesY, tileSize);
      }
    }
  }
  GenerateMeshLightData(metres, tileSize, passes);
}

// Bakes only the first environment mesh and overwrites its file. True means that a pass succeeded,
// the maps were written and the mesh was saved.
bool CGameLevel::GenerateMeshLightData(float metres, int tileSize, int passes) {
  if (passes < 1 || !(metres > 0.0f) || tileSize <= 0) return false;
  if (m_EnvironmentMeshes.empty() || m_EnvironmentMeshes.front() == nullptr) return false;
  CMeshInstance* original = m_EnvironmentMeshes.front();
  const CShadedMesh* source = InstanceMesh(original);
  CLightmapRegistry* registry = GetLightmapRegistry();
  if (source == nullptr || registry == nullptr) return false;
  const std::string path = source->m_FileName;
  DebugPrintf("CGameWorld: Generating Light Data: %s\n", path.c_str());

  // A fresh copy of the mesh from its file, so that the bake's new
  // coordinates and buffers never touch what the level draws. It is made
  // without shadow maps (it takes no lightmaps of its own) and the player's
  // choice is given back afterwards.
  auto mesh = std::make_unique<CShadedMesh>();
  if (!mesh->Load(path.c_str(), nullptr, 0, false, true, false)) return false;
  CSettings* settings = GetSettings();
  const uint32_t kept = settings != nullptr ? settings->GetData().m_FeatureFlags : 0;
  // Held back only while Init runs. No return may come before the flags are restored, or the
  // player's setting would stay changed.
  if (settings != nullptr) settings->GetData().m_FeatureFlags &= ~kFeatureOption;
  // The copy stands where the original does, so that the level's lights fall on it in the same
  // way.
  const COrientation place = original->GetWorldTransform();
  // Declared after the mesh and so destroyed before it, as the instance points to it.
  auto instance = std::make_unique<CMeshInstance>();
  instance->m_bIndependent = 1;
  instance->Init(mesh.get(), &place, nullptr);
  if (settings != nullptr) settings->GetData().m_FeatureFlags = kept;

  CGameWorld* world = GetGameWorld();
  const LightmapProgressTitle title = [world](const char* text) {
    if (world != nullptr && world->GetWindow() != nullptr) plat::window::SetWindowText(world->GetWindow(), text);
  };
  LightmapBakeParams params;
  params.maxTextureSize = uint32_t(tileSize);
  params.texelSize = metres;
  params.flags = 0;
  params.singlePass = passes == 1 ? 1 : 0;
  // Each pass after the first sees every level light turned a further
  // 1 / passes of a whole turn about the x axis (the sun's course over the
  // day). The turn is about the axis through the middle of the level's box,
  // and a light's place turns with it, so that a sun set back along its
  // beam still shines on the level. The lights stand as they stood once the
  // bake is done.
  std::vector<std::pair<CSceneLight*, COrientation>> lights;
  // With one pass the list stays empty and no light is touched. Lights that are not CSceneLight
  // objects are never turned.
  if (passes > 1 && m_pLights != nullptr) {
    for (const CLightRecord& record : m_pLights->GetRecords())
      if (auto* light = dynamic_cast<CSceneLight*>(record.m_pLight))
        lights.emplace_back(light, light->GetLocalTransform());
  }
  COrientation turn;
  turn.SetIdentity();
  // Each pass turns the lights on from where the last one left them: with 4 passes the angle is 90
  // degrees, and the passes see 0, 90, 180 and 270.
  turn.RotateAxisAngle(C3DVector(1.0f, 0.0f, 0.0f), 6.2831853f / float(passes));
  bool baked = false;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) {
      const C3DVector middle = (m_WorldBox.min + m_WorldBox.max) * 0.5f;
      for (const auto& entry : lights) {
        COrientation frame = turn.Compose(entry.first->GetLocalTransform());
        // Replaces the position Compose gave. A light 100 from the middle, across the x axis,
        // stays 100 away in every pass. Both lines read the old transform, so SetTransform must
        // come last.
        frame.position = middle + turn.RotateVector(entry.first->GetLocalTransform().position - middle);
        entry.first->SetTransform(frame);
      }
    }
    // The bake stands left of the || so that it runs even after an earlier success. Only the first
    // pass hands over the parameters; one successful pass is enough for baked.
    baked = BakeLightmaps(instance.get(), m_pLights, pass == 0 ? &params : nullptr, registry, title) || baked;
  }
  for (const auto& entry : lights) entry.first->SetTransform(entry.second);
  bool written = false;
  if (baked) {
    // The folder has to be set before the maps are written.
    registry->SetLevelFolder(m_LevelFolder.c_str());
    written = registry->WriteBakedMaps(instance.get(), nullptr);
  }
  // Every pass's lightmaps go with the copy of the mesh they were baked for
  // (no entry may outlive the mesh it names).
  for (size_t n = registry->GetEntries().size(); n > 0; --n) registry->ReleaseInstance(instance.get());
  // Nothing was baked, so the mesh file stays as it is.
  if (!baked) return false;
  // The mesh file now carries the lightmap coordinates the bundle fits.
  const bool saved = mesh->Save(path.c_str());
  return written && saved;
}
