/*
 * Renders a scene's surroundings into cube maps for reflective mesh joints, and the view behind
 * refraction panes into one flat texture. Init comes first, then joints are registered and
 * AllocateMaps builds a shared cube and a pool of cubes with an optional cache file. Update then
 * runs per frame: it builds the view volume, refreshes the shared cube, renders the refraction
 * texture, and gives reflections in view a cube that is loaded from the cache or rendered. The
 * render passes share the scratch members m_FaceCamera and m_Found, borrow the context's camera
 * through SavedView, and return the render target to the back buffer before that view is restored.
 */
#include "render/effects/lighting/ReflectionManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/spatial/OctreeNode.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/spatial/SpacialQuery.h"
#include "core/text/KeyValueParser.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Types.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/Light.h"
#include "render/device/RasterizerInterface.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Stands for "no cube texture" and "no face" in SetTextureRenderTarget. With a null texture as
// well, the call makes the back buffer the target again.
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;
constexpr uint32_t kBlendMultiply = 0x200000;
constexpr uint32_t kBlendRestore = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Ninety degrees in radians. With an aspect of 1, six such views meet at their edges and cover all
// directions without gap or overlap.
constexpr float kFaceFov = 1.5707964f;
// Where the sky's slice of the depth range starts.
constexpr float kSkySliceNear = 0.95f;

// View axis and up axis of each cube face.
struct FaceAxes {
  C3DVector view, up;
};
// Indexed by the face number that also goes to SetTextureRenderTarget, in the order +x, -x, +y,
// -y, +z, -z. The two y faces need a z axis as up, because up has to be perpendicular to the view
// axis for SetFaceCamera's cross product.
const FaceAxes kFaces[6] = {
    {C3DVector(1, 0, 0), C3DVector(0, 1, 0)},  {C3DVector(-1, 0, 0), C3DVector(0, 1, 0)},
    {C3DVector(0, 1, 0), C3DVector(0, 0, -1)}, {C3DVector(0, -1, 0), C3DVector(0, 0, 1)},
    {C3DVector(0, 0, 1), C3DVector(0, 1, 0)},  {C3DVector(0, 0, -1), C3DVector(0, 1, 0)},
};

// Grows rect (pixels of a square target of `size`, top-left origin) by where
// the corners of the box, carried by `place` when given, land through the
// view and projection; false when a corner lies at or behind the eye's
// plane, where the box's picture has no bound.
bool GrowByScreenBox(const CMatrix4x4& viewProjection, const CBox& box, const COrientation* place, float size,
                     bool& any, CBox& rect) {
  // The three low bits of the index choose min or max on each axis: corner 5 (binary 101) is max
  // x, min y, max z.
  for (int corner = 0; corner < 8; ++corner) {
    C3DVector p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                (corner & 4) ? box.max.z : box.min.z);
    if (place != nullptr) p = place->TransformPoint(p);
    C4DVector clip;
    TransformPoint4(clip, viewProjection, p);
    // Written as a negated comparison so that a NaN w also ends here. Earlier corners may already
    // have grown the rectangle, so a caller must not use it after false.
    if (!(clip.w > 1e-4f)) return false;
    // Clip space runs from -1 to 1 with y up, pixels from 0 to size with y down. For a size of
    // 512, x/w = 0.5 gives 384 and y/w = 0.5 gives 128.
    const C3DVector at((clip.x / clip.w * 0.5f + 0.5f) * size, (0.5f - clip.y / clip.w * 0.5f) * size, 0.0f);
    // The first point starts the rectangle, so the caller's initial box never counts as part of
    // it. The flag lives with the caller, which lets several boxes grow one rectangle over several
    // calls.
    if (!any)
      rect = CBox(at, at);
    else
      rect.ExtendToPoint(at);
    any = true;
  }
  return true;
}

CRasterizerInterface* RasterizerOf(CRenderContext* context) {
  return context != nullptr ? context->GetRasterizer() : nullptr;
}

uint32_t BackBufferFormat(CRasterizerInterface* renderer) {
  const CSurfaceLock* surface = renderer != nullptr ? renderer->GetSurfaceLock() : nullptr;
  // A format of 0 counts as unknown, and so does a missing renderer or surface; 32-bit colour with
  // alpha is used then.
  return surface != nullptr && surface->m_Format != 0 ? surface->m_Format
                                                      : plat::gfx::ToU32(plat::gfx::Format::A8R8G8B8);
}

bool DebugKeys(int a, int b, int c) {
  return DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld(a) && plat::input::IsKeyHeld(b) &&
         plat::input::IsKeyHeld(c);
}

// Two unit vectors perpendicular to a unit direction and to each other.
void Perpendiculars(const C3DVector& d, C3DVector& a, C3DVector& b) {
  // The helper axis must not be nearly parallel to d, or the cross product would shrink towards
  // zero and could not be normalized. From |d.z| = 0.9 upwards the x axis takes over, since |d.x|
  // is then at most about 0.44.
  const C3DVector helper = std::fabs(d.z) < 0.9f ? C3DVector(0, 0, 1) : C3DVector(1, 0, 0);
  a = Normalized(CrossProduct(d, helper));
  // Needs no normalizing: d and a are unit vectors at right angles, so their product already has
  // length 1.
  b = CrossProduct(d, a);
}

