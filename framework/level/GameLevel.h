#pragma once
// The loaded level: the world's current scene with its environment systems
// (lights, fog, shadows, reflections, weather, lightmaps, contact effects),
// its octree, its own objects, its cameras and its terrain. The world owns at
// most one; it is built empty, loaded once from its settings text, ticked and
// drawn by the game-rules layer while current, and deleted by the next load,
// CloseLevel or shutdown.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "framework/level/LevelWeather.h"
#include "framework/triggers/TriggerManager.h"
#include "framework/world/GameObject.h"
#include "framework/world/LevelSource.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LevelJoints.h"

class CCamera;
class CBoundedObject;
class CContactParticles;
class CFogSettings;
class CFogState;
class CGenericCam;
class CImposterSet;
class CLightList;
class CLightmapRegistry;
class CReflectionManager;
class CShadowSet;
class CMeshInstance;
class CObjectiveController;
class COctree;
class CPhysicsWorld;
class CRenderablePatchGrid;
class CTerrainInstance;
class CRenderContext;
class CShadedMesh;
class CUIActionLayer;
class CVisibilityNetwork;
class CTerrainCollisionSet;

// The first (and, in the framework level, the last) game-world trigger id:
// the normalised wind strength.
inline constexpr int32_t kGameWorldTriggerWind = 1000;
// Physics sub-steps per second of level time; the single-precision value
// just below 62.5, which the sub-step count is computed with.
inline constexpr float kPhysicsStepRate = 62.499996f;
// The registry walk gives the cursor a tick step before every 64th object,
// so that a long walk does not freeze the pointer.
inline constexpr uint32_t kCursorStepInterval = 64;

class CGameLevel : public CEnvironmentContext, public CGameObject {
 public:
  using Registry = std::unordered_map<ObjectId, std::unique_ptr<CGameObject>>;

  CGameLevel();
  ~CGameLevel() override;

  // Opens the level from the source the world loads it from. A game's level
  // reads the source's file by its kind; the framework's own level reads no
  // file and takes the source's name as its settings text.
  virtual bool Open(const LevelSource& source, bool showLoadScreen);

  // --- the level's own operations, in their table order ---
  // Loads the level from its settings text; the second argument is not used
  // here.
  bool Load(const char* text, const char* argument, bool showLoadScreen);
  virtual void Render(CRenderContext* context, void* target, uint32_t passFlags);
  // The projected-shadow preparation of a frame ("PrepareShadows"): the
  // shadow set picks its casters around the context's camera and renders and
  // projects their shadows. Render runs it under pass flag 0x001; play draws
  // with the other passes and runs this one before the level's render.
  void PrepareShadows(CRenderContext* context);
  virtual bool CreateLoadScreen();
  virtual void ConfigureTextureCache();
  virtual void LoadShadowSettings();
  virtual void PlaceStartPositions();
  virtual void CreateMarkerObjects();
  virtual void CreateMarkerBodies();
  virtual void ScanBodyMarkers(CMeshInstance* instance);
  virtual void ScanMarkers(CMeshInstance* instance);
  virtual void ScanStartMarkers(CMeshInstance* instance);
  virtual void HandleBodyMarkerJoint(CMeshInstance* instance, int32_t index, const CMeshJoint& joint);
  virtual void HandleStartMarkerJoint(CMeshInstance* instance, int32_t index, const CMeshJoint& joint);
  // The joint is the record in the mesh's own table: the triggers and
  // effects made from a marker keep pointing into it.
  virtual void HandleMarkerJoint(CMeshInstance* instance, int32_t index, const CMeshJoint& joint);
  virtual void LoadFog();
  virtual std::unique_ptr<CRenderablePatchGrid> CreatePatchGrid();
  virtual void UpdateLoadScreen(uint32_t step);
  virtual void RenderSky(CRenderContext* context, const float viewport[6]);
  virtual void RenderNearOverlay(CRenderContext* context, const float viewport[6]);
  virtual void RenderAfterTerrain(CRenderContext* context);
  virtual void RenderEffects(CRenderContext* context);
  virtual float GetGameWorldTriggerValue(int32_t id);
  virtual int32_t GetLastGameWorldTriggerId() { return kGameWorldTriggerWind; }
  virtual void SetObjectiveController(const char* name) { (void)name; }
  virtual void ResetLevelState(int32_t mode) { (void)mode; }
  // Widens the box the spatial index is built around so that the boxes the
  // level's moving objects take in their normal work stay inside it (what
  // sticks out is listed at the root and searched by every query). The
  // framework's level has nothing of its own that moves.
  virtual void GrowOctreeBox(CBox& box) const { (void)box; }

