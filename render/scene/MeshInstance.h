#pragma once
// One placed, animated copy of a source mesh. The instance is a scene node
// (its attached instances and bone nodes hang below it) and a renderable
// instance (what the renderer reads). It owns a skeleton of bone nodes for a
// skinned source, an instance for every child mesh of the source (some of
// them level-of-detail steps), its vertex colours and lighting stamps, and
// answers joint, bounds and pick queries.
//
// A root instance whose mesh has a lightmap coordinate set takes its baked
// lightmaps from the level's lightmap registry as it is made (through the
// provider below), or has them moved into its mesh's vertex colours.
// Reflection joints: ReflectionJoints.h.

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <vector>

#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/Material.h"
#include "render/device/RenderableInstance.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/KeySequenceXForm.h"
#include "render/scene/LightListInterface.h"
#include "render/scene/PartialRenderRecord.h"
#include "render/scene/PatchLodMesh.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SkeletonNodeInstance.h"
#include "render/scene/XFormNode.h"

class CBoundedObject;
class CTexture;
class RayInfo;

// Joint type of a camera marker.
inline constexpr uint32_t kJointCameraMarker = 107;
// Joint types the instance reads.
inline constexpr uint32_t kJointSequenceTable = 63;
inline constexpr uint32_t kJointAttachment = 1020;
inline constexpr uint32_t kJointLightSource = 10000;
inline constexpr uint32_t kJointMaterialAnim = 50001;
// Bytes of a light joint's light description.
inline constexpr uint32_t kLightDescriptionBytes = 120;
// The shadow rays of an instance's cached lighting pass objects of this
// filter unless the instance asks for all.
inline constexpr uint32_t kDefaultLightRayFilter = 0x400;

// The property record of a camera marker joint.
struct CCameraMarkerRecord {
  uint32_t kind = 1;
  float fieldOfView = 0.0f;
  float nearPlane = 0.0f;
  float farPlane = 0.0f;
};

// Per-vertex words of the vertex colour record: the height-fog factor, and
// the two words the drawing path keeps for the transformed vertex.
struct MeshVertexEntry {
  float m_Fog = 1.0f;
  uint32_t m_ViewVertex = 0;
  uint32_t m_Serial = 0;
};

// The pool the vertex colour records' arrays come from: a level makes and
// drops them by the ten thousand (one set per plant and part), and a pool
// hands back the blocks of the last level instead of asking the heap each
// time. Safe from any thread; it lives as long as the process.
std::pmr::memory_resource* GetVertexColourPool();

// One array of a vertex colour record. A level makes records by the ten
// thousand (one per plant and part), and until an instance is lit, fogged or
// drawn differently from its twins its arrays hold what every record of its
// mesh holds: such an array points at values the mesh's records share, and
// the record takes a copy of its own on its first write (Edit). Reads never
// copy.
template <typename T>
class CSharedColourArray {
 public:
  CSharedColourArray() = default;
  CSharedColourArray(const CSharedColourArray&) = delete;
  CSharedColourArray& operator=(const CSharedColourArray&) = delete;

  size_t size() const { return m_Size; }
  bool empty() const { return m_Size == 0; }
  const T* begin() const { return m_pData; }
  const T* end() const { return m_pData + m_Size; }
  const T& operator[](size_t i) const { return m_pData[i]; }
  // True while the values are the shared ones.
  bool IsShared() const { return m_pShared != nullptr; }
  const std::shared_ptr<const std::vector<T>>& GetShared() const { return m_pShared; }
  // Points at shared values (own storage is given back).
  void Share(std::shared_ptr<const std::vector<T>> values) {
    m_pShared = std::move(values);
    m_Own = std::pmr::vector<T>(GetVertexColourPool());
    m_pData = m_pShared->data();
    m_Size = m_pShared->size();
  }
  // Own values: count copies of value.
  void Assign(size_t count, const T& value) {
    m_pShared.reset();
    m_Own.assign(count, value);
    m_pData = m_Own.data();
    m_Size = m_Own.size();
  }
  // The record's own values, copied from the shared ones on the first call.
  std::span<T> Edit() {
    if (m_pShared != nullptr) {
      m_Own.assign(m_pShared->begin(), m_pShared->end());
      m_pShared.reset();
      m_pData = m_Own.data();
    }
    return {m_Own.data(), m_Own.size()};
  }