CLightList* LightsOf(CRenderContext* context) {
  CEnvironmentContext* environment = context != nullptr ? context->GetEnvironment() : nullptr;
  return environment != nullptr ? environment->m_pLights : nullptr;
}

float GameTimeOf(CRenderContext* context) {
  CEnvironmentContext* environment = context != nullptr ? context->GetEnvironment() : nullptr;
  return environment != nullptr ? static_cast<float>(environment->GetGameTime()) : 0.0f;
}

// The render context's camera and viewport, given back when it goes.
class SavedView {
 public:
  // Camera and viewport are copied, not referenced, because the passes overwrite the context's own
  // during their work. An instance must go out of scope only after the render target is the back
  // buffer again, as its destructor sets the main viewport.
  explicit SavedView(CRenderContext& context) : m_Context(context), m_Camera(context.GetCamera()) {
    std::copy(context.m_Viewport, context.m_Viewport + 6, m_Viewport);
  }
  ~SavedView() { m_Context.SetCamera(m_Camera, m_Viewport); }
  SavedView(const SavedView&) = delete;
  SavedView& operator=(const SavedView&) = delete;
  const CCamera& Camera() const { return m_Camera; }

 private:
  CRenderContext& m_Context;
  CCamera m_Camera;
  float m_Viewport[6];
};

}  // namespace

bool IsEnvironmentCacheCurrent(const uint8_t* bytes, uint32_t size, uint32_t count, const uint32_t key[4]) {
  // The size must match exactly, so the copy below can neither read past the buffer nor accept a
  // header of another layout.
  if (bytes == nullptr || size != kEnvironmentCacheHeaderBytes) return false;
  EnvironmentCacheHeader header;
  std::memcpy(&header, bytes, sizeof(header));
  // The map count is part of the test because the cache stores cubes by map index: a file made for
  // another number of maps is rejected even when its key fits.
  return header.Version == kEnvironmentCacheVersion && header.Count == count &&
         std::memcmp(header.Key, key, sizeof(header.Key)) == 0;
}

CReflectionManager::CReflectionManager() = default;

CReflectionManager::~CReflectionManager() = default;

void CReflectionManager::Init(CRenderContext* context, CSpacialHeirarchy* occluders, CTexture* glowTexture) {
  // The other methods reach the renderer through m_Context, so this has to run before
  // AddRefraction and AllocateMaps create textures.
  m_Context = context;
  m_Occluders = occluders;
  m_GlowTexture = glowTexture;
  // The glow texture is the level's glow emitters' too: its blend mode stays
  // theirs (the flares are drawn with it as it is).
  m_CameraLightCache = std::make_unique<CCachedLightState>();
}

// Answers the record's index, which GetMapTexture and GetMapDeviceTexture take. Without joint text
// the brightness is 1 and light flares are on. No map is bound here; Update does that once the
// joint's box passes its checks.
int32_t CReflectionManager::AddReflection(CMeshInstance* instance, uint32_t joint) {
  ReflectionRecord record;
  record.Instance = instance;
  record.JointIndex = joint;
  record.LightCache = std::make_unique<CCachedLightState>();
  const CShadedMesh* mesh = instance != nullptr ? instance->m_pSourceMesh : nullptr;
  const char* text = mesh != nullptr ? mesh->GetJointData(joint) : nullptr;
  record.Brightness = text != nullptr ? GetKeyValueFloat(text, "Brightness", 1.0f) : 1.0f;
  const float flares = text != nullptr ? GetKeyValueFloat(text, "UseLightFlares", 1.0f) : 1.0f;
  record.RecordFlags = flares != 0.0f ? kReflectionUseLightFlares : 0;
  m_Reflections.push_back(std::move(record));
  return static_cast<int32_t>(m_Reflections.size() - 1);
}

void CReflectionManager::AddRefraction(CMeshInstance* instance, uint32_t joint) {
  RefractionRecord record;
  record.Instance = instance;
  record.JointIndex = joint;
  m_Refractions.push_back(record);
  // The texture is made with the first pane and shared by all later ones; as long as it is null,
  // RenderRefraction returns at once. A renderer must be reachable by now, since the texture
  // exists after this call and its device copy is not tried again here.
  if (m_RefractionTexture == nullptr) CreateRefractionTexture();
}

// Records are emptied rather than erased, because callers hold indices into m_Reflections. Update,
// RenderRefraction and RefractionArea skip records with a null instance.
void CReflectionManager::RemoveInstance(const CMeshInstance* instance) {
  if (instance == nullptr) return;
  for (ReflectionRecord& record : m_Reflections)
    if (record.Instance == instance) record.Instance = nullptr;
  for (RefractionRecord& record : m_Refractions)
    if (record.Instance == instance) record.Instance = nullptr;
}

