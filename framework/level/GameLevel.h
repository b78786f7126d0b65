#pragma once
// The current level. So far it is the object registry the world falls back
// to (objects that do not live in the world's own table), its ticked and
// static lists, and a load that remembers its name; terrain, cameras, lights
// and the rest arrive with the level issues.

#include <map>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "framework/world/GameObject.h"
#include "render/scene/LevelSceneStandIn.h"

class CCamera;
class COctree;
class CLightList;
class CFogState;
class CReflectionManager;
class CWindController;
class CGenericCam;
class CRenderContext;
class CRenderablePatchGrid;
class CImposterSet;
class CContactParticles;
class CFogSettings;
class CMeshInstance;
class CBoundedObject;

class CGameLevel : public CEnvironmentContext, public CGameObject {
 public:
  CGameLevel() = default;
  ~CGameLevel() override;
  const char* GetName() override { return "<Game Level>"; }

  virtual bool Load(const char* name, const char* argument, bool showLoadScreen);
  void Tick(float seconds) override;

  // A networked object takes the id and enters the registry (result the id);
  // any other enters the ticked or static list and is told it was added
  // (result 0).
  int32_t RegisterObject(CGameObject* object, ObjectId id);
  void UnregisterObject(ObjectId id);
  CGameObject* FindRegisteredObject(ObjectId id) const;
  void DeleteRegisteredObjects();

  COctree* GetOctree() const { return m_Octree; }
  CLightList* GetLightList() const { return m_LightList; }
  CFogState* GetFogState() const { return m_FogState; }
  CReflectionManager* GetReflectionManager() const { return m_ReflectionManager; }
  CWindController* GetWeather() const { return m_Weather; }
  std::map<ObjectId, CGameObject*>* GetRegistry() { return &m_Registry; }
  const std::string& GetLevelName() const { return m_LevelName; }

 protected:
  std::map<ObjectId, CGameObject*> m_Registry;
  std::vector<CGameObject*> m_TickedObjects;
  std::vector<CGameObject*> m_StaticObjects;
  std::string m_LevelName;

 public:
  // Level state the cameras and render passes read; filled by the load.
  CVisibilityNetwork* m_VisibilityNetwork = nullptr;
  CRenderablePatchGrid* m_PatchGrid = nullptr;
  CImposterSet* m_ImposterSet = nullptr;
  CContactParticles* m_ContactParticles = nullptr;
  std::vector<CMeshInstance*> m_EnvironmentMeshes;
  CMeshInstance* m_SkyInstance = nullptr;
  std::string m_LevelFolder;
  std::string m_LevelText;
  C3DVector m_WorldOffset;
  float m_NearDepthMargin = 0.05f;
  float m_FarDepthMargin = 0.05f;
  uint8_t m_RenderSkyFirst = 0;

  // ===== Cameras, fog and render passes (LevelCameras.cpp, LevelRender.cpp,
  // GlowEmitters.cpp) =====
 public:
  // Cameras: the level owns them, in the order they were added.
  uint32_t AddCamera(CGenericCam* camera);
  // The camera at the current index, or the program-wide default observer
  // camera while the index names none.
  CGenericCam* GetCurrentCameraObject() const;
  // The current camera's view record (never null).
  CCamera* GetCurrentCamera() const;
  void SetCameraIndex(uint32_t index);
  void SetCurrentCamera(CGenericCam* camera);
  void NextCamera();
  void PrevCamera();
  uint32_t GetCameraCount() const { return static_cast<uint32_t>(m_Cameras.size()); }
  CGenericCam* GetCamera(uint32_t index) const { return index < m_Cameras.size() ? m_Cameras[index] : nullptr; }
  uint32_t GetCurrentCameraIndex() const { return m_CurrentCameraIndex; }
  void DeleteCameras();

  // Fog: the environment fog from the level text's preset for the detail
  // setting, and the sky's own fog.
  virtual void LoadFog();
  void SetSkyFog(const CFogSettings& settings);
  CFogState* GetSkyFog() const { return m_SkyFog; }
  void DeleteSkyFog();

  // Render passes.
  virtual void Render(CRenderContext* context, void* target, uint32_t passFlags);
  void ComputeMainViewport(float out[6], const float* viewport) const;
  void RenderTerrainAndEnvironment(CRenderContext* context);
  virtual void RenderSky(CRenderContext* context, const float viewport[6]);
  static int CompareRenderOrder(const CBoundedObject* a, const CBoundedObject* b, const C3DVector& axis);
  void GenerateLightData(float metresPerTexel, int tileSize, int reserved, int passes);
  void ResetAnimationFrameState();
  void RenderBitmapEditorOverlay(CRenderContext* context);
  virtual void RenderNearOverlay(CRenderContext* context, const float viewport[6]);
  virtual void RenderAfterTerrain(CRenderContext* context);
  virtual void RenderEffects(CRenderContext* context);

  // Glow emitters of the markers of an instance and its attached children.
  void ScanGlowMarkers(CMeshInstance* instance);

 protected:
  std::vector<CGenericCam*> m_Cameras;
  uint32_t m_CurrentCameraIndex = UINT32_MAX;
  CFogState* m_SkyFog = nullptr;
  // ===== end of cameras, fog and render passes =====
};