  // --- world object ---
  void Tick(float seconds) override;

  // --- network ---
  // The level is a replicated object: its state names the settings file and
  // the argument the world loaded it from, so that a client loads the same
  // level. The world records them before the load.
  void SetSource(const LevelSource& source) { m_Source = source; }
  const LevelSource& GetSource() const { return m_Source; }
  const std::string& GetSourceName() const { return m_Source.path; }
  const std::string& GetSourceArgument() const { return m_Source.argument; }
  ObjectMessage* GetStateMessage(bool creation) override;
  // A state or creation message: a level not loaded yet takes the source it
  // names; a loaded one accepts a state of its own source. A message that
  // does not hold a safe, existing settings file is refused with a line.
  bool HandleMessage(ObjectId sender, const ObjectMessage* message) override;

  // --- what the renderer reads of the level beside its fog ---
  // The level weather's wind layers; the world's total game time (0 without
  // a world).
  CRenderWindLayer GetWindLayer(int32_t index) const override;
  double GetGameTime() const override;

  // --- object registry ---
  // A networked object takes the id and enters the registry (result the id);
  // any other enters the ticked or static list and is told it was added
  // (result 0). Bounded objects enter the octree as well.
  int32_t RegisterObject(CGameObject* object, ObjectId id);
  void UnregisterObject(ObjectId id);
  // Null for an absent id and for an object marked dead.
  CGameObject* FindRegisteredObject(ObjectId id) const;
  void DeleteRegisteredObjects();
  Registry* GetRegistry() { return &m_Registry; }
  size_t GetNumTickedObjects() const { return m_TickedObjects.size(); }
  size_t GetNumStaticObjects() const { return m_StaticObjects.size(); }

  // --- triggers ---
  CTriggerManager* GetTriggerManager() { return &m_TriggerManager; }
  const CTriggerManager* GetTriggerManager() const { return &m_TriggerManager; }
  // Null unless a level class supplies one; ticked right after the triggers.
  CObjectiveController* GetObjectiveController() const { return m_ObjectiveController.get(); }

  // --- loading (the parts a level variant or a test drives one by one) ---
  // One game-world trigger for every id from 1000 to the last game-world id.
  void CreateGameWorldTriggers();
  void CreateImposterSet();
  // False, with a line, when the level asks for a terrain grid of more
  // patches than a terrain holds; such a level is not loaded.
  bool CheckTerrainLayout() const;
  void LoadTerrain();
  void LoadEnvironmentMeshes(std::vector<CShadedMesh*>& out);
  void ComputeWorldBounds(CBox& out, const std::vector<CShadedMesh*>& sources);
  void AddEnvironmentInstances(const std::vector<CMeshInstance*>& instances, bool physics);
  void LoadFoliage();
  void CreateLights();
  void LoadCutScenes();
  void LoadSkyMesh();
  CMeshInstance* CreateSkyInstance(CShadedMesh* mesh);
  void AddDefaultObserverCamera();
  void LoadTriggerFile();
  void LoadScripts();
  static void CollectGroundCacheSources(const char* text, std::vector<std::string>& out);
  void SumEnvironmentMapCounts(uint32_t out[4]) const;
  bool WriteCacheFile(const char* path);
  // The file name LoadTriggerFile looks for: the scenario path with its last
  // four characters replaced by "_triggers.bin"; empty when the path is too
  // short.
  static std::string GetTriggerFileName(const std::string& scenarioPath);