void CReflectionManager::CreateRefractionTexture() {
  CRasterizerInterface* renderer = RasterizerOf(m_Context);
  const uint32_t size = kRefractionTextureSize;
  std::vector<uint32_t> pixels(size_t(size) * size, 0u);
  m_RefractionTexture = std::make_unique<CTexture>();
  // Four bytes per pixel with alpha in the top byte, then red, green and blue in the lowest, all
  // starting as zero.
  m_RefractionTexture->Create(pixels.data(), 4, size, size, 0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u,
                              0, "Refraction Texture", true);
  m_RefractionTexture->SetFlags(0x100, 0, 0, false);
  m_RefractionTexture->SetFlagWord(m_RefractionTexture->GetFlags() | 0xC0000u);
  m_RefractionTexture->UpdateDerivedFlags();
  m_RefractionMaterial.SetTexture(m_RefractionTexture.get());
  if (renderer != nullptr && m_RefractionTexture->GetBitmap() != nullptr)
    renderer->CreateCustomTexture(m_RefractionTexture->GetBitmap(), BackBufferFormat(renderer), size, size, 1,
                                  true, false, false, false, false);
}

// Writes an archive that holds just the header as chunk 0; Update adds the faces behind it as maps
// are rendered. Version is not set here, so the header struct's own initial value must equal
// kEnvironmentCacheVersion for IsEnvironmentCacheCurrent to accept the file later.
void CReflectionManager::WriteCacheHeader(uint32_t count, const uint32_t key[4]) {
  EnvironmentCacheHeader header;
  header.Count = count;
  std::memcpy(header.Key, key, sizeof(header.Key));
  const std::filesystem::path path(m_CacheFileName);
  std::error_code error;
  // The error code overload keeps a failure from throwing. A folder that could not be made shows
  // up as a failed write below.
  if (path.has_parent_path() && !plat::fs::IsDirectory(path.parent_path().string()))
    std::filesystem::create_directories(path.parent_path(), error);
  const void* data[1] = {&header};
  const uint32_t sizes[1] = {kEnvironmentCacheHeaderBytes};
  const uint32_t indices[1] = {0};
  if (!WriteChunkArchive(m_CacheFileName.c_str(), 1, data, sizes, indices)) {
    DebugPrintf("Error Creating File: '%s' - Check Path and File Attributes!\n", m_CacheFileName.c_str());
    // Rendering goes on without a cache.
    m_CacheFileName.clear();
  }
}

// A negative count asks for one cube per reflection registered so far, so such a call belongs
// after the AddReflection calls. A smaller count is allowed: records that find no free cube use
// the shared one.
void CReflectionManager::AllocateMaps(int32_t count, const char* cacheFileName, const uint32_t key[4]) {
  if (count < 0) count = static_cast<int32_t>(m_Reflections.size());
  DebugPrintf("CReflectionManager: Allocating %d Custom Reflection Maps!\n", count);
  m_CacheFileName = cacheFileName != nullptr ? cacheFileName : "";
  if (!m_CacheFileName.empty()) {
    static const uint32_t kNoKey[4] = {0, 0, 0, 0};
    const uint32_t* levelKey = key != nullptr ? key : kNoKey;
    CChunkFileRef header;
    header.Set(m_CacheFileName.c_str(), 0);
    uint32_t size = 0;
    // A file that does not exist gives null bytes, which fail the check below, so a first run and
    // an outdated cache both end in a new header.
    uint8_t* bytes = plat::fs::Exists(m_CacheFileName) ? header.Read(&size) : nullptr;
    const bool current = IsEnvironmentCacheCurrent(bytes, size, static_cast<uint32_t>(count), levelKey);
    if (bytes != nullptr) ReleaseFileBuffer(bytes);
    if (!current) WriteCacheHeader(static_cast<uint32_t>(count), levelKey);
  }
  CRasterizerInterface* renderer = RasterizerOf(m_Context);
  const uint32_t format = BackBufferFormat(renderer);
  // Answers -1 without a renderer. That index is harmless to the passes, since
  // RenderEnvironmentMap and PaintLightFlares return on a negative texture.
  const auto newCube = [&]() {
    return renderer != nullptr ? renderer->CreateCustomTexture(nullptr, format, kEnvironmentMapSize,
                                                               kEnvironmentMapSize, 1, true, false, false, true,
                                                               false)
                               : -1;
  };
  // The old indices point into the pool that is about to be replaced. Left in place, they would
  // tie records to new entries that still count as free, and two records could share one cube.
  for (ReflectionRecord& record : m_Reflections) record.MapIndex = -1;
  m_SharedMap = newCube();
  m_Maps.clear();
  m_Maps.reserve(static_cast<size_t>(count));
  // An Owner of -1 marks the entry as free, and Faces of 0 as not rendered yet; Update tests both.
  for (int32_t i = 0; i < count; ++i) m_Maps.push_back(MapEntry{-1, newCube(), 0});
}

plat::gfx::BaseTexture* CReflectionManager::GetMapDeviceTexture(int32_t record) {
  CCubeMapStore* store = CubeMapStoreOf(RasterizerOf(m_Context), m_DeviceCubeMaps);
  return store != nullptr ? store->GetCustomDeviceTexture(GetMapTexture(record)) : nullptr;
}

// Falls back to the shared cube for an index out of range and for a record without a map, so a
// reflection has something to show before its own cube is assigned.
int32_t CReflectionManager::GetMapTexture(int32_t record) const {
  if (record < 0 || static_cast<size_t>(record) >= m_Reflections.size()) return m_SharedMap;
  const int32_t map = m_Reflections[static_cast<size_t>(record)].MapIndex;
  if (map < 0 || static_cast<size_t>(map) >= m_Maps.size()) return m_SharedMap;
  return m_Maps[static_cast<size_t>(map)].Texture;
}

