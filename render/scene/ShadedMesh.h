#pragma once
// The source mesh: the shared model that every instance of a ".mesh" file
// draws. A mesh is a tree: the root carries the tree's textures and
// materials, every node its own geometry for one or more animation frames,
// face records, texture coordinates, normals, joints, optional blocks and
// children. Loading reads the whole tree from one file (or, for older trees,
// one file per node), bounded by the file's size at every step; saving
// writes the current form in one file beside its materials archive.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/KeyTrack.h"
#include "render/device/Material.h"
#include "render/device/RenderableSource.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/FaceChartTable.h"
#include "render/scene/MeshDataLayer.h"
#include "render/scene/PatchLodData.h"
#include "render/scene/SimpleMesh.h"
#include "render/scene/SkinData.h"
#include "render/scene/SoundTrigger.h"
#include "render/scene/VertexSectionTable.h"
#include "render/scene/VoxelGrid.h"

class CTexture;

// Flag word of a mesh node.
namespace meshflags {
inline constexpr uint32_t kLevelOfDetail = 0x1;
inline constexpr uint32_t kOrdinary = 0x2;
inline constexpr uint32_t kInternal = 0x4;
inline constexpr uint32_t kNodeKinds = 0x7;
inline constexpr uint32_t kLightNormalGroups = 0x400;
inline constexpr uint32_t kRebuiltAtLoad = 0x800;
inline constexpr uint32_t kVertexNormals = 0x1000;
inline constexpr uint32_t kTextureCoverage = 0x2000;
inline constexpr uint32_t kPatchData = 0x4000;
inline constexpr uint32_t kKeyTracks = 0x8000;
inline constexpr uint32_t kSkin = 0x10000;
inline constexpr uint32_t kMaterialsFile = 0x20000;
inline constexpr uint32_t kSectionTable = 0x40000;
inline constexpr uint32_t kJointBones = 0x100000;
inline constexpr uint32_t kPackedCornerReferences = 0x200000;
inline constexpr uint32_t kFlaggedTexture = 0x400000;
inline constexpr uint32_t kTreeFlaggedTexture = 0x800000;
inline constexpr uint32_t kWarpKept = 0x1000000;
inline constexpr uint32_t kTexturesNotOwned = 0x2000000;
inline constexpr uint32_t kAllClass200 = 0x8000000;
inline constexpr uint32_t kWholeTree = 0x10000000;
}  // namespace meshflags

// Joint types the mesh itself reads.
inline constexpr uint32_t kJointNamed = 50000;
inline constexpr uint32_t kJointImposter = 50002;
inline constexpr uint32_t kJointBox = 50003;
inline constexpr uint32_t kJointSphere = 50004;
inline constexpr uint32_t kJointCylinder = 50005;
inline constexpr uint32_t kJointThreeWords = 50006;
inline constexpr uint32_t kJointMeshShape = 50007;
inline constexpr uint32_t kJointTwoWords = 50008;
inline constexpr uint32_t kJointBoundsBox = 1019;  // payload: min x, y, z, max x, y, z

inline constexpr uint32_t kMeshFileVersion = 55;
inline constexpr size_t kMeshHeaderBytes = 240;

struct MeshCorner {
  uint32_t m_TexCoord = 0xFFFFFFFF;
  uint32_t m_Normal = 0xFFFFFFFF;  // light-normal group
  uint32_t m_Colour = 0xFFFFFFFF;  // 0xAARRGGBB
};

struct MeshFace {
  uint32_t m_Material = 0xFFFFFFFF;  // none
  MeshCorner m_Corners[3];
};
static_assert(sizeof(MeshFace) == 40, "face records are read as they are stored");

struct MeshTexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

struct LightNormalGroup {
  uint32_t m_Vertex = 0;
  uint32_t m_FirstReference = 0;
  uint32_t m_EndReference = 0;  // exclusive
};

// The wave parameters shared by a mesh's warped vertices, and the record the
// renderer's wave warp reads from them and keeps its clock in.
struct MeshWarpBlock {
  float m_Values[22] = {};
  CSpaceWarpRecord m_Record;
};

