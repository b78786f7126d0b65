#pragma once
// The level's reflection and refraction maps. A mesh joint named
// "reflection" registers a reflection record, one named "refract" a
// refraction record. The level allocates a pool of 128 x 128 cube maps once
// its meshes are loaded; every frame the manager hands free maps to the
// records in view, renders each newly taken map once (or loads it from the
// level's cache file), paints the flares of the lights around it, and draws
// the objects near the refracting meshes into a screen-sized texture that
// the refraction shader reads.
//
// Cube faces keep the usual order and up axes: +x (up +y), -x (+y), +y (-z),
// -y (+z), +z (+y), -z (+y); a face camera looks along the face's axis with
// a quarter-turn field of view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "core/spatial/BoundedObject.h"
#include "render/device/CubeMapStore.h"
#include "render/device/Material.h"
#include "render/scene/CachedLightState.h"

class CMeshInstance;
class CRenderContext;
class CSpacialHeirarchy;
class CTexture;

// What the manager asks of the level it belongs to; the level hands its
// answers over (SetLevel) when it makes the manager.
class CReflectionLevel {
 public:
  virtual ~CReflectionLevel() = default;
  virtual bool HasSkyMesh() const = 0;
  // Forgets which instances were drawn in this frame.
  virtual void ResetInstanceDrawStamps() = 0;
  // The level's object drawing pass (the ground and the environment meshes).
  virtual void DrawObjectPass(CRenderContext* context) = 0;
  // What the main camera sees behind a refracting pane: the ground and the
  // imposters as the main view last chose them (choosing them again for the
  // same camera would only repeat that work) and the environment meshes
  // but the refracting ones, which are not part of what they show.
  virtual void DrawRefractionBackground(CRenderContext* context) = 0;
  // The far effects (the sky) seen by the camera, in the depth slice
  // nearFraction..farFraction of the viewport.
  virtual void DrawEffects(CRenderContext* context, const CCamera& camera, float nearFraction,
                           float farFraction) = 0;
  // The ground and the imposters choose their detail for a face camera;
  // EndFaceView gives them back to the main view.
  virtual void BeginFaceView(CRenderContext* context, const CCamera& camera, bool terrain, bool imposters) = 0;
  virtual void DrawImposters(CRenderContext* context) = 0;
  virtual void EndFaceView(CRenderContext* context) = 0;
};

// Record flag: the joint's "UseLightFlares" was not 0.
inline constexpr uint32_t kReflectionUseLightFlares = 2;
// Flags of RenderEnvironmentMap.
inline constexpr uint32_t kEnvMapLevel = 0x08;
inline constexpr uint32_t kEnvMapImposters = 0x10;
inline constexpr uint32_t kEnvMapEffects = 0x40;
inline constexpr uint32_t kEnvMapRecord = 0x1FF;
// Object flags of the refraction query.
inline constexpr uint32_t kRefractionObjectFlags = 0x80000200u;

inline constexpr uint32_t kEnvironmentMapSize = 128;
inline constexpr uint32_t kRefractionTextureSize = 512;
inline constexpr uint32_t kEnvironmentCacheVersion = 4;
inline constexpr uint32_t kEnvironmentCacheHeaderBytes = 24;

struct ReflectionRecord {
  // Null once the instance is gone: the record then keeps its index (the
  // other instances' slots stay valid) and is passed over.
  CMeshInstance* Instance = nullptr;
  uint32_t JointIndex = 0;
  uint32_t RecordFlags = 0;
  float Brightness = 1.0f;
  C3DVector Position;
  CBox Bounds;
  int32_t MapIndex = -1;
  bool Dirty = true;
  // The lights around Position, for the flares (kept apart: the state is
  // not movable).
  std::unique_ptr<CCachedLightState> LightCache;
};

struct MapEntry {
  int32_t Owner = -1;  // -1 free, 0 taken
  int32_t Texture = -1;
  uint32_t Faces = 0;
};

// The objects to draw are found afresh every frame: units and trees die, so
// a list kept from an earlier frame could name objects that are gone.
struct RefractionRecord {
  CMeshInstance* Instance = nullptr;
  uint32_t JointIndex = 0;
  CBox Bounds;
  bool Visible = false;  // Bounds met the view this frame
};