void CReflectionManager::SetFaceCamera(CCamera& camera, int face, const C3DVector& position) {
  const FaceAxes& axes = kFaces[face];
  // Row 0 looks forward, row 1 is the side axis and row 2 is up. For face 0, view (1, 0, 0) and up
  // (0, 1, 0) give the side (0, 0, 1).
  camera.m_Orientation.rows[0] = axes.view;
  camera.m_Orientation.rows[1] = CrossProduct(axes.view, axes.up);
  camera.m_Orientation.rows[2] = axes.up;
  camera.m_Orientation.position = position;
  camera.SetFov(kFaceFov);
  camera.SetAspect(1.0f);
  // The camera starts as a copy of the main one, so a partial view rectangle or an orthographic
  // projection would carry over into the faces; both are reset here.
  camera.m_ViewLeft = camera.m_ViewTop = 0.0f;
  camera.m_ViewRight = camera.m_ViewBottom = 1.0f;
  camera.DisableOrthographic();
}

// Reads a box joint's payload, six floats (24 bytes) holding the min and max corners relative to
// the joint. On false, position and bounds are left as they were. Only the joint's position is
// applied, not its rotation: corners (-1, -1, -1) and (1, 1, 1) at (10, 0, 5) give a box from (9,
// -1, 4) to (11, 1, 6).
bool CReflectionManager::RefreshFromJoint(CMeshInstance* instance, uint32_t joint, C3DVector* position,
                                          CBox& bounds) {
  const CShadedMesh* mesh = instance != nullptr ? instance->m_pSourceMesh : nullptr;
  if (mesh == nullptr || joint >= mesh->GetNumJoints()) return false;
  const CXFormBlob& blob = mesh->m_Joints[joint];
  if (blob.m_Type != kJointBox || blob.GetPayloadSize() < 24) return false;
  float box[6];
  // Copied out because the payload is raw bytes, which need not be aligned for floats.
  std::memcpy(box, blob.GetPayload(), sizeof(box));
  C3DVector at;
  instance->GetJointPosition(at, static_cast<int32_t>(joint));
  if (position != nullptr) *position = at;
  bounds = CBox(at + C3DVector(box[0], box[1], box[2]), at + C3DVector(box[3], box[4], box[5]));
  return true;
}

// Depends on the volume Update builds at its start; as long as that is invalid, nothing counts as
// in view. Any answer of zero or more from the box test counts as visible.
bool CReflectionManager::InView(const CBox& bounds) {
  if (!m_ViewVolumeValid) return false;
  return m_ViewVolume.ContainsBox(bounds, false, &m_PlaneCache) >= 0;
}