// A transform with a typed payload: one joint of a mesh.
class CXFormBlob {
 public:
  float m_Rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows: the joint's x, y, z axes
  C3DVector m_Position;
  uint32_t m_Type = 0;

  // Null when the joint has no payload.
  const uint8_t* GetPayload() const { return m_Size == 0 ? nullptr : m_Payload.data(); }
  uint32_t GetPayloadSize() const { return m_Size; }
  // Copies the bytes (and keeps a NUL after them, so that a payload's text
  // always ends); null or size 0 leaves no payload.
  void SetPayload(const void* data, uint32_t size);
  COrientation GetOrientation() const;
  void SetOrientation(const COrientation& orientation);

 private:
  std::vector<uint8_t> m_Payload;
  uint32_t m_Size = 0;
};

// A view of one joint as the level's marker, trigger, effect and cut-scene
// readers take it: type, name (the first word of the joint's text), world
// transform in the mesh, the payload and the property text.
// An entry of a joint's animation-sequence table: the sequence's name and
// its record type.
struct MeshSequenceRecord {
  std::string m_Name;
  uint32_t m_Type = 0;
};

// Until animation plays, a joint shows its rest opacity and the scale of its
// source; the id and the sequence table are those of the joint's node (-1 and
// empty for a joint read from a file, which does not store them yet).
struct MeshJointRecord {
  uint32_t m_Type = 0;
  int32_t m_Id = -1;
  std::string m_Name;
  COrientation m_Transform;
  std::vector<uint8_t> m_Data;
  std::string m_Text;
  std::vector<MeshSequenceRecord> m_Sequences;
  float m_Opacity = 1.0f;
  float m_Scale = 1.0f;
};

struct CMeshColourDefaults;

class CShadedMesh : public CRenderableSource, public CSimpleMesh {
 public:
  CShadedMesh();
  // A mesh of q quads for text and sprites: four vertices and two faces per
  // quad, material 0, texture slot 0 the texture, every corner using the
  // texture coordinate of its vertex.
  CShadedMesh(const char* name, uint32_t quads, CTexture* texture);
  ~CShadedMesh() override;
  CShadedMesh(const CShadedMesh&) = delete;
  CShadedMesh& operator=(const CShadedMesh&) = delete;

  // Every field back to its construction value (what the mesh owns freed).
  void Reset();
  void Release();
  // An empty mesh of the counts, current version, arrays zeroed.
  void Init(const char* name, uint32_t vertices, uint32_t faces, uint32_t textures, uint32_t materials,
            uint32_t texCoords, uint32_t frames);
  // 1 when the name contains "_LOD", else 4 when it contains "_INTERNAL",
  // else 2.
  static uint32_t ClassifyName(const char* name);

  // Loads the tree of the file. A failed load leaves the mesh empty (path
  // and links set).
  bool Load(const char* path, CShadedMesh* parent, uint32_t detailLevel, bool mapped, bool loadTextures,
            bool textureFlag);
  void LoadTextures(bool textureFlag);
  // Writes the tree as one current-version file and its materials archive;
  // false when either cannot be written completely.
  bool Save(const char* path);
  void WriteNode(std::vector<uint8_t>& out);
  // Reads one node record at position; false (the mesh left empty) when the
  // record does not fit the image or contradicts itself. On success position
  // is the first byte after the record.
  bool ReadNode(const uint8_t* image, size_t size, size_t& position);
  bool WriteMaterialsFile(bool write);
  static void GetMaterialsFilePath(const char* meshPath, std::string& out);
  static std::string GetChildFileSuffix(uint32_t child);
  const char* SetFilePath(const char* path);