 private:
  std::shared_ptr<const std::vector<T>> m_pShared;
  std::pmr::vector<T> m_Own{GetVertexColourPool()};
  const T* m_pData = nullptr;
  size_t m_Size = 0;
};

// What the vertex colour records of one mesh share (MeshInstanceLighting.cpp).
struct CMeshColourDefaults;

// The per-instance colours of a mesh drawn without vertex buffers, and the
// lighting time stamps of its light-normal groups.
struct CVertexColourRecord {
  CSharedColourArray<MeshVertexEntry> m_Vertices;
  CSharedColourArray<uint32_t> m_CornerColours;  // three per face, 0xAARRGGBB
  // One per light-normal group; -FLT_MAX: never lit. Shared only while
  // every stamp is -FLT_MAX.
  CSharedColourArray<float> m_LightTimes;
  float m_IntervalStart = 0.0f;
  float m_IntervalEnd = 0.0f;
  float m_IntervalLength = 0.0f;
  float m_IntervalCurrent = 0.0f;
  std::pmr::vector<uint32_t> m_ChartFrameMarks{GetVertexColourPool()};  // one per face chart
  float m_InstanceFog = -1.0f;
  float m_LastFogParameter = -1.0f;
  float m_LastFogTop = -1.0f;
  uint8_t m_LastFogMode = 0;
  // The shared values the arrays came from, and which tint and opacity the
  // shared corner colours carry.
  std::shared_ptr<CMeshColourDefaults> m_pDefaults;
  uint64_t m_CornerKey = 0;
};

// The height fog an instance reads.
struct HeightFogSettings {
  uint8_t m_Enabled = 0;
  uint8_t m_Mode = 0;
  float m_Parameter = 0.0f;
  float m_TopHeight = 0.0f;
  float m_Scale = 0.0f;
};

// Query flags the pick reads.
namespace pickflags {
inline constexpr uint32_t kAlphaTest = 0x80;
inline constexpr uint32_t kSurfaceColour = 0x400;
inline constexpr uint32_t kTwoSided = 0x800;
inline constexpr uint32_t kSkipBlended = 0x1000;
inline constexpr uint32_t kAlphaColour = 0x2000;
}  // namespace pickflags

class CMeshLayer;
class CMeshSection;
class CMeshInstance;

// What the level's lightmap registry (render/effects) does for instances;
// the scene's host finds the current one (SceneHost.h). Without it
// instances load no lightmaps.
class CMeshLightmapProvider {
 public:
  virtual ~CMeshLightmapProvider() = default;
  // Finds or loads the lightmaps of a root instance's mesh (folder: where the
  // level keeps them, or null for beside the mesh file).
  virtual bool LoadLightmapData(CMeshInstance* instance, const char* folder) = 0;
  // Gives back the instance's hold on its lightmaps.
  virtual void ReleaseInstance(CMeshInstance* instance) = 0;
};
CMeshLightmapProvider* GetMeshLightmapProvider();
// The folder (ending in a separator) the next instance made looks for its
// lightmaps in; the level sets it while it loads, and the next root
// instance's initialisation uses it once and clears it.
void SetPendingLightmapFolder(const char* folder);
const char* GetPendingLightmapFolder();
// Called by the instance's destructor: gives its lightmaps back to the
// provider when it holds any.
void ReleaseInstanceLightmaps(CMeshInstance* instance);