void CReflectionManager::Update(bool cullToView) {
  CRasterizerInterface* renderer = RasterizerOf(m_Context);
  if (m_Context == nullptr || renderer == nullptr) return;
  const CCamera& camera = m_Context->GetCamera();
  // Has to come before RenderRefraction and the reflection loop, which both cull against this
  // volume through InView.
  m_ViewVolumeValid = m_ViewVolume.FromCamera(camera, camera.m_Orthographic != 0);
  const float time = GameTimeOf(m_Context);

  bool changed = false;
  if (CLightList* lights = LightsOf(m_Context); lights != nullptr && m_CameraLightCache != nullptr) {
    const C3DVector eye = camera.m_Orientation.position;
    changed = lights->UpdateCachedLighting(*m_CameraLightCache, &eye, time, 0x400, 0x01);
  }

  const bool sky = m_Level != nullptr && m_Level->HasSkyMesh();
  const uint32_t sharedState = renderer->GetCustomTextureState(m_SharedMap);
  // A shared cube not produced yet gets the sky, taken from the middle of the world box at a
  // quarter of its brightness, with the camera's light flares on top. After that it is repainted
  // only in a level without a sky mesh, when the lights around the camera have changed.
  if (sharedState == kTextureStateNotProduced) {
    if (sky) {
      C3DVector centre;
      if (m_Occluders != nullptr && m_Occluders->GetRoot() != nullptr) {
        const CBox& world = m_Occluders->GetRoot()->GetBox();
        centre = (world.min + world.max) * 0.5f;
      }
      RenderEnvironmentMap(m_SharedMap, centre, nullptr, kEnvMapEffects, 0.25f);
    }
    if (m_CameraLightCache != nullptr)
      PaintLightFlares(m_SharedMap, camera.m_Orientation.position, *m_CameraLightCache, false);
  } else if (sharedState != kTextureStateNoDeviceCopy && changed && !sky && m_CameraLightCache != nullptr) {
    PaintLightFlares(m_SharedMap, camera.m_Orientation.position, *m_CameraLightCache, false);
  }

  RenderRefraction();

  // Held with diagnostics on, the keys make each reflection that passes the culling render again
  // and skip the load from the cache. The new result still replaces the cached one.
  const bool forced = DebugKeys(plat::input::VK_SHIFT, plat::input::VK_CONTROL, 'R');
  for (size_t i = 0; i < m_Reflections.size(); ++i) {
    ReflectionRecord& record = m_Reflections[i];
    if (record.Instance == nullptr) continue;
    if (!RefreshFromJoint(record.Instance, record.JointIndex, &record.Position, record.Bounds)) continue;
    if (cullToView && !InView(record.Bounds)) continue;
    // Cubes are handed out on first need, so records that never come into view take none. When the
    // pool is used up, the record keeps showing the shared cube and asks again on the next Update.
    if (record.MapIndex < 0) {
      auto free = std::find_if(m_Maps.begin(), m_Maps.end(), [](const MapEntry& e) { return e.Owner == -1; });
      if (free == m_Maps.end()) continue;
      // Owner only marks the entry as taken; the link from record to cube is MapIndex.
      free->Owner = 0;
      record.MapIndex = static_cast<int32_t>(free - m_Maps.begin());
    }
    MapEntry& entry = m_Maps[static_cast<size_t>(record.MapIndex)];
    const uint32_t state = renderer->GetCustomTextureState(entry.Texture);
    if (state == kTextureStateNoDeviceCopy) continue;
    // A cube is kept when it has been produced, its faces are marked as filled and its record is
    // not dirty. If any one of these fails, it is filled again.
    if (!forced && state != kTextureStateNotProduced && entry.Faces != 0 && !record.Dirty) continue;
    CChunkFileRef cache;
    // Chunk 0 is the header, so map i owns chunks 6i + 1 to 6i + 6. Map 2 uses 13 to 18, and the
    // file must hold at least 19 chunks (6 * 2 + 7) before a load is tried.
    if (!m_CacheFileName.empty()) cache.Set(m_CacheFileName.c_str(), 6 * record.MapIndex + 1);
    CCubeMapStore* store = CubeMapStoreOf(renderer, m_DeviceCubeMaps);
    const bool loaded = !forced && !m_CacheFileName.empty() && store != nullptr &&
                        GetChunkCount(m_CacheFileName.c_str()) >= uint32_t(6 * record.MapIndex + 7) &&
                        store->LoadCustomTextureFromChunk(entry.Texture, cache);
    if (!loaded) {
      // The reflecting instance is left out of its own cube, as the view point lies at its joint
      // and it could hide the surroundings.
      RenderEnvironmentMap(entry.Texture, record.Position, record.Instance, kEnvMapRecord, record.Brightness);
      if ((record.RecordFlags & kReflectionUseLightFlares) != 0) {
        if (CLightList* lights = LightsOf(m_Context))
          lights->UpdateCachedLighting(*record.LightCache, &record.Position, time, 0x400, 0x01);
        PaintLightFlares(entry.Texture, record.Position, *record.LightCache, false);
      }
      // Saved after the flares are painted, so a cube loaded from the cache already contains them
      // and needs no second pass.
      if (!m_CacheFileName.empty() && store != nullptr) store->SaveCustomTextureToChunk(entry.Texture, cache);
    }
    // Set for loaded and rendered cubes alike, so the test above skips this entry on the next
    // frames.
    entry.Faces = 6;
    record.Dirty = false;
  }
}