  // --- state ---
  const std::string& GetLevelText() const { return m_LevelText; }
  // The name the level was loaded under (its text, for a level loaded from a
  // text directly).
  const std::string& GetLevelName() const { return m_LevelText; }
  const std::string& GetLevelFolder() const { return m_LevelFolder; }
  void SetScenarioFile(const std::string& path) { m_ScenarioFile = path; }
  const std::string& GetScenarioFile() const { return m_ScenarioFile; }
  COctree* GetOctree() const { return m_pOctree; }
  CLightList* GetLightList() const { return m_pLights; }
  CFogState* GetFogState() const { return m_pFog; }
  CReflectionManager* GetReflectionManager() const { return m_pReflections; }
  CWindController* GetWeather() const { return m_pWind; }
  CShadowSet* GetShadowSet() const { return m_pShadowSet; }
  CImposterSet* GetImposterSet() const { return m_ImposterSet.get(); }
  CRenderablePatchGrid* GetPatchGrid() const { return m_PatchGrid.get(); }
  // The old grid goes before the new one takes its place.
  virtual void SetPatchGrid(std::unique_ptr<CRenderablePatchGrid> grid);
  CPhysicsWorld* GetPhysicsWorld() const { return m_PhysicsWorld; }
  // Null until the terrain collision is built.
  const CTerrainCollisionSet* GetTerrainCollision() const { return m_TerrainCollision.get(); }
  CVisibilityNetwork* GetVisibilityNetwork() const { return m_VisibilityNetwork.get(); }
  CMeshInstance* GetSky() const { return m_SkyInstance; }
  const std::vector<CMeshInstance*>& GetEnvironmentMeshes() const { return m_EnvironmentMeshes; }
  const C3DVector& GetWorldOffset() const { return m_WorldOffset; }
  const CBox& GetWorldBox() const { return m_WorldBox; }
  bool IsGroundCacheCurrent() const { return m_GroundCacheCurrent; }
  bool IsTerrainFromGroundCache() const { return m_TerrainFromGroundCache; }
  bool GetRenderSkyFirst() const { return m_RenderSkyFirst != 0; }
  bool GetLoadXRefs() const { return m_LoadXRefs; }
  uint32_t GetCursorStepCount() const { return m_CursorSteps; }
  uint32_t GetNumCutScenes() const { return static_cast<uint32_t>(m_CutScenes.size()); }
  const std::vector<std::pair<std::string, bool>>& GetCutScenes() const { return m_CutScenes; }
  uint32_t GetNumStartPositions(uint32_t team) const;

  // ===== Cameras, fog and render passes (LevelCameras.cpp, LevelRender.cpp,
  // GlowEmitters.cpp; LoadFog, Render, RenderSky and the render hooks are in
  // the table above) =====
  // The level owns its cameras, in the order they were added; the result is
  // the new camera's index. The current index does not change.
  uint32_t AddCamera(std::unique_ptr<CGenericCam> camera);
  // The camera at the current index, or the program-wide default observer
  // camera while the index names none: callers always get a camera.
  CGenericCam* GetCurrentCameraObject() const;
  // The current camera's view record (never null).
  CCamera* GetCurrentCamera() const;
  void SetCameraIndex(uint32_t index);
  void SetCurrentCamera(CGenericCam* camera);
  void NextCamera();
  void PrevCamera();
  uint32_t GetCameraCount() const { return static_cast<uint32_t>(m_Cameras.size()); }
  CGenericCam* GetCamera(uint32_t index) const {
    return index < m_Cameras.size() ? m_Cameras[index].get() : nullptr;
  }
  uint32_t GetCurrentCameraIndex() const { return m_CurrentCameraIndex; }
  void DeleteCameras();
  void SetSkyFog(const CFogSettings& settings);
  CFogState* GetSkyFog() const { return m_SkyFog.get(); }
  void DeleteSkyFog();

  void ComputeMainViewport(float out[6], const float* viewport) const;
  // The ground and the environment meshes; refracting ones only when asked
  // (not into the picture they show behind them).
  void RenderTerrainAndEnvironment(CRenderContext* context, bool refracting = true);
  // -1, 0 or 1: source-mesh sort key ascending, then the meshes' places in
  // memory, then the bounds centres along the axis ascending.
  static int CompareRenderOrder(const CBoundedObject* a, const CBoundedObject* b, const C3DVector& axis);
  void GenerateLightData(float metresPerTexel, int tileSize, int reserved, int passes);
  // The mesh part of it: bakes a fresh copy of the first environment mesh
  // (lightmaps of tileSize texels, metresPerTexel each), writes its bundle
  // beside it in the level's folder and saves the mesh with its lightmap
  // coordinates; false when nothing was written.
  bool GenerateMeshLightData(float metresPerTexel, int tileSize, int passes);
  void ResetAnimationFrameState();
  void RenderBitmapEditorOverlay(CRenderContext* context);
  // Clears the program-wide debugging state of the render passes (the cull
  // camera, wireframe, octree view, shadow refresh).
  static void ResetRenderDebugState();