class CMeshInstance : public CRenderableInstance, public CXFormNode {
 public:
  struct AttachedEntry {
    CMeshInstance* m_pInstance = nullptr;  // null for a child of the internal kind
    int32_t m_Joint = -1;
  };
  struct LodEntry {
    CMeshInstance* m_pInstance = nullptr;
    float m_Distance = 0.0f;
  };
  struct MaterialAnim {
    uint32_t m_FrameCount = 0;
    uint32_t m_Slot = 0;
    uint32_t m_Flags = 0;
    std::vector<uint32_t> m_Textures;
    bool m_Used = false;
  };

  CMeshInstance();
  ~CMeshInstance() override;

  // Node and renderable-instance operations. Evaluating the offset also
  // animates the textures when the instance is its own texture-animation
  // root and plays a sequence.
  void EvaluateOffset() override;
  const char* GetName() const override;
  void CollectLights(std::vector<CLight*>* lights) override;
  void OnOpacityChanged() override;
  bool IsSectionDrawn(uint32_t section, uint32_t frame) const override;
  CTexture* GetSectionTexture(uint32_t section) const override;
  // The material number of the section's first face, or -1.
  int64_t GetSectionMaterialNumber(uint32_t section) const;
  const COrientation* GetSectionTextureTransform(uint32_t section) const override;
  // The section's texture as the renderer's shaders take it; valid until
  // the next call.
  CMaterial* GetSectionMaterial(uint32_t section) const override;
  // The bone's skin matrix in the instance's space: its posed transform
  // after its inverse bind pose.
  const COrientation* GetJointSkinningTransform(int32_t joint) override;
  const COrientation& GetWorldTransform() override;
  // The root's lightmap for the section's first face, or null.
  CTexture* GetSectionLightmap(uint32_t section) const override;

  // Lightmaps. The root instance's list, by lightmap index (not owned: the
  // registry's entry owns them); the tree's meshes index it with their faces'
  // keys in the lightmap coordinate set.
  std::vector<CTexture*> m_Lightmaps;
  // The root's lightmap for the face, or null when the mesh has no lightmap
  // coordinate set or the index is past the list.
  CTexture* GetTriangleLightmap(uint32_t face) const;
  // Samples the root's lightmaps at each corner's lightmap coordinates into
  // the mesh's corner colours and the instance's colour buffer; the mesh
  // then draws with those colours (render flag 4) instead of lightmaps.
  void TransferLightmapsToVertexColors();

  // The world time the lighting stamps are measured in.
  static void SetWorldTime(float seconds);
  static float GetWorldTime();
  // The texture clock value of the last section texture size requests.
  uint32_t m_TextureClock = 0xFFFFFFFEu;
  // Loads the mesh through the process's resource table, then Init. The
  // attachment joints load their meshes the same way.
  bool InitFromMeshName(const char* path, const COrientation* transform, CMeshInstance* owner);
  void Init(CShadedMesh* mesh, const COrientation* transform, CMeshInstance* owner);

  // Animation. Sequences play as key-sequence operations on the instance's
  // own node (CXFormNode::AddKeySequence); the table is the source mesh's.
  // Without restart a playing sequence keeps running, and another one takes
  // over at the current time.
  CKeySequenceXForm* SetAnimation(const char* name, bool restart, float speed, float startTime,
                                  float blendTime);
  bool IsAnimated() const;
  void SetAnimFrame(int32_t frame);
  uint32_t GetAnimFrame() const { return m_AnimFrame; }
  // Advances the operations the instance owns and those of its attached
  // instances that are roots of their own.
  void AdvanceControlOps(float seconds);
  const CAnimSequenceTable* GetSequenceTable() const { return m_pAnimTable; }
  // The current sequence's name ("" without one) and time.
  const char* GetCurrentAnimation() const;
  float GetCurrentAnimationTime() const;