// Fills the six faces from one point. Per face it collects the objects in the face's frustum,
// draws them and the level's passes as the flags ask, adds the effects in the far depth slice and
// finally darkens the result. A brightness of 1 or more leaves the picture as drawn.
void CReflectionManager::RenderEnvironmentMap(int32_t texture, const C3DVector& position,
                                              CMeshInstance* excluded, uint32_t flags, float brightness) {
  CRasterizerInterface* renderer = RasterizerOf(m_Context);
  if (renderer == nullptr || texture < 0) return;
  const SavedView saved(*m_Context);
  // Starting from the main camera keeps its remaining settings, such as the near plane;
  // SetFaceCamera replaces only direction, position and projection shape.
  m_FaceCamera = saved.Camera();
  SetFaceCamera(m_FaceCamera, 0, position);
  const CShadedMesh* mesh = excluded != nullptr ? excluded->m_pSourceMesh : nullptr;
  if (flags & kEnvMapLevel) {
    const char* meshName = mesh != nullptr && mesh->GetName() != nullptr ? mesh->GetName() : "No Mesh";
    std::string jointName = "No Joint";
    if (mesh != nullptr) {
      for (const ReflectionRecord& record : m_Reflections) {
        if (record.Instance != excluded) continue;
        if (const MeshJointRecord* joint = mesh->GetJointRecord(static_cast<int32_t>(record.JointIndex)))
          jointName = joint->m_Name;
        break;
      }
    }
    DebugPrintf("CReflectionManager: Rendering Environment into Map #%d for mesh %s - %s\n", texture, meshName,
                jointName.c_str());
  }
  const bool terrain = (flags & kEnvMapLevel) != 0;
  const bool imposters = (flags & kEnvMapImposters) != 0;
  // Opened once for all six faces and closed by EndFaceView after the loop. Both calls must keep
  // the same condition, or the pair comes apart.
  if (m_Level != nullptr && (terrain || imposters)) m_Level->BeginFaceView(m_Context, m_FaceCamera, terrain, imposters);
  const bool sky = m_Level != nullptr && m_Level->HasSkyMesh();
  const float whole[6] = {0.0f, 0.0f, 0.0f, float(kEnvironmentMapSize), float(kEnvironmentMapSize), 1.0f};

  for (int face = 0; face < 6; ++face) {
    SetFaceCamera(m_FaceCamera, face, position);
    // Cleared outside the condition, so a face whose frustum cannot be built draws no objects left
    // from the face before.
    m_Found.clear();
    if ((flags & (kEnvMapLevel | kEnvMapImposters)) != 0 && m_Occluders != nullptr &&
        m_Occluders->GetRoot() != nullptr && m_FaceCamera.BuildFrustum(false)) {
      CSpacialQuery query;
      query.Set(CSpacialQuery::kNotOutside, nullptr, nullptr, m_FaceCamera.GetFrustum(), 0);
      m_Occluders->QueryExpression(query, &m_Found, kBoundedRenderable);
    }
    // Leaves the loop instead of returning, so the target reset and EndFaceView below still run.
    if (!renderer->SetTextureRenderTarget(nullptr, static_cast<uint32_t>(texture), static_cast<uint32_t>(face),
                                          true))
      break;
    m_Context->SetCamera(m_FaceCamera, whole);
    // A scene that did not begin must not be ended, so the face is skipped before any drawing and
    // before EndScene.
    if (!m_Context->BeginScene(whole, renderer, true)) continue;
    m_Context->Clear(true, !sky, kOpaqueBlack);
    // Done per face, because one instance can reach into several faces and has to be drawn in each
    // of them.
    if (m_Level != nullptr) m_Level->ResetInstanceDrawStamps();
    if ((flags & (kEnvMapLevel | kEnvMapImposters)) != 0) {
      for (CBoundedObject* object : m_Found)
        if (object->m_RenderInstance != excluded) object->Render(m_Context);
      if (m_Level != nullptr) {
        m_Level->DrawImposters(m_Context);
        if (flags & kEnvMapLevel) m_Level->DrawObjectPass(m_Context);
      }
    }
    m_Context->Flush();
    if ((flags & kEnvMapEffects) && m_Level != nullptr)
      m_Level->DrawEffects(m_Context, m_FaceCamera, kSkySliceNear, 1.0f);
    if (brightness < 1.0f) {
      // A grey quad just past the near plane, wide enough to cover the
      // whole face, multiplied into what the face holds.
      const float nearPlane = m_FaceCamera.m_Near;
      const COrientation& frame = m_FaceCamera.m_Orientation;
      // At 1.2 near planes from the eye a 90 degree view reaches 1.2 near planes to each side, and
      // the quad reaches 1.5. With a near plane of 0.1 that is 0.15 against the 0.12 needed.
      const C3DVector centre = position + frame.rows[0] * (1.2f * nearPlane);
      const C3DVector side = frame.rows[1] * (1.5f * nearPlane);
      const C3DVector up = frame.rows[2] * (1.5f * nearPlane);
      // A brightness of 0.25 gives 63 (0x3F) and the colour 0xFF3F3F3F, which leaves about a
      // quarter of each channel after the multiply.
      const auto grey = static_cast<uint32_t>(std::clamp(brightness, 0.0f, 1.0f) * 255.0f);
      const uint32_t colour = 0xFF000000u | grey << 16 | grey << 8 | grey;
      renderer->SetBlendOverride(kBlendMultiply);
      m_Context->DrawTexturedQuad(centre + side + up, centre - side + up, centre - side - up, centre + side - up,
                                  colour, true, nullptr, nullptr);
      // Must come before the blend is restored: a quad still queued at that point would be drawn
      // without the multiply and cover the face in plain grey.
      m_Context->Flush();
      renderer->SetBlendOverride(kBlendRestore);
    }
    m_Context->EndScene();
  }

  // Also reached after a failed face. It has to precede the end of the function, where SavedView
  // puts the main viewport back.
  renderer->SetTextureRenderTarget(nullptr, kNoTarget, kNoTarget, true);
  if (m_Level != nullptr && (terrain || imposters)) m_Level->EndFaceView(m_Context);
  if (DebugKeys(plat::input::VK_CONTROL, plat::input::VK_SHIFT, 'O')) {
    char name[32];
    std::snprintf(name, sizeof(name), "envmap%d", texture);
    if (CCubeMapStore* store = CubeMapStoreOf(renderer, m_DeviceCubeMaps)) store->SaveCustomTexture(texture, name);
  }
  if (flags & kEnvMapLevel) DebugPrintf("CReflectionManager: Done Rendering Environment into Map #%d\n", texture);
}

