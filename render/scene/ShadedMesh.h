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
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"
#include "core/math/Orientation.h"
#include "render/device/KeyTrack.h"
#include "render/device/RenderableSource.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/FaceChartTable.h"
#include "render/scene/MeshDataLayer.h"
#include "render/scene/PatchLodData.h"
#include "render/scene/SkinData.h"
#include "render/scene/SoundTrigger.h"
#include "render/scene/VertexSectionTable.h"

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

struct MeshFaceIndices {
  uint16_t m_Vertices[3] = {};
};
static_assert(sizeof(MeshFaceIndices) == 6, "index triples are read as they are stored");

struct MeshTexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

struct LightNormalGroup {
  uint32_t m_Vertex = 0;
  uint32_t m_FirstReference = 0;
  uint32_t m_EndReference = 0;  // exclusive
};

// The wave parameters shared by a mesh's warped vertices.
struct MeshWarpBlock {
  float m_Values[22] = {};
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

// The key sequences a mesh carries.
using CKeySequenceTable = CAnimSequenceTable;

class CShadedMesh : public CRenderableSource {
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
  CShadedMesh* FindChildByName(const char* name);
  void SetTexture(uint32_t slot, CTexture* texture);
  void CopyTexturesToMaterials();
  uint32_t GetTextureCount() const;
  CTexture* GetTexture(uint32_t n) const;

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

  // Sections and skin palettes.
  void SetSectionTable(std::unique_ptr<CVertexSectionTable> table);
  uint32_t GetSectionCount() const { return m_SectionTable ? m_SectionTable->GetSectionCount() : 0; }
  // Adds the bones of the influences of the face's three vertices.
  void GetFaceBones(uint32_t face, std::vector<int32_t>& bones) const;
  void BuildBonePalettes(uint32_t limit);

  const char* GetName() const { return m_FileName.c_str(); }
  uint32_t GetFrameCount() const { return m_FrameCount; }
  const C3DVector* GetPositions() const {
    return m_AllPositions.empty() ? nullptr : m_AllPositions.data() + size_t(m_CurrentFrame) * m_VertexCount;
  }
  const uint16_t* GetLightNormalCodes() const {
    return m_AllLightNormalCodes.empty()
               ? nullptr
               : m_AllLightNormalCodes.data() + size_t(m_CurrentFrame) * m_LightGroups.size();
  }
  const uint16_t* GetVertexNormalCodes() const {
    return m_AllVertexNormalCodes.empty()
               ? nullptr
               : m_AllVertexNormalCodes.data() + size_t(m_CurrentFrame) * m_VertexCount;
  }

  // Node geometry.
  uint32_t m_Version = 0;
  uint32_t m_FaceCount = 0;
  uint32_t m_VertexCount = 0;
  uint32_t m_Flags = meshflags::kOrdinary;
  char m_Name[32] = {};
  std::vector<MeshFaceIndices> m_FaceIndices;
  std::vector<C3DVector> m_AllPositions;    // frame-major, N x V
  std::vector<C3DVector> m_AllFaceNormals;  // frame-major, N x F, or empty
  std::vector<MeshFace> m_Faces;
  std::vector<MeshTexCoord> m_TexCoords;
  std::vector<LightNormalGroup> m_LightGroups;
  std::vector<uint32_t> m_CornerReferences;      // face x 4 + corner
  std::vector<uint16_t> m_AllLightNormalCodes;   // frame-major, N x G
  std::vector<uint16_t> m_AllVertexNormalCodes;  // frame-major, N x V, or empty
  std::unique_ptr<CFaceChartTable> m_FaceCharts;
  std::vector<uint32_t> m_SmoothingMasks;
  uint32_t m_FrameCount = 1;
  uint32_t m_CurrentFrame = 0;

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

  // Optional blocks.
  std::unique_ptr<CPatchLodData> m_PatchData;
  std::unique_ptr<CKeyTrackSet> m_KeyTracks;
  std::unique_ptr<CSkinData> m_Skin;
  std::unique_ptr<CVertexSectionTable> m_SectionTable;
  std::vector<std::unique_ptr<CMeshDataLayer>> m_DataLayers;
  std::unique_ptr<MeshWarpBlock> m_WarpBlock;
  std::vector<uint32_t> m_WarpWords;

  // What the renderer reads of the source: bounds, centre and radii, the
  // quantisation scales, the section counts and the draw words.
  C3DVector m_Centre;
  CBox m_Bounds;
  float m_Radius = 0.0f;
  float m_CentreRadius = 0.0f;
  float m_InverseRadius = 0.0f;
  float m_TexCoordRange = 1.0f;
  float m_InverseTexCoordRange = 0.0f;
  float m_QuantizationScales[4] = {};
  uint32_t m_RenderVertexCount = 0;
  uint32_t m_RenderFaceCount = 0;
  uint32_t m_RenderFlags = 0;
  uint32_t m_DrawMode = 0;

  std::string m_FileName;
  uint32_t m_DetailLevel = 0;
  int32_t m_MipLevelsToDrop = 0;
  uint32_t m_LightmapWords[2] = {};
  std::vector<SoundTrigger> m_SoundTriggers;

  // Objects drawn by meshes of one key are drawn together, keys ascending.
  uint32_t m_RenderSortKey = 0;
  // Meshes that attachment markers create on demand (not owned).
  std::vector<CShadedMesh*> m_AttachmentMeshes;
  // The key sequences; m_HasSequenceTable is false for a mesh without any.
  bool m_HasSequenceTable = false;
  CKeySequenceTable m_SequenceTable;

 private:
  bool ReadRecord(const uint8_t* image, size_t size, size_t& position);
  void AfterRecord();
  bool LoadChildrenFromImage(const uint8_t* image, size_t size, size_t position);
  void LoadChildrenFromFiles(bool mapped, bool loadTextures, bool textureFlag);

  std::vector<std::unique_ptr<CShadedMesh>> m_OwnedChildren;
};