  // Search and joints.
  CMeshInstance* FindInstance(const char* name, bool partial, bool searchAttached);
  // The attached instance hanging on the source joint of that name.
  CMeshInstance* FindAttachedOnJoint(const char* jointName);
  int32_t FindJoint(const char* name) const;
  CXFormNode* GetSkeletonNode(int32_t joint);
  CSkeletonNodeInstance* GetSkeletonBone(int32_t bone) const {
    return bone >= 0 && uint32_t(bone) < m_SkeletonCount ? &m_pSkeleton[bone] : nullptr;
  }
  uint32_t GetSkeletonCount() const { return m_SkeletonCount; }
  void GetJointBindPose(int32_t joint, COrientation& out) const;
  void GetJointTransform(int32_t joint, COrientation& out);
  void GetJointPosition(C3DVector& out, int32_t joint);
  float GetJointOpacity(int32_t joint) const;
  const char* GetSourceMeshName() const { return m_pSourceMesh ? m_pSourceMesh->GetName() : ""; }

  // Textures.
  CTexture* GetTexture(uint32_t slot) const;
  const COrientation* GetTextureTransform(uint32_t slot) const;
  void SetTextureTransform(uint32_t slot, const COrientation& transform);
  void SetTextureOverride(uint32_t slot, CTexture* texture);

  // Levels of detail.
  void InitLods();
  CMeshInstance* SelectLod(float distance);
  void SelectLodRecursive(bool recursive);
  CMeshInstance* GetCurrentLod();
  bool IsLodStep() const {
    return m_pSourceMesh != nullptr && (m_pSourceMesh->m_Flags & meshflags::kLevelOfDetail) != 0;
  }
  CMeshInstance* GetRenderOwner() { return IsLodStep() && m_pOwner != nullptr ? m_pOwner : this; }

  // Instances made for the attachment joints of the source (and, when
  // recursive, of the attached instances); the caller owns them.
  void CreateAttachments(std::vector<CMeshInstance*>& out, bool recursive);
  std::unique_ptr<CMeshInstance> ReadIni(int32_t joint);
  bool IsVisibleRecursive() const;

  // Recursive setters.
  void SetVisible(bool visible, bool recursive);
  void SetMinProjectedSizeRecursive(float size, bool recursive);
  void SetReceivesLightsRecursive(bool receives, bool recursive);
  void SetIndependentRecursive();
  void SetForcedLodRecursive(int32_t lod, bool recursive);
  void SetSourceFlagRecursive(int flag, bool recursive);
  int GetSourceFlag() const { return m_SourceFlag; }

  // Lighting and colours.
  void EnableVertexColours(bool enable);
  // Chart frame marks for the per-frame light caches, and the instance's
  // place in the list of instances that keep them; recursive.
  void EnableFrameLightCaches(bool enable);
  static const std::vector<CMeshInstance*>& GetFrameLightInstanceList();
  // What the world does once per frame: every listed instance's chart frame
  // marks back to 0.
  static void ClearFrameLightMarks();
  void InitLightState(bool enable, float start, float end, bool recursive);
  // Replaces the light state of the root or an independent instance (null:
  // none); the attached instances that share the root's state are pointed
  // at the new one, so none is left holding the state it replaces.
  void AdoptLightState(std::unique_ptr<CCachedLightState> state);
  // The lights the source's light joints make (120-byte descriptions only),
  // with the attached instances' when recursive.
  // Lights of the source's light joints: the local ones stay with the
  // instance tree (the root lists and owns them), the others go to the list.
  void CreateLocalLights();
  void CreateLights(CLightListInterface* list, bool recursive);
  // Refreshes the instance's cached lighting from the list (smoothed when
  // full, else each weight jumps to its target) and leaves the list's active
  // lights the cached ones and the tree's own; true when the lighting
  // changed.
  bool UpdateLocalLights(CLightListInterface* list, bool full);
  void UpdateHeightFog(const HeightFogSettings& fog);
  void ResetLighting(bool recursive);
  void ResetTextureLighting(uint32_t slot, bool toWhite);
  void SetColor(float red, float green, float blue, bool recursive);
  // Makes ahead the shared corner colours SetColor with these values would
  // give the instance (and the attached ones it would reach), changing
  // nothing: a tint a level's load foresees then costs its play nothing.
  void PrepareColor(float red, float green, float blue, bool recursive);
  const float* GetColor() const { return m_Colour; }
  void SetOpacity(float opacity);
  void SetOpacityRecursive(float opacity, bool recursive);
  uint32_t GetCornerColour(uint32_t face, uint32_t corner) const;
  uint32_t GetSurfaceColour(uint32_t face, float u, float v, bool withTexture, bool lit) const;
  void SetTimeRangeRecursive(float start, float end, bool recursive);
  void SetRelightIntervalRecursive(float interval, bool recursive);
  bool IsLightmapped() const;
  CMeshInstance* GetLightOwner();
  void SetLightOwner(CMeshInstance* owner);
  CVertexColourRecord* GetVertexColours() { return m_pVertexColours.get(); }