// Draws each light of the cache as a glow quad around the given point, on all six faces. The cache
// is only read, so the caller brings it up to date with UpdateCachedLighting first.
void CReflectionManager::PaintLightFlares(int32_t texture, const C3DVector& position,
                                          const CCachedLightState& cache, bool clearFirst) {
  CRasterizerInterface* renderer = RasterizerOf(m_Context);
  if (renderer == nullptr || texture < 0) return;
  const SavedView saved(*m_Context);
  m_FaceCamera = saved.Camera();
  const float whole[6] = {0.0f, 0.0f, 0.0f, float(kEnvironmentMapSize), float(kEnvironmentMapSize), 1.0f};
  for (int face = 0; face < 6; ++face) {
    if (!renderer->SetTextureRenderTarget(nullptr, static_cast<uint32_t>(texture), static_cast<uint32_t>(face),
                                          true))
      break;
    SetFaceCamera(m_FaceCamera, face, position);
    m_Context->SetCamera(m_FaceCamera, whole);
    if (!m_Context->BeginScene(whole, renderer, true)) continue;
    m_Context->Clear(true, clearFirst, kOpaqueBlack);
    for (const auto& entry : cache.m_Entries) {
      // Entries not seen in the last gathering, without weight or without a light add no flare.
      if (entry == nullptr || !entry->m_Seen || entry->m_Weight <= 0.0f || entry->m_pLight == nullptr) continue;
      const CLight& light = *entry->m_pLight;
      C3DVector direction;
      if (light.m_Type == kLightDirectional) {
        // Row 0 is the way the light shines, so its negative points back to where the light comes
        // from.
        direction = light.m_World.rows[0] * -1.0f;
      } else {
        direction = light.m_World.position - position;
        const float length = direction.Length();
        // The guard keeps a light that sits on the view point from dividing by zero.
        direction = direction * (1.0f / (length < 1e-6f ? 1.0f : length));
      }
      // Every flare sits 10 units away whatever the light's real distance, so its size on the face
      // follows from colour and weight alone.
      const C3DVector centre = position + direction * 10.0f;
      float c[3] = {std::fabs(light.m_Color[0]), std::fabs(light.m_Color[1]), std::fabs(light.m_Color[2])};
      std::sort(c, c + 3);
      // After the sort c[2] is the strongest channel, and the other two add a quarter each. White
      // at weight 1 gives (1 + 0.5) * 4.5 + 0.5 = 7.25 units, at weight 0.1 it gives 1.175; the
      // 0.5 keeps faint lights from vanishing.
      const float half = (c[2] + 0.25f * (c[1] + c[0])) * entry->m_Weight * 4.5f + 0.5f;
      uint32_t colour = 0xFF000000u;
      for (int k = 0; k < 3; ++k) {
        // Clamped per channel, so a channel above 1 cannot spill into its neighbour's bits and a
        // negative one turns to 0. Colour (1, 0.5, 0) at weight 1 becomes 0xFFFF7F00.
        const float value = std::clamp(light.m_Color[k] * entry->m_Weight * 255.0f, 0.0f, 255.0f);
        colour |= static_cast<uint32_t>(value) << (16 - 8 * k);
      }
      C3DVector a, b;
      Perpendiculars(direction, a, b);
      // The same quad is drawn twice, so the glow texture's blend is applied twice per light.
      for (int pass = 0; pass < 2; ++pass)
        m_Context->DrawBeam3D(centre, a * half, b * half, m_GlowTexture, colour, 0.0f, 0.0f, 1.0f, 1.0f);
    }
    m_Context->Flush();
    m_Context->EndScene();
  }
  renderer->SetTextureRenderTarget(nullptr, kNoTarget, kNoTarget, true);
}

// Finds the pixels of the refraction texture that visible panes can read, as one rectangle around
// them all. It relies on the Visible flags and Bounds that RenderRefraction refreshes just before,
// and answers false when there is nothing worth drawing.
bool CReflectionManager::RefractionArea(CBox& area) const {
  const CCamera& camera = m_Context->GetCamera();
  const CMatrix4x4 viewProjection = camera.GetRenderViewMatrix().Multiply(camera.GetProjectionMatrix());
  const auto size = static_cast<float>(kRefractionTextureSize);
  bool any = false;
  float bend = 0.0f;
  for (const RefractionRecord& record : m_Refractions) {
    if (record.Instance == nullptr || !record.Visible) continue;
    // The pane's mesh, which the refraction shader draws, and the joint's
    // box around what it shows.
    const CShadedMesh* mesh = record.Instance->m_pSourceMesh;
    // The joint's box is already in world space, while the mesh's bounds are local and need the
    // instance's transform. If either reaches the eye's plane, the whole texture is taken and the
    // other panes no longer matter.
    if (!GrowByScreenBox(viewProjection, record.Bounds, nullptr, size, any, area) ||
        (mesh != nullptr && !GrowByScreenBox(viewProjection, mesh->GetBounds(),
                                             &record.Instance->GetWorldTransform(), size, any, area))) {
      area = CBox(C3DVector(0.0f, 0.0f, 0.0f), C3DVector(size, size, 1.0f));
      return true;
    }
    const CSpaceWarpRecord* warp =
        record.Instance->m_pSource != nullptr ? record.Instance->m_pSource->m_SpaceWarp : nullptr;
    if (warp != nullptr) bend = std::max(bend, std::fabs(warp->m_Refraction));
  }
  if (!any) return false;
  // The shader moves its reads by up to a tenth of the refraction (the
  // normal's length) of the texture; filtering reads a texel further.
  const float margin = 0.1f * bend * size + 2.0f;
  // With a size of 512 and a refraction of 0.5 the margin is 25.6 + 2 = 27.6 pixels; a left edge
  // at 10 is then held at 0.
  area.min.x = std::max(0.0f, area.min.x - margin);
  area.min.y = std::max(0.0f, area.min.y - margin);
  area.max.x = std::min(size, area.max.x + margin);
  area.max.y = std::min(size, area.max.y + margin);
  area.min.z = 0.0f;
  area.max.z = 1.0f;
  // A rectangle wholly outside the texture turns inside out through the clamping and fails here:
  // 600 to 700 in a size of 512 becomes 572 to 512 with a margin of 28.
  return area.max.x - area.min.x >= 1.0f && area.max.y - area.min.y >= 1.0f;
}