// The 24-byte header entry of the cache file.
struct EnvironmentCacheHeader {
  uint32_t Version = kEnvironmentCacheVersion;
  uint32_t Count = 0;
  uint32_t Key[4] = {0, 0, 0, 0};
};
static_assert(sizeof(EnvironmentCacheHeader) == kEnvironmentCacheHeaderBytes);

// Whether a cache's header entry matches what the level expects: 24 bytes,
// version 4, the map count and the key.
bool IsEnvironmentCacheCurrent(const uint8_t* bytes, uint32_t size, uint32_t count, const uint32_t key[4]);

class CReflectionManager {
 public:
  CReflectionManager();
  ~CReflectionManager();
  CReflectionManager(const CReflectionManager&) = delete;
  CReflectionManager& operator=(const CReflectionManager&) = delete;

  void Init(CRenderContext* context, CSpacialHeirarchy* occluders, CTexture* glowTexture);
  // The level's answers: observed, or owned by the manager.
  void SetLevel(CReflectionLevel* level) { m_Level = level; }
  void SetLevel(std::unique_ptr<CReflectionLevel> level) {
    m_OwnedLevel = std::move(level);
    m_Level = m_OwnedLevel.get();
  }

  // The joint's "Brightness" (default 1.0) and "UseLightFlares" (default
  // 1.0) make the record; its index is the instance's reflection slot.
  int32_t AddReflection(CMeshInstance* instance, uint32_t joint);
  void AddRefraction(CMeshInstance* instance, uint32_t joint);
  // The instance is going away: its records are passed over from now on.
  void RemoveInstance(const CMeshInstance* instance);

  // count -1: one map per reflection record. key: 16 bytes of the level.
  void AllocateMaps(int32_t count, const char* cacheFileName, const uint32_t key[4]);
  // The texture handle of the record's map, SharedMap for an index out of
  // range or a record without a map.
  int32_t GetMapTexture(int32_t record) const;
  // The device texture of that map, for the renderer to bind; null without.
  plat::gfx::BaseTexture* GetMapDeviceTexture(int32_t record);

  void Update(bool cullToView);
  void RenderEnvironmentMap(int32_t texture, const C3DVector& position, CMeshInstance* excluded,
                            uint32_t flags, float brightness);
  void PaintLightFlares(int32_t texture, const C3DVector& position, const CCachedLightState& cache,
                        bool clearFirst);
  void RenderRefraction();

  // The material the refraction shader draws with (the refraction texture),
  // or null while no refraction record exists.
  CMaterial* GetRefractionMaterial() { return m_RefractionTexture != nullptr ? &m_RefractionMaterial : nullptr; }

  // The six face cameras at a position.
  static void SetFaceCamera(CCamera& camera, int face, const C3DVector& position);

  CRenderContext* m_Context = nullptr;
  CSpacialHeirarchy* m_Occluders = nullptr;
  CTexture* m_GlowTexture = nullptr;
  int32_t m_SharedMap = -1;
  std::string m_CacheFileName;  // empty: no cache
  std::vector<ReflectionRecord> m_Reflections;
  std::vector<MapEntry> m_Maps;
  std::unique_ptr<CCachedLightState> m_CameraLightCache;
  std::vector<RefractionRecord> m_Refractions;
  std::unique_ptr<CTexture> m_RefractionTexture;
  CMaterial m_RefractionMaterial;

 private:
  bool RefreshFromJoint(CMeshInstance* instance, uint32_t joint, C3DVector* position, CBox& bounds);
  bool InView(const CBox& bounds);
  // The part of the refraction texture the panes in view can read (pixels,
  // x and y); false when none of it is on the screen.
  bool RefractionArea(CBox& area) const;
  void CreateRefractionTexture();
  void WriteCacheHeader(uint32_t count, const uint32_t key[4]);

  CReflectionLevel* m_Level = nullptr;
  std::unique_ptr<CReflectionLevel> m_OwnedLevel;
  // The main camera's view volume, rebuilt each frame in place.
  CPolyhedron m_ViewVolume;
  bool m_ViewVolumeValid = false;
  uint8_t m_PlaneCache = 0;
  // Scratch lists, kept to reuse their room from frame to frame.
  BoundedObjectList m_Found;
  BoundedObjectList m_RefractionObjects;
  CCamera m_FaceCamera;
  CDeviceCubeMaps m_DeviceCubeMaps;
};