  // Bounds and picks.
  bool IsWorldChainIdentity();
  void BakeWorldVertices();
  CBox& GetBounds(CBox& out, bool recursive);
  CBox GetBounds(bool recursive) {
    CBox box;
    return GetBounds(box, recursive);
  }
  CBox& CalcAnimationBounds(CBox& out);
  bool IsAnimationLargerThanMesh();
  // Animated, with the animation's bounds inside twice the source's radius.
  bool IsAnimationInsideRadius() { return IsAnimated() && !IsAnimationLargerThanMesh(); }
  float GetBoundingSphere(C3DVector& centre);
  bool IntersectFaces(RayInfo& query, int32_t& face);
  // The query's hit record takes the nearest hit of the instance (and its
  // attached instances); true when that hit lies on the segment.
  bool RayPick(RayInfo& query, bool recursive);
  // The level-of-detail step that the last successful pick hit.
  CMeshInstance* m_LastPicked = nullptr;

  // Source and state.
  CShadedMesh* m_pSourceMesh = nullptr;
  uint32_t m_AnimFrame = 0;
  const CAnimSequenceTable* m_pAnimTable = nullptr;
  std::unique_ptr<CVertexFetchInterface> m_pVertexFetch;
  // The world positions and face normals BakeWorldVertices made: the
  // source's own arrays when the world chain is the identity, else the
  // instance's copies.
  struct WorldVertices {
    bool m_Owned = false;
    bool m_Baked = false;
    std::vector<C3DVector> m_OwnPositions;
    std::vector<C3DVector> m_OwnNormals;
    const C3DVector* m_pPositions = nullptr;
    const C3DVector* m_pNormals = nullptr;
  };
  WorldVertices m_WorldVertices;
  std::vector<MaterialAnim> m_MaterialAnims;
  // Slots whose texture carries a key track for its coordinates.
  std::vector<uint32_t> m_TextureAnimSlots;
  // Kept on the root of the attachment tree.
  std::vector<InstanceLight> m_Lights;
  std::vector<InstanceLight> m_LocalLights;
  std::vector<COrientation> m_TextureTransforms;
  std::vector<CTexture*> m_TextureOverrides;
  CMeshInstance* m_pOwner = nullptr;
  CMeshInstance* m_pRoot = this;
  uint8_t m_bIndependent = 0;
  CMeshInstance* m_pTextureAnimRoot = this;
  std::vector<AttachedEntry> m_Attached;
  // The levels of detail: the steps by distance (this instance first), the
  // forced step (-1: none), the last choice, and the projected size below
  // which the instance is not drawn. The current step is the instance
  // itself until InitLods.
  struct LodState {
    int32_t m_Count = 1;
    int32_t m_Start = 0;
    int32_t m_Forced = -1;
    std::vector<LodEntry> m_List;
    CMeshInstance* m_pSelected = nullptr;
    int32_t m_SelectedIndex = 0;
    CMeshInstance* m_pCurrent = nullptr;
    float m_MinProjectedSize = 4.0f;
  };
  LodState m_Lod;
  uint8_t m_bReceivesLights = 1;
  CMeshInstance* m_pLightOwner = nullptr;
  std::unique_ptr<CVertexColourRecord> m_pVertexColours;
  // Set when the instance's projected shadow must be rebuilt.
  bool m_ShadowRefresh = false;
  // The instance's shadow is redrawn every frame (its "dynamic" or "disc"
  // shadow option); the shadow code sets it.
  bool m_PerFrameShadow = false;
  // The texture the instance casts in place of its rendered silhouette
  // (none: rendered).
  CTexture* m_pFixedShadowTexture = nullptr;
  // Projections that exclude a group pass over its instances (-1: none).
  int32_t m_GroupValue = -1;