void CReflectionManager::RenderRefraction() {
  CRasterizerInterface* renderer = RasterizerOf(m_Context);
  if (m_RefractionTexture == nullptr || renderer == nullptr || !m_ViewVolumeValid) return;
  m_RefractionObjects.clear();
  for (RefractionRecord& record : m_Refractions) {
    // Cleared before the tests, so a pane that is removed, lost its joint or left the view does
    // not keep last frame's flag.
    record.Visible = false;
    if (record.Instance == nullptr) continue;
    if (!RefreshFromJoint(record.Instance, record.JointIndex, nullptr, record.Bounds)) continue;
    if (!InView(record.Bounds) || m_Occluders == nullptr || m_Occluders->GetRoot() == nullptr) continue;
    record.Visible = true;
    // m_Found holds one pane's objects at a time, and m_RefractionObjects gathers those of all
    // visible panes.
    m_Found.clear();
    m_Occluders->QueryBox(record.Bounds, &m_Found, kRefractionObjectFlags, 0);
    m_RefractionObjects.insert(m_RefractionObjects.end(), m_Found.begin(), m_Found.end());
  }
  CBox area;
  if (!m_RefractionObjects.empty() && RefractionArea(area)) {
    // Panes close together can find the same object. std::unique only drops equal neighbours, so
    // the sort must come first: A, B, A becomes A, A, B and then A, B.
    std::sort(m_RefractionObjects.begin(), m_RefractionObjects.end());
    m_RefractionObjects.erase(std::unique(m_RefractionObjects.begin(), m_RefractionObjects.end()),
                              m_RefractionObjects.end());
    // The pane shows what lies behind it: the ground, the imposters and the
    // sky as well as the objects near it, over a texture cleared each
    // frame (what it held is another frame's view, or nothing at all).
    if (renderer->SetTextureRenderTarget(m_RefractionTexture.get(), kNoTarget, kNoTarget, true)) {
      // The main camera's view, squeezed into the texture: the refraction
      // shader reads it at the screen position of what it draws.
      const SavedView saved(*m_Context);
      const CCamera& camera = saved.Camera();
      const float whole[6] = {0.0f, 0.0f, 0.0f, float(kRefractionTextureSize), float(kRefractionTextureSize),
                              1.0f};
      // The scene keeps the depths before the sky's far slice.
      const float scene[6] = {
          0.0f, 0.0f, 0.0f, float(kRefractionTextureSize), float(kRefractionTextureSize), kSkySliceNear};
      m_Context->SetCamera(camera, whole);
      if (m_Context->BeginScene(whole, renderer, true)) {
        // Only where a pane can read it: the rest of the texture is never
        // shown.
        renderer->SetScissor(&area);
        m_Context->Clear(true, true, kOpaqueBlack);
        // The clear ran with the full depth range; from here the objects and the ground get depths
        // 0 to 0.95, which leaves the rest to the sky drawn last.
        m_Context->SetCamera(camera, scene);
        if (m_Level != nullptr) m_Level->ResetInstanceDrawStamps();
        for (CBoundedObject* object : m_RefractionObjects) {
          const CMeshInstance* instance = object->m_RenderInstance;
          // Instances whose source is marked as refracting are left out, since they would be drawn
          // into the very texture they read from.
          if (instance != nullptr && instance->m_pSource != nullptr &&
              (instance->m_pSource->m_SourceFlags & kSourceRefraction) != 0)
            continue;
          object->Render(m_Context);
        }
        // The ground's and the imposters' sections beside the scissor would
        // draw no pixel.
        m_Context->SetCullRect(&area);
        if (m_Level != nullptr) m_Level->DrawRefractionBackground(m_Context);
        // Lifted again before the sky and the main view, which must not be culled to the panes'
        // rectangle.
        m_Context->SetCullRect(nullptr);
        // The queued draws have to go out while the scissor and the shortened depth range are
        // still set.
        m_Context->Flush();
        if (m_Level != nullptr && m_Level->HasSkyMesh()) {
          // The full range comes back first, because DrawEffects names its slice (0.95 to 1) in
          // terms of the whole depth range.
          m_Context->SetCamera(camera, whole);
          m_Level->DrawEffects(m_Context, camera, kSkySliceNear, 1.0f);
        }
        // The scissor is renderer state that SavedView does not restore, so it has to be removed
        // here or it would cut the main view.
        renderer->SetScissor(nullptr);
        m_Context->EndScene();
      }
      // The back buffer is the target again before the main view's
      // viewport comes back.
      renderer->SetTextureRenderTarget(nullptr, kNoTarget, kNoTarget, true);
    }
  }
  if (DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld('T') && m_RefractionTexture->GetBitmap())
    renderer->SaveTexture(m_RefractionTexture->GetBitmap(), "Refraction.tga");
  renderer->SetTextureRenderTarget(nullptr, kNoTarget, kNoTarget, true);
}