  void SetFrame(uint32_t frame);
  // The renderer's buffers hold one frame of vertices. For a mesh with
  // vertex-animation frames: whether they hold the current frame (they are
  // known to only once it has been written there and nothing rewrote them
  // since), and the note that it has just been written.
  bool BuffersHoldCurrentFrame() const;
  void NoteBuffersHoldCurrentFrame();
  CShadedMesh* FindChildByName(const char* name);
  void SetTexture(uint32_t slot, CTexture* texture);
  void CopyTexturesToMaterials();
  uint32_t GetTextureCount() const override;
  CTexture* GetTexture(uint32_t n) const override;
  // The root's material record of texture slot n, null past the texture
  // count; children answer with the root's. A texture whose coordinates move
  // (it carries a key track) has a texture transform in its record, so the
  // renderer draws the mesh with a shader that applies each instance's own
  // transform part by part.
  const CMaterial* GetMaterial(uint32_t n) const override;

  // Joints.
  int32_t FindNamedJoint(const char* text) const;
  const CXFormBlob* FindNamedJointRecord(const char* text) const;
  int32_t FindJointIndex(uint32_t type) const;
  void GetJointsOfType(uint32_t type, std::vector<int32_t>& out) const;
  void GetImposterJointData(uint32_t out[4]) const;
  uint32_t AddJoint(const float rotation[9], const C3DVector& position, uint32_t type, uint32_t payloadSize,
                    const void* payload, bool animated, int32_t bone);
  int32_t GetJointBone(uint32_t joint) const;
  // The joint's property text (after its shape parameters), or null.
  const char* GetJointData(uint32_t joint) const;
  uint32_t GetNumJoints() const { return static_cast<uint32_t>(m_Joints.size()); }
  // Rebuilds the marker readers' view of the joints.
  void RefreshJointRecords();
  // The joint record with the id, or null.
  const MeshJointRecord* FindJointById(int32_t id) const {
    for (const MeshJointRecord& record : m_JointRecords) {
      if (record.m_Id == id) return &record;
    }
    return nullptr;
  }
  const MeshJointRecord* GetJointRecord(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_JointRecords.size()) return nullptr;
    return &m_JointRecords[static_cast<size_t>(index)];
  }

  // Bounds and quantisation.
  void UpdateBounds();
  CBox& CalcBounds(CBox& out, const COrientation& orientation, bool untransformed) const;
  float GetRadius() const { return m_Radius; }
  const CBox& GetBounds() const { return m_Bounds; }
  void ComputeQuantizationScales();
  // The renderer's decompression vector and position range from the
  // quantisation scales: packed positions span the radius on every axis,
  // packed texture pairs the texture-coordinate range.
  void UpdatePackingRanges();
  // The number of vertices the section table lists: what the renderer
  // puts in its buffers for this source.
  uint32_t GetRenderVertexCount() const { return CRenderableSource::m_VertexCount; }

  // Sections and skin palettes.
  void SetSectionTable(std::unique_ptr<CVertexSectionTable> table);
  uint32_t GetSectionCount() const override { return m_SectionTable ? m_SectionTable->GetSectionCount() : 0; }
  // Adds the bones of the influences of the face's three vertices.
  void GetFaceBones(uint32_t face, std::vector<int32_t>& bones) const;
  void BuildBonePalettes(uint32_t limit) override;
  // Points the renderer's skin palette record at a copy of the skin's
  // palettes (null without a skin), so that the buffered path's shader picks
  // a skinning layout and writes each part's bones.
  void UpdateSkinPaletteRecord();

  // The vertex-buffer optimiser (MeshOptimizer.cpp): groups the faces by
  // draw state, cuts the groups into compact sections under the face limit,
  // the split size, the "sectionSplit" boxes and the bone limit, orders each
  // section for the vertex cache and reorders the faces (and, with material
  // sorting on a root, the materials) to match. The permutation receives the
  // old face number of every new face. A mesh without faces is left alone.
  void OptimizeForVertexBuffers(uint32_t faceLimit, bool sortMaterials, const C3DVector& splitSize,
                                uint32_t boneLimit, std::vector<uint32_t>* permutation = nullptr);
  // Re-optimises the root and every child after lightmap unwrapping; with a
  // buffer, appends per mesh the face count, the permutation and the table.
  void ReoptimizeTree(std::vector<uint8_t>* buffer);
  // The spatial sections of one face group.
  void BuildSpatialSections(const std::vector<uint32_t>& faces, uint32_t faceLimit,
                            const C3DVector& splitSize, std::vector<std::vector<uint32_t>>& out) const;
  // Cuts one section so that none uses more than limit bones.
  void SplitSectionByBones(const std::vector<uint32_t>& faces, uint32_t limit,
                           std::vector<std::vector<uint32_t>>& out) const;
  // order[i] = the old number of new face (material) i.
  void ReorderFaces(const std::vector<uint32_t>& order);
  void ReorderMaterials(const std::vector<uint32_t>& order);
  // Corners that may share one section vertex.
  bool CornersMatch(uint32_t face1, uint32_t corner1, uint32_t face2, uint32_t corner2) const;
  static uint32_t GetMaterialDrawClass(const CTexture* texture);
  // Joints whose property text holds the key as a whole word, in order.
  void FindJointsByName(const char* key, std::vector<uint32_t>& out) const;
  void FindJointsByTypeAndName(const char* key, uint32_t type, std::vector<uint32_t>& out) const;
  uint32_t ClassifyTextures();
  void RemoveLayer(uint32_t layer, bool recursive);
  // Vertex set 2 is the lightmap coordinate set: two floats per corner, each
  // face's key its lightmap index, the set's lightmap count the number of
  // lightmaps those keys index.
  static constexpr uint32_t kLightmapSet = 2;
  CMeshDataLayer* GetLightmapSet() const {
    return kLightmapSet < m_DataLayers.size() ? m_DataLayers[kLightmapSet].get() : nullptr;
  }
  uint32_t GetLightmapCount() const {
    const CMeshDataLayer* set = GetLightmapSet();
    return set != nullptr ? set->m_LightmapCount : 0;
  }
  // Replaces vertex set index by one of the given floats per corner, three
  // unshared corners per face (and in every child mesh when recursive).
  void CreateVertexSet(uint32_t index, uint32_t floats, bool recursive);
  void DeleteVertexSet(uint32_t index, bool recursive) { RemoveLayer(index, recursive); }
  // The edge of the mesh's square lightmaps: the packer keeps every chart
  // half a texel inside, so the smallest coordinate of the tree's lightmap
  // sets is 0.5 / edge; 256 when it is 0 (or there is none).
  uint32_t GetLightmapSize() const;

  // What the vertex buffers are filled from (s = section, i = number within
  // it); out-of-range numbers give nothing.
  uint32_t GetSectionFaceCount(uint32_t s) const override;
  uint32_t GetSectionVertexCount(uint32_t s) const override;
  uint32_t GetSectionFirstVertex(uint32_t s) const override;
  uint32_t GetSectionFirstFace(uint32_t s) const override;
  void GetSectionTriangle(uint32_t s, uint32_t i, uint16_t* out3) const override;
  void GetSectionFaceCenter(uint32_t s, uint32_t i, C3DVector* out) const override;
  void GetVertexPosition(uint32_t s, uint32_t i, C3DVector* out) const override;
  void GetVertexNormal(uint32_t s, uint32_t i, C3DVector* out) const override;
  bool GetVertexChannel(uint32_t s, uint32_t i, uint32_t channel, void* out) const override;
  void GetVertexWarp(uint32_t* out, uint32_t s, uint32_t i) const override;
  void GetVertexSkinWeights(uint32_t s, uint32_t i, uint32_t* weights, uint32_t* indices) const override;

  // Wave-warp data from the "warp" and "wavewarp" joints
  // (ShadedMeshWarp.cpp).
  void BuildWarpData();
  // Hands the warp block to the renderer as the source's wave warp (none
  // without a block).
  void ShareWarpBlock();

  // Normals, light normals, texture coverage and geometry edits.
  // Face normals of every frame.
  void ComputeFaceNormals();
  // Groups the corners around each vertex by smoothness: edges whose faces
  // meet at less than the crease angle (radians), or, for a negative crease,
  // faces that share a smoothing-mask bit.
  void BuildLightNormalGroups(float crease);
  void ComputeLightNormalCodes();
  void ComputeLightNormals(float crease);
  bool IsSmoothEdge(const MeshHalfEdge* h, float crease) const;
  // Every light and vertex normal of every frame becomes the one direction.
  void SetUniformNormal(float x, float y, float z);
  void ComputeVertexNormals();
  using CRenderableSource::GetVertexNormal;
  // The unit-normal table entry of the vertex's code in the current frame.
  C3DVector GetVertexNormal(uint32_t vertex) const;
  // Per material of the tree, the largest world length per texture length
  // of the edges that use it (run on the root).
  void ComputeTextureCoverage();
  // Re-expresses the mesh in the frame of the orientation.
  void TransformIntoFrame(const COrientation& orientation);
  // The texture coordinates at (t, s) inside the face.
  void SampleFaceUV(float out[2], uint32_t face, float t, float s) const;
  // Face charts: built on first use, rebuilt as a whole.
  void BuildFaceCharts();
  CFaceChartTable* GetFaceCharts();
  bool IsSeamlessEdge(const MeshHalfEdge* h) const;
  // Appends the faces of every chart whose first face has the material.
  void CollectChartFaces(uint32_t material, std::vector<uint32_t>& out);
  // What a record read from a file lacks: vertex normals, and light normals
  // when it has none or its corners name groups it does not have.
  void CompleteNormalsAfterRead();

  const char* GetName() const { return m_FileName.c_str(); }
  uint32_t GetFrameCount() const { return m_FrameCount; }
  // The current frame's codes; null when the stored codes do not reach to
  // the end of that frame.
  const uint16_t* GetLightNormalCodes() const {
    const size_t count = m_LightGroups.size();
    return m_AllLightNormalCodes.empty() ||
                   m_AllLightNormalCodes.size() < (size_t(m_CurrentFrame) + 1) * count
               ? nullptr
               : m_AllLightNormalCodes.data() + size_t(m_CurrentFrame) * count;
  }
  const uint16_t* GetVertexNormalCodes() const {
    const size_t count = m_VertexCount;
    return m_AllVertexNormalCodes.empty() ||
                   m_AllVertexNormalCodes.size() < (size_t(m_CurrentFrame) + 1) * count
               ? nullptr
               : m_AllVertexNormalCodes.data() + size_t(m_CurrentFrame) * count;
  }

  // Node geometry: counts, positions, face normals and index triples are
  // the core's; the renderer's own vertex count is not this one.
  using CSimpleMesh::m_VertexCount;
  uint32_t m_Flags = meshflags::kOrdinary;
  char m_Name[32] = {};
  std::vector<MeshFace> m_Faces;
  std::vector<MeshTexCoord> m_TexCoords;
  std::vector<LightNormalGroup> m_LightGroups;
  std::vector<uint32_t> m_CornerReferences;      // face x 4 + corner
  std::vector<uint16_t> m_AllLightNormalCodes;   // frame-major, N x G
  std::vector<uint16_t> m_AllVertexNormalCodes;  // frame-major, N x V, or empty
  std::unique_ptr<CFaceChartTable> m_FaceCharts;
  std::vector<uint32_t> m_SmoothingMasks;

  // Joints, and for every joint its per-frame transforms (empty when the
  // joint is not animated) and the skin bone that drives it.
  std::vector<CXFormBlob> m_Joints;
  std::vector<std::vector<COrientation>> m_JointFrames;
  std::vector<int32_t> m_JointBones;
  std::vector<MeshJointRecord> m_JointRecords;

  // Tree: child slots (the mesh owns those it created) and the joint each
  // child hangs on.
  std::vector<CShadedMesh*> m_Children;
  std::vector<uint32_t> m_ChildJoints;
  CShadedMesh* m_Parent = nullptr;
  CShadedMesh* m_Root = this;

  // Tree textures and materials (meaningful in the root).
  uint32_t m_NumTextures = 0;
  uint32_t m_MaterialCount = 0;
  std::vector<CTexture*> m_Textures;
  std::vector<CTexture*> m_DrawTextures;
  std::vector<float> m_TextureCoverage;
  char m_MaterialsFileName[64] = {};
  uint32_t m_TexturesLoaded = 0;
  // The renderer's material records, one per texture slot, refreshed from
  // the slot's texture on every query. They only grow, so a record handed
  // out stays in place while the mesh lives.
  mutable std::deque<CMaterial> m_MaterialRecords;
  // What the vertex colour records of the mesh's instances share, made by
  // the first record (MeshInstanceLighting.cpp). Code that changes the faces'
  // colours in place drops it; records made earlier keep theirs.
  std::shared_ptr<CMeshColourDefaults> m_ColourDefaults;

  // Optional blocks.
  std::unique_ptr<CPatchLodData> m_PatchData;
  std::unique_ptr<CKeyTrackSet> m_KeyTracks;
  std::unique_ptr<CSkinData> m_Skin;
  CSkinPaletteRecord m_SkinPaletteRecord;
  std::unique_ptr<CVertexSectionTable> m_SectionTable;
  std::vector<std::unique_ptr<CMeshDataLayer>> m_DataLayers;
  std::unique_ptr<MeshWarpBlock> m_WarpBlock;
  std::vector<uint32_t> m_WarpWords;

  // Radii and the quantisation scales as the file keeps them. The bounds,
  // centre and radius, the section counts (m_TriangleCount and the source's
  // own vertex count) and the render flags (m_SourceFlags) are the
  // renderable source's fields, which the renderer reads.
  struct Quantization {
    float m_CentreRadius = 0.0f;
    float m_InverseRadius = 0.0f;
    float m_TexCoordRange = 1.0f;
    float m_InverseTexCoordRange = 0.0f;
    float m_Scales[4] = {};
  };
  Quantization m_Quantization;
  uint32_t m_DrawMode = 0;

  std::string m_FileName;
  uint32_t m_DetailLevel = 0;
  int32_t m_MipLevelsToDrop = 0;
  uint32_t m_LightmapWords[2] = {};
  // The animation sound triggers this mesh holds (from its tree's side
  // file), and the voxel grid of its own side file, if any.
  std::vector<std::unique_ptr<SoundTrigger>> m_SoundTriggers;
  std::unique_ptr<CVoxelGrid> m_VoxelData;
  void SetVoxelData(std::unique_ptr<CVoxelGrid> grid) { m_VoxelData = std::move(grid); }
  // Reads the ".vxl" side file of the mesh's file, replacing any grid.
  void LoadVoxelData();

  // Objects drawn by meshes of one key are drawn together, keys ascending.
  uint32_t m_RenderSortKey = 0;
  // The key sequences; m_HasSequenceTable is false for a mesh without any.
  bool m_HasSequenceTable = false;
  CAnimSequenceTable m_SequenceTable;

 protected:
  void OnVerticesSplit(const std::vector<uint32_t>& sources) override;

 private:
  // The frame's stored face normals, or (without them) ones worked out into
  // scratch.
  const C3DVector* FrameFaceNormals(uint32_t frame, std::vector<C3DVector>& scratch);
  bool ReadRecord(const uint8_t* image, size_t size, size_t& position);
  void AfterRecord();
  bool LoadChildrenFromImage(const uint8_t* image, size_t size, size_t position);
  // The face and corner of section vertex i of section s; false when the
  // table does not hold it.
  bool GetSectionCorner(uint32_t s, uint32_t i, uint32_t& face, uint32_t& corner) const;
  void LoadChildrenFromFiles(bool mapped, bool loadTextures, bool textureFlag);
  // What a loaded root still needs: texture classes and, when its file held
  // no section table, its vertex-buffer sections.
  void PrepareLoadedTree(bool texturesLoaded);

  std::vector<std::unique_ptr<CShadedMesh>> m_OwnedChildren;
  // The frame last written to the renderer's buffers, and the buffer
  // write count just after it.
  uint32_t m_BufferedFrame = 0;
  uint32_t m_BufferedWrites = 0;
};