  // Decal pieces laid onto the instance (not owned); the render context
  // draws them with it. A layer detaches itself when cleared; the instance
  // detaches the layers that outlive it.
  void AddLayer(CMeshLayer* layer);
  void RemoveLayer(CMeshLayer* layer);
  const std::vector<CMeshLayer*>& GetLayers() const { return m_Layers; }
  // The face's three corners in the instance's frame (its current pose) and
  // its normal.
  void GetFaceCorners(uint32_t face, C3DVector corners[3], C3DVector& normal);
  // The light state the instance owns (the root's or an independent one's);
  // m_pLightState points to it or to the root's.
  std::unique_ptr<CCachedLightState> m_OwnLightState;
  // The shadow-ray filter of the instance's cached lighting (0xFFFFFFFF: all).
  uint32_t m_LightRayFilter = kDefaultLightRayFilter;
  // The instance's sections in the level's spatial hierarchy: one per
  // section of its source mesh, and one per section of its patch data.
  std::vector<std::unique_ptr<CMeshSection>> m_Sections;
  std::vector<std::unique_ptr<CMeshSection>> m_PatchSections;
  std::vector<CMeshLayer*> m_Layers;
  // The patch level of detail of a source that carries patch data (null
  // otherwise), made by Init.
  std::unique_ptr<CPatchLod> m_pPatchLod;
  // Set on a node that moves with what it pictures (a body's): no static
  // collision is built for it.
  uint8_t m_bDynamic = 0;
  // The world object that stands for the node's faces and patches (null
  // when none): what its collision faces take as their owner.
  CBoundedObject* m_pFaceOwner = nullptr;
  // Present on a node that draws only the faces its visible collision faces
  // mark each frame; null on every other node.
  std::unique_ptr<CPartialRenderRecord> m_pPartialRender;

  // The object that stands for a face (or a patch) of the node.
  CBoundedObject* GetFaceOwner(uint32_t face) const {
    (void)face;
    return m_pFaceOwner;
  }
  // Makes the node draw only the faces marked each frame.
  void EnablePartialRender();

 private:
  template <typename Action>
  void ForAttachedInstances(Action action) const {
    for (const AttachedEntry& entry : m_Attached)
      if (entry.m_pInstance != nullptr) action(*entry.m_pInstance);
  }
  void InitSkeleton();
  void InitAnimInfo();
  void StartIdleSequences();
  void CreateAttachedInstances();
  void LoadColoursFromSource();
  void ApplyOpacityToColours();
  void CollectBounds(CBox& out, bool& any, bool recursive);
  // Points every attached instance below that shares the root's light state
  // at the root's current one.
  void ShareRootLightState();
  void AnimateTextures();
  void InitTextureAnimSlots();
  // The renderer's buffers for the source and its child meshes, and device
  // copies of the source's textures (MeshInstanceBuffers.cpp).
  void PreloadBuffers();
  void PreloadTextures();
  mutable CMaterial m_SectionMaterial;
  // The light of a light joint's description, hung under this instance;
  // null for an unknown kind.
  std::unique_ptr<CSceneLight> MakeJointLight(const LightJointData& description);

  CSkeletonNodeInstance* m_pSkeleton = nullptr;
  uint32_t m_SkeletonCount = 0;
  std::unique_ptr<CSkeletonNodeInstance[]> m_OwnedSkeleton;
  std::vector<std::unique_ptr<CMeshInstance>> m_OwnedAttached;
  // The local lights of the whole tree, owned by the root.
  std::vector<std::unique_ptr<CSceneLight>> m_OwnedLocalLights;
  int m_SourceFlag = 0;
};