  // The path graphs and splines the level meshes' markers made, in the
  // order they were made; each is in the octree while the level lives.
  const std::vector<std::unique_ptr<CBoundedObject>>& GetMarkerObjects() const { return m_MarkerObjects; }

  // Glow emitters of the markers of an instance and its attached children.
  void ScanGlowMarkers(CMeshInstance* instance);

  std::vector<std::unique_ptr<CGenericCam>> m_Cameras;
  uint32_t m_CurrentCameraIndex = UINT32_MAX;
  std::unique_ptr<CFogState> m_SkyFog;
  // ===== end of cameras, fog and render passes =====

  // Every camera's view record moves to the point (the first start position
  // of team 1).
  void MoveCamerasTo(const C3DVector& position);

 protected:
  // The cursor's tick step during a long registry walk.
  void StepCursor();
  // Takes an object of this level out of the octree when it is registered
  // there, and a body's ground drawer off this level's terrain: while the
  // level goes the world no longer answers it, so the body's own destructor
  // cannot find the terrain it drew on.
  void RemoveFromOctree(CGameObject* object);
  // Hands an object a marker made to the world, or keeps it in this level's
  // registry when the level is not the world's current one.
  void AnnounceObject(std::unique_ptr<CGameObject> object);
  // The path graph or spline a marker joint describes, made by the maker the
  // units library registered, enters the octree and stays with the level.
  void AddMarkerObject(const CMeshJoint& joint);

  // What the level owns of its environment's systems; the environment's
  // pointers are views of these, cleared before each is reset.
  std::unique_ptr<COctree> m_OwnedOctree;
  std::unique_ptr<CShadowSet> m_OwnedShadowSet;
  std::unique_ptr<CReflectionManager> m_OwnedReflectionManager;
  std::unique_ptr<CLightmapRegistry> m_OwnedLightmapRegistry;
  std::unique_ptr<CLevelWeather> m_LevelWeather;
  std::list<std::unique_ptr<CGameObject>> m_TickedObjects;
  std::list<std::unique_ptr<CGameObject>> m_StaticObjects;
  Registry m_Registry{100};
  // The ids the tick walks, taken before it ticks any: a registry object's
  // tick may add objects (a rehash would move every entry) or remove others.
  // Kept from tick to tick.
  std::vector<ObjectId> m_TickIds;
  std::string m_ScenarioFile;
  CBox m_WorldBox;
  CPhysicsWorld* m_PhysicsWorld = nullptr;
  uintptr_t m_TerrainCollisionBody = 0;
  // The environment's faces in the octree; goes before the instances.
  std::unique_ptr<CTerrainCollisionSet> m_TerrainCollision;
  CUIActionLayer* m_LoadScreen = nullptr;
  // The level's triggers live and die with it; its effects and cut scenes
  // read them through FindLevelTriggerManager.
  CTriggerManager m_TriggerManager{this};
  // Owned; a level class that wants objectives sets it.
  std::unique_ptr<CObjectiveController> m_ObjectiveController;

  // Load state: the ground cache matched its sources; the terrain was
  // restored from it; the environment-map sums it was lit with.
  bool m_GroundCacheCurrent = false;
  bool m_TerrainFromGroundCache = false;
  uint32_t m_CachedEnvironmentSums[4] = {0, 0, 0, 0};
  bool m_LoadXRefs = true;
  uint32_t m_CursorSteps = 0;
  std::vector<std::pair<std::string, bool>> m_CutScenes;
  std::vector<uint32_t> m_StartPositions;
  std::vector<std::unique_ptr<CBoundedObject>> m_MarkerObjects;

 public:
  // Level state the cameras and render passes read; filled by the load.
  std::unique_ptr<CVisibilityNetwork> m_VisibilityNetwork;
  std::unique_ptr<CRenderablePatchGrid> m_PatchGrid;
  // The renderer's instance of the patch grid, made at the first frame.
  std::unique_ptr<CTerrainInstance> m_TerrainInstance;
  std::unique_ptr<CImposterSet> m_ImposterSet;
  std::unique_ptr<CContactParticles> m_ContactParticles;
  std::vector<CMeshInstance*> m_EnvironmentMeshes;
  CMeshInstance* m_SkyInstance = nullptr;
  std::string m_LevelFolder;
  std::string m_LevelText;
  LevelSource m_Source;
  C3DVector m_WorldOffset;
  float m_NearDepthMargin = 0.05f;
  float m_FarDepthMargin = 0.05f;
  uint8_t m_RenderSkyFirst = 0;
};
