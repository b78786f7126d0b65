// The mesh file: node records read from a file image and appended to a byte
// vector, the tree walk of one-file and one-file-per-node trees, and the
// materials archive beside the mesh.
//
// The file states no total size, so every count is checked against the bytes
// left before anything is allocated or read, and every number that indexes
// another array is checked against that array. A record that fails a check
// fails the whole load; the format itself is unchanged.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/files/LoadFailure.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/scene/ShadedMesh.h"

namespace {

using bytefields::Cursor;

constexpr uint32_t kNormalCodeCount = 5120;
constexpr size_t kJointHeadBytes = 56;
// More texture or material slots than any tree uses: a count above it is
// damage.
constexpr uint32_t kMaxTextureSlots = 65536;
// The joint whose payload is the mesh's animation sequence table.
constexpr uint32_t kJointSequenceTable = 63;

// Header fields by byte offset.
enum HeaderOffset : size_t {
  kVersion = 0,
  kFaces = 4,
  kVertices = 8,
  kFaceNormalMarker = 16,
  kCentre = 32,
  kBox = 44,
  kRadius = 68,
  kCentreRadius = 72,
  kFlags = 76,
  kName = 80,
  kTexCoords = 116,
  kGroups = 124,
  kChartMarker = 140,
  kSmoothingMarker = 144,
  kJoints = 148,
  kChildren = 176,
  kFrames = 196,
  kCurrentFrame = 200,
  kTextures = 220,
  kMaterials = 232,
};

// Bytes of count elements of a size, or SIZE_MAX when that overflows.
size_t Bytes(uint64_t count, uint64_t size) {
  const uint64_t bytes = count * size;
  return (size != 0 && bytes / size != count) || bytes > SIZE_MAX / 2 ? SIZE_MAX : size_t(bytes);
}

template <typename T>
bool ReadArray(Cursor& in, std::vector<T>& out, uint64_t count) {
  const size_t bytes = Bytes(count, sizeof(T));
  if (!in.Has(bytes)) return false;
  out.resize(size_t(count));
  return in.Bytes(out.data(), bytes);
}

// Takes the sequence table from the first joint of type 63; a payload whose
// records do not fit leaves the mesh without sequences.
void TakeSequenceTable(CShadedMesh& mesh) {
  mesh.m_HasSequenceTable = false;
  mesh.m_SequenceTable = CAnimSequenceTable();
  for (const CXFormBlob& joint : mesh.m_Joints) {
    if (joint.m_Type != kJointSequenceTable) continue;
    if (joint.GetPayload() != nullptr)
      mesh.m_HasSequenceTable = mesh.m_SequenceTable.Read(joint.GetPayload(), joint.GetPayloadSize()) != 0;
    if (!mesh.m_HasSequenceTable) DebugPrintf("Bad Sequence Table in %s\n", mesh.m_FileName.c_str());
    return;
  }
}

bool IsChildFileName(const char* path) {
  const size_t length = std::strlen(path);
  return length >= 7 && path[length - 7] == '-' && path[length - 6] >= 'a' && path[length - 6] <= 'z';
}

bool HardAlphaForced() {
  const CSettingsData* settings = GetSettingsData();
  return settings != nullptr && settings->m_ForceHardAlpha != 0;
}

// A copy-on-write view of a whole file, unmapped when it goes.
class MappedFile {
 public:
  ~MappedFile() {
    if (m_View != nullptr) munmap(m_View, m_Size);
    if (m_Handle >= 0) close(m_Handle);
  }
  bool Open(const char* path) {
    // Found whatever the letter case and separators of its name, as every
    // open of the game's files is.
    const std::string host = plat::fs::ResolvePath(path);
    m_Handle = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    int error = m_Handle < 0 ? errno : 0;
    if (error == 0 && fstat(m_Handle, &info) != 0) error = errno;
    if (error == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error != 0) {
      // A file that is there but cannot be read says why; the advice to
      // check the name is for a file that is missing.
      std::string current;
      GetCurrentDirectoryString(current);
      const std::string reason = DescribeLoadFailure(path, error);
      DebugPrintf("Error Loading File: \"%s\" - %s!\n\t\t\t\tCurrent Working Directory: %s\n", path,
                  reason.empty() ? "Check path and file name" : reason.c_str(), current.c_str());
      return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_size <= 0) return false;
    m_Size = size_t(info.st_size);
    void* view = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE, m_Handle, 0);
    if (view == MAP_FAILED) return false;
    m_View = static_cast<uint8_t*>(view);
    return true;
  }
  const uint8_t* Data() const { return m_View; }
  size_t Size() const { return m_Size; }

 private:
  int m_Handle = -1;
  uint8_t* m_View = nullptr;
  size_t m_Size = 0;
};

}  // namespace

bool CShadedMesh::ReadNode(const uint8_t* image, size_t size, size_t& position) {
  CShadedMesh* parent = m_Parent;
  CShadedMesh* root = m_Root;
  std::string path = m_FileName;
  if (ReadRecord(image, size, position)) {
    RefreshJointRecords();
    TakeSequenceTable(*this);
    return true;
  }
  DebugPrintf("Bad Mesh Record in %s\n", path.c_str());
  Reset();
  m_Parent = parent;
  m_Root = root;
  m_FileName = path;
  TakeSequenceTable(*this);
  return false;
}

bool CShadedMesh::ReadRecord(const uint8_t* image, size_t size, size_t& position) {
  if (image == nullptr || position > size || size - position < kMeshHeaderBytes) return false;
  const uint8_t* h = image + position;
  using bytefields::F32;
  using bytefields::U32;
  m_Version = U32(h + kVersion);
  m_FaceCount = U32(h + kFaces);
  m_VertexCount = U32(h + kVertices);
  const bool faceNormals = U32(h + kFaceNormalMarker) != 0;
  m_Centre.Set(F32(h + kCentre), F32(h + kCentre + 4), F32(h + kCentre + 8));
  m_Bounds = CBox(C3DVector(F32(h + kBox), F32(h + kBox + 4), F32(h + kBox + 8)),
                  C3DVector(F32(h + kBox + 12), F32(h + kBox + 16), F32(h + kBox + 20)));
  m_Radius = F32(h + kRadius);
  m_Quantization.m_CentreRadius = F32(h + kCentreRadius);
  m_Flags = U32(h + kFlags);
  std::memcpy(m_Name, h + kName, sizeof(m_Name));
  m_Name[sizeof(m_Name) - 1] = '\0';
  uint32_t texCoords = U32(h + kTexCoords);
  const uint32_t groups = U32(h + kGroups);
  const bool charts = U32(h + kChartMarker) != 0;
  const bool smoothing = U32(h + kSmoothingMarker) != 0;
  const uint32_t joints = U32(h + kJoints);
  const uint32_t children = U32(h + kChildren);
  m_FrameCount = U32(h + kFrames);
  m_CurrentFrame = 0;
  m_NumTextures = U32(h + kTextures);
  m_MaterialCount = U32(h + kMaterials);
  const uint32_t F = m_FaceCount, V = m_VertexCount, N = m_FrameCount;
  if (N == 0) return false;

  Cursor in(image, size, position + kMeshHeaderBytes);
  // Blocks 1 to 4: faces, positions, face records, texture coordinates.
  if (!ReadArray(in, m_FaceIndices, F)) return false;
  for (const MeshFaceIndices& face : m_FaceIndices) {
    for (uint16_t v : face.m_Vertices) {
      if (v >= V) return false;
    }
  }
  if (!ReadArray(in, m_AllPositions, uint64_t(N) * V)) return false;
  if (!ReadArray(in, m_Faces, F)) return false;
  if (!ReadArray(in, m_TexCoords, texCoords)) return false;
  for (MeshFace& face : m_Faces) {
    for (MeshCorner& corner : face.m_Corners) {
      if (corner.m_TexCoord >= texCoords) corner.m_TexCoord = 0;
    }
  }
  if (texCoords == 0 && F != 0) {
    m_TexCoords.assign(1, MeshTexCoord());
    texCoords = 1;
  }
  for (MeshTexCoord& t : m_TexCoords) {
    if (std::isnan(t.u)) t.u = 0.0f;
    if (std::isnan(t.v)) t.v = 0.0f;
  }

  // Block 5: face normals, reported when far from unit length and kept.
  if (faceNormals) {
    if (!ReadArray(in, m_AllFaceNormals, uint64_t(N) * F)) return false;
    for (size_t i = 0; i < m_AllFaceNormals.size(); ++i) {
      const C3DVector& n = m_AllFaceNormals[i];
      const double length = std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
      if (length > double(1.1f)) DebugPrintf("Bad Face Normal %d in %s\n", int(i), m_FileName.c_str());
    }
  }

  // Block 6: light normals.
  if (groups > 0 && (m_Flags & meshflags::kLightNormalGroups) != 0) {
    if (!ReadArray(in, m_LightGroups, groups)) return false;
    if (!ReadArray(in, m_CornerReferences, uint64_t(3) * F)) return false;
    if (!ReadArray(in, m_AllLightNormalCodes, uint64_t(N) * groups)) return false;
    const bool packed = (m_Flags & meshflags::kPackedCornerReferences) != 0;
    for (uint32_t& reference : m_CornerReferences) {
      if (packed) {
        if (reference / 4 >= F || reference % 4 == 3) return false;
      } else {
        if (reference / 3 >= F) return false;
        reference = reference / 3 * 4 + reference % 3;
      }
    }
    m_Flags |= meshflags::kPackedCornerReferences;
    for (const LightNormalGroup& group : m_LightGroups) {
      if (group.m_Vertex >= V || group.m_FirstReference > group.m_EndReference ||
          group.m_EndReference > m_CornerReferences.size()) {
        return false;
      }
    }
    for (uint16_t code : m_AllLightNormalCodes) {
      if (code >= kNormalCodeCount) return false;
    }
  } else if (groups > 0) {
    // The older layout is rebuilt from the geometry instead.
    if (!in.Skip(Bytes(12, uint64_t(N + 1ull) * groups + F))) return false;
  }

  // Blocks 7 and 8: face charts and smoothing masks.
  if (charts) {
    m_FaceCharts = std::make_unique<CFaceChartTable>();
    const size_t used = m_FaceCharts->Read(in.Here(), in.Left());
    if (used == 0 || m_FaceCharts->m_FaceCount != F) return false;
    in.Skip(used);
  }
  if (smoothing && !ReadArray(in, m_SmoothingMasks, F)) return false;

  // Blocks 9 to 12: joints, their frames and the child joints.
  if (joints > in.Left() / kJointHeadBytes) return false;
  m_Joints.resize(joints);
  for (CXFormBlob& joint : m_Joints) {
    for (float& r : joint.m_Rotation) r = in.F32();
    joint.m_Position.x = in.F32();
    joint.m_Position.y = in.F32();
    joint.m_Position.z = in.F32();
    joint.m_Type = in.U32();
    const uint32_t payload = in.U32();
    if (!in.Has(payload)) return false;
    joint.SetPayload(in.Here(), payload);
    in.Skip(payload);
  }
  std::vector<uint32_t> animated;
  if (!ReadArray(in, animated, joints)) return false;
  m_JointFrames.assign(joints, {});
  for (uint32_t j = 0; j < joints; ++j) {
    if (animated[j] != 0 && !ReadArray(in, m_JointFrames[j], N)) return false;
  }
  if (!ReadArray(in, m_ChildJoints, children)) return false;
  m_Children.assign(children, nullptr);

  // Block 13: the materials file's name, kept by a root.
  if ((m_Flags & meshflags::kMaterialsFile) != 0) {
    if (!in.Has(sizeof(m_MaterialsFileName))) return false;
    if (m_Parent == nullptr) {
      std::memcpy(m_MaterialsFileName, in.Here(), sizeof(m_MaterialsFileName));
      m_MaterialsFileName[sizeof(m_MaterialsFileName) - 1] = '\0';
    }
    in.Skip(sizeof(m_MaterialsFileName));
  }
  if (m_Parent == nullptr) {
    // The tables hold a pointer per slot. Their bound must not depend on what
    // follows the record in the file, or the same record would read in one
    // file and not in another.
    if (m_NumTextures > kMaxTextureSlots || m_MaterialCount > kMaxTextureSlots) return false;
    m_Textures.assign(m_NumTextures, nullptr);
    m_DrawTextures.assign(m_MaterialCount, nullptr);
  }

  // Blocks 14 and 15: vertex normals and texture coverage.
  if ((m_Flags & meshflags::kVertexNormals) != 0) {
    if (!ReadArray(in, m_AllVertexNormalCodes, uint64_t(N) * V)) return false;
    for (uint16_t code : m_AllVertexNormalCodes) {
      if (code >= kNormalCodeCount) return false;
    }
  }
  if ((m_Flags & meshflags::kTextureCoverage) != 0 && !ReadArray(in, m_TextureCoverage, m_MaterialCount)) {
    return false;
  }

  // Blocks 16 to 19, each read by its own reader.
  const auto readBlock = [&in](auto& block, auto&&... extra) {
    const size_t used = block->Read(in.Here(), in.Left(), extra...);
    return used != 0 && in.Skip(used);
  };
  if ((m_Flags & meshflags::kPatchData) != 0) {
    m_PatchData = std::make_unique<CPatchLodData>();
    if (!readBlock(m_PatchData)) return false;
  }
  if ((m_Flags & meshflags::kKeyTracks) != 0) {
    m_KeyTracks = std::make_unique<CKeyTrackSet>();
    if (!readBlock(m_KeyTracks)) return false;
    m_DrawMode = m_KeyTracks->HasSmoothFades() ? 0 : 3;
  }
  if ((m_Flags & meshflags::kSkin) != 0) {
    m_Skin = std::make_unique<CSkinData>();
    if (!readBlock(m_Skin)) return false;
  }
  if ((m_Flags & meshflags::kSectionTable) != 0) {
    auto table = std::make_unique<CVertexSectionTable>();
    if (!readBlock(table, F)) return false;
    SetSectionTable(std::move(table));
  }

  // Block 20: the bone of every joint.
  if ((m_Flags & meshflags::kJointBones) != 0) {
    if (!ReadArray(in, m_JointBones, joints)) return false;
  } else {
    m_JointBones.assign(joints, -1);
  }

  // Block 21: data layers.
  if (m_Version >= 54) {
    const uint32_t slots = in.U32();
    std::vector<uint32_t> markers;
    if (!in.Ok() || !ReadArray(in, markers, slots)) return false;
    m_DataLayers.resize(slots);
    for (uint32_t s = 0; s < slots; ++s) {
      if (markers[s] == 0) continue;
      m_DataLayers[s] = std::make_unique<CMeshDataLayer>();
      if (!readBlock(m_DataLayers[s])) return false;
      if (m_DataLayers[s]->m_FaceCount != F) return false;
    }
  }

  // Block 22: quantisation and warp data.
  if (m_Version >= 55) {
    m_Quantization.m_InverseRadius = in.F32();
    m_Quantization.m_TexCoordRange = in.F32();
    m_Quantization.m_InverseTexCoordRange = in.F32();
    for (float& scale : m_Quantization.m_Scales) scale = in.F32();
    UpdatePackingRanges();
    const uint32_t warp = in.U32();
    if (!in.Ok()) return false;
    if (warp != 0) {
      m_WarpBlock = std::make_unique<MeshWarpBlock>();
      if (!in.Bytes(m_WarpBlock->m_Values, sizeof(m_WarpBlock->m_Values))) return false;
      if (!ReadArray(in, m_WarpWords, V)) return false;
      ShareWarpBlock();
    }
  }
  if (!in.Ok()) return false;
  position = in.Position();
  return true;
}

void CShadedMesh::AfterRecord() {
  // What an older record lacks is recomputed; texture coverage waits for the
  // whole tree (Load), since it spans every node's faces.
  CompleteNormalsAfterRead();
  if (m_Version < kMeshFileVersion) UpdateBounds();
  if (m_Version < kMeshFileVersion) BuildWarpData();
  if (HardAlphaForced()) m_Flags &= ~(meshflags::kFlaggedTexture | meshflags::kTreeFlaggedTexture);
  if ((m_Flags & meshflags::kFlaggedTexture) != 0) m_SourceFlags |= kSourceAlwaysTransparent;
  if ((m_Flags & meshflags::kAllClass200) != 0) m_SourceFlags |= kSourceOpacityKeepsOpaque;
  m_SourceFlags |= kSourceMesh;
}

void CShadedMesh::WriteNode(std::vector<uint8_t>& out) {
  using namespace bytefields;
  m_Version = kMeshFileVersion;
  const size_t at = out.size();
  out.resize(at + kMeshHeaderBytes, 0);
  uint8_t* h = out.data() + at;
  const auto put32 = [h](size_t offset, uint32_t v) { std::memcpy(h + offset, &v, 4); };
  const auto putF = [h](size_t offset, float v) { std::memcpy(h + offset, &v, 4); };
  const uint32_t F = m_FaceCount, V = m_VertexCount, N = m_FrameCount;
  const uint32_t groups = (m_Flags & meshflags::kLightNormalGroups) != 0 ? uint32_t(m_LightGroups.size()) : 0;
  put32(kVersion, m_Version);
  put32(kFaces, F);
  put32(kVertices, V);
  put32(kFaceNormalMarker, m_AllFaceNormals.empty() ? 0 : 1);
  putF(kCentre, m_Centre.x);
  putF(kCentre + 4, m_Centre.y);
  putF(kCentre + 8, m_Centre.z);
  const float box[6] = {m_Bounds.min.x, m_Bounds.min.y, m_Bounds.min.z,
                        m_Bounds.max.x, m_Bounds.max.y, m_Bounds.max.z};
  for (int i = 0; i < 6; ++i) putF(kBox + 4 * i, box[i]);
  putF(kRadius, m_Radius);
  putF(kCentreRadius, m_Quantization.m_CentreRadius);
  put32(kFlags, m_Flags);
  std::memcpy(h + kName, m_Name, sizeof(m_Name));
  put32(kTexCoords, uint32_t(m_TexCoords.size()));
  put32(kGroups, groups);
  put32(kChartMarker, m_FaceCharts ? 1 : 0);
  put32(kSmoothingMarker, m_SmoothingMasks.empty() ? 0 : 1);
  put32(kJoints, uint32_t(m_Joints.size()));
  put32(kChildren, uint32_t(m_Children.size()));
  put32(kFrames, N);
  put32(kCurrentFrame, m_CurrentFrame);
  put32(kTextures, m_NumTextures);
  put32(kMaterials, m_MaterialCount);

  // Arrays shorter than their counts (a mesh assembled by hand) are padded
  // with zeros so that the record always matches its header.
  const auto putArray = [&out](const auto& array, size_t count) {
    using T = typename std::decay_t<decltype(array)>::value_type;
    const size_t have = std::min(array.size(), count);
    PutBytes(out, array.data(), sizeof(T) * have);
    out.resize(out.size() + sizeof(T) * (count - have), 0);
  };
  putArray(m_FaceIndices, F);
  putArray(m_AllPositions, size_t(N) * V);
  putArray(m_Faces, F);
  putArray(m_TexCoords, m_TexCoords.size());
  if (!m_AllFaceNormals.empty()) putArray(m_AllFaceNormals, size_t(N) * F);
  if (groups > 0) {
    putArray(m_LightGroups, groups);
    putArray(m_CornerReferences, size_t(3) * F);
    putArray(m_AllLightNormalCodes, size_t(N) * groups);
  }
  if (m_FaceCharts) m_FaceCharts->Write(out);
  if (!m_SmoothingMasks.empty()) putArray(m_SmoothingMasks, F);
  for (const CXFormBlob& joint : m_Joints) {
    for (float r : joint.m_Rotation) PutF32(out, r);
    PutF32(out, joint.m_Position.x);
    PutF32(out, joint.m_Position.y);
    PutF32(out, joint.m_Position.z);
    PutU32(out, joint.m_Type);
    const uint32_t payload = joint.GetPayloadSize();
    PutU32(out, payload);
    PutBytes(out, joint.GetPayload(), payload);
  }
  for (size_t j = 0; j < m_Joints.size(); ++j) {
    PutU32(out, j < m_JointFrames.size() && !m_JointFrames[j].empty() ? 1 : 0);
  }
  for (size_t j = 0; j < m_Joints.size(); ++j) {
    if (j < m_JointFrames.size() && !m_JointFrames[j].empty()) putArray(m_JointFrames[j], N);
  }
  putArray(m_ChildJoints, m_Children.size());
  if ((m_Flags & meshflags::kMaterialsFile) != 0) PutBytes(out, m_Root->m_MaterialsFileName, 64);
  if ((m_Flags & meshflags::kVertexNormals) != 0) putArray(m_AllVertexNormalCodes, size_t(N) * V);
  if ((m_Flags & meshflags::kTextureCoverage) != 0) putArray(m_TextureCoverage, m_MaterialCount);
  // A block whose flag is set but whose object is missing is written empty.
  const auto putBlock = [&out](const auto& block, uint32_t flag, uint32_t flags) {
    using T = typename std::decay_t<decltype(block)>::element_type;
    if ((flags & flag) == 0) return;
    if (block) {
      block->Write(out);
    } else {
      T().Write(out);
    }
  };
  putBlock(m_PatchData, meshflags::kPatchData, m_Flags);
  putBlock(m_KeyTracks, meshflags::kKeyTracks, m_Flags);
  putBlock(m_Skin, meshflags::kSkin, m_Flags);
  putBlock(m_SectionTable, meshflags::kSectionTable, m_Flags);
  if ((m_Flags & meshflags::kJointBones) != 0) {
    for (size_t j = 0; j < m_Joints.size(); ++j) PutI32(out, j < m_JointBones.size() ? m_JointBones[j] : -1);
  }
  // Layer slots: 1 for a present layer, 0 for an empty slot.
  PutU32(out, uint32_t(m_DataLayers.size()));
  for (const auto& layer : m_DataLayers) PutU32(out, layer ? 1 : 0);
  for (const auto& layer : m_DataLayers) {
    if (layer) layer->Write(out);
  }
  PutF32(out, m_Quantization.m_InverseRadius);
  PutF32(out, m_Quantization.m_TexCoordRange);
  PutF32(out, m_Quantization.m_InverseTexCoordRange);
  for (float scale : m_Quantization.m_Scales) PutF32(out, scale);
  PutU32(out, m_WarpBlock ? 1 : 0);
  if (m_WarpBlock) {
    PutBytes(out, m_WarpBlock->m_Values, sizeof(m_WarpBlock->m_Values));
    putArray(m_WarpWords, V);
  }
}

void CShadedMesh::GetMaterialsFilePath(const char* meshPath, std::string& out) {
  out = meshPath != nullptr ? meshPath : "";
  const size_t dot = out.find_last_of('.');
  const size_t slash = out.find_last_of("/\\");
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.resize(dot);
  out += "_materials.mob";
}

std::string CShadedMesh::GetChildFileSuffix(uint32_t child) {
  std::string letters;
  do {
    letters.insert(letters.begin(), char('a' + child % 26));
    child = (child - child % 26) / 26;
  } while (child != 0);
  return "-" + letters;
}

bool CShadedMesh::LoadChildrenFromImage(const uint8_t* image, size_t size, size_t position) {
  // Every node still to come needs at least its header, which bounds the
  // number of meshes a file can make.
  std::vector<CShadedMesh*> stack;
  size_t pending = 0;
  const auto pushChildren = [&](CShadedMesh* mesh) {
    pending += mesh->m_Children.size();
    if (pending > (size - position) / kMeshHeaderBytes) return false;
    for (size_t i = 0; i < mesh->m_Children.size(); ++i) {
      auto child = std::make_unique<CShadedMesh>();
      child->m_Parent = mesh;
      child->m_Root = mesh->m_Root;
      child->m_FileName = m_FileName;
      mesh->m_Children[i] = child.get();
      mesh->m_OwnedChildren.push_back(std::move(child));
      stack.push_back(mesh->m_Children[i]);
    }
    return true;
  };
  if (!pushChildren(this)) return false;
  while (!stack.empty()) {
    CShadedMesh* mesh = stack.back();
    stack.pop_back();
    --pending;
    if (!mesh->ReadNode(image, size, position)) return false;
    mesh->AfterRecord();
    if (!pushChildren(mesh)) return false;
  }
  return true;
}

void CShadedMesh::LoadChildrenFromFiles(bool mapped, bool loadTextures, bool textureFlag) {
  const size_t dot = m_FileName.find_last_of('.');
  const std::string stem = dot == std::string::npos ? m_FileName : m_FileName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : m_FileName.substr(dot);
  for (size_t i = 0; i < m_Children.size(); ++i) {
    auto child = std::make_unique<CShadedMesh>();
    const std::string path = stem + GetChildFileSuffix(uint32_t(i)) + extension;
    // A child that fails to load stays in its slot as an empty mesh.
    child->Load(path.c_str(), this, m_DetailLevel, mapped, loadTextures, textureFlag);
    m_Children[i] = child.get();
    m_OwnedChildren.push_back(std::move(child));
  }
}

bool CShadedMesh::Load(const char* path, CShadedMesh* parent, uint32_t detailLevel, bool mapped,
                       bool loadTextures, bool textureFlag) {
  if (path == nullptr) return false;
  if (parent == nullptr && IsChildFileName(path)) return false;
  Reset();
  m_DetailLevel = detailLevel;
  m_FileName = path;
  m_Parent = parent;
  m_Root = parent != nullptr ? parent->m_Root : this;

  MappedFile view;
  const uint8_t* image = nullptr;
  size_t size = 0;
  uint8_t* buffer = nullptr;
  if (mapped) {
    if (!view.Open(path)) return false;
    image = view.Data();
    size = view.Size();
  } else {
    uint32_t read = 0;
    buffer = ReadFileRange(path, &read, 0);
    if (buffer == nullptr) return false;
    image = buffer;
    size = read;
  }
  const auto fail = [&]() {
    if (buffer != nullptr) ReleaseFileBuffer(buffer);
    CShadedMesh* keepParent = m_Parent;
    CShadedMesh* keepRoot = m_Root;
    Reset();
    m_FileName = path;
    m_Parent = keepParent;
    m_Root = keepRoot;
    return false;
  };

  size_t position = 0;
  if (!ReadNode(image, size, position)) return fail();
  AfterRecord();
  if ((m_Flags & meshflags::kWholeTree) != 0) {
    if (!LoadChildrenFromImage(image, size, position)) return fail();
    if (buffer != nullptr) ReleaseFileBuffer(buffer);
  } else {
    if (buffer != nullptr) ReleaseFileBuffer(buffer);
    LoadChildrenFromFiles(mapped, loadTextures, textureFlag);
  }
  if (m_Parent == nullptr && (m_Flags & meshflags::kTextureCoverage) == 0) {
    DebugPrintf("Updating Mesh: Computing Texture Coverage...\n");
    ComputeTextureCoverage();
    m_Flags |= meshflags::kRebuiltAtLoad;
  }
  if (m_Parent == nullptr && loadTextures) LoadTextures(textureFlag);
  if (m_Parent == nullptr) PrepareLoadedTree(loadTextures);
  // Side files: every mesh file may have its own voxel grid, and the sound
  // triggers of a file go to the meshes of the tree it held.
  LoadVoxelData();
  LoadSoundTriggers(this);
  return true;
}

void CShadedMesh::LoadVoxelData() {
  m_VoxelData.reset();
  if (m_FileName.size() < 4) return;
  const std::string path = m_FileName.substr(0, m_FileName.size() - 4) + "vxl";
  if (!FileExists(path.c_str())) return;
  uint32_t size = 0;
  const std::unique_ptr<char[]> data = LoadFileToBuffer(path.c_str(), &size);
  if (data == nullptr) return;
  auto grid = std::make_unique<CVoxelGrid>();
  if (!grid->Read(reinterpret_cast<const uint8_t*>(data.get()), size, this)) {
    DebugPrintf("Bad voxel file %s: its counts do not fit its %u bytes\n", path.c_str(), size);
    return;
  }
  SetVoxelData(std::move(grid));
}

void CShadedMesh::PrepareLoadedTree(bool texturesLoaded) {
  // Without its textures a tree keeps the classification it was saved with.
  if (texturesLoaded) ClassifyTextures();
  if (m_FaceCount != 0 && !m_SectionTable) {
    DebugPrintf("Optimizing Mesh: %s for Vertex Buffers\n", m_FileName.c_str());
    OptimizeForVertexBuffers(m_FaceCount, true, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
    m_Flags |= meshflags::kRebuiltAtLoad;
  }
}

void CShadedMesh::LoadTextures(bool textureFlag) {
  if (m_Root != this) {
    m_Root->LoadTextures(textureFlag);
    return;
  }
  if (m_TexturesLoaded != 0 || m_NumTextures == 0) return;
  m_TexturesLoaded = 1;
  std::string materials;
  GetMaterialsFilePath(m_FileName.c_str(), materials);
  const bool forceHardAlpha = HardAlphaForced();
  for (uint32_t i = 0; i < m_NumTextures && i < m_Textures.size(); ++i) {
    m_Textures[i] = nullptr;
    if ((m_Flags & meshflags::kMaterialsFile) == 0) continue;
    CChunkFileRef ref;
    ref.Set(materials.c_str(), int32_t(i));
    auto texture = std::make_unique<CTexture>();
    // An empty chunk loads as a texture without pixels: the slot had none.
    if (!texture->LoadFromFile(&ref, textureFlag) || texture->GetBitmap() == nullptr) {
      texture->Release();
      continue;
    }
    if (forceHardAlpha && (texture->GetFlags() & 0x400000) != 0) texture->SetFlags(0x100, 100, 0, true);
    m_Textures[i] = texture.release();
  }
  CopyTexturesToMaterials();
}

bool CShadedMesh::WriteMaterialsFile(bool write) {
  m_Flags |= meshflags::kMaterialsFile;
  std::string materials;
  GetMaterialsFilePath(m_FileName.c_str(), materials);
  const size_t slash = materials.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? materials : materials.substr(slash + 1);
  std::memset(m_MaterialsFileName, 0, sizeof(m_MaterialsFileName));
  std::strncpy(m_MaterialsFileName, name.c_str(), sizeof(m_MaterialsFileName) - 1);
  bool any = false;
  for (CTexture* texture : m_Textures) any = any || texture != nullptr;
  if (!any || !write) return true;
  DebugPrintf("ShadedMesh: Writing Textures To File...\n");

  const uint32_t count = uint32_t(m_Textures.size());
  // The header and the directory are sized at once (g++ 12 at -O3 warns
  // falsely on growing the 8-byte header).
  const size_t directory = 8;
  std::vector<uint8_t> out(directory + sizeof(CChunkFileEntry) * count, 0xFF);
  const uint32_t header[2] = {kChunkFileVersion, count};
  std::memcpy(out.data(), header, sizeof header);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t start = out.size();
    if (m_Textures[i] != nullptr) m_Textures[i]->Write(out, 3);
    CChunkFileEntry entry{};
    std::snprintf(entry.m_Name, sizeof(entry.m_Name), "Texture%u.map", i);
    entry.m_Index = i;
    entry.m_Offset = uint32_t(start);
    entry.m_Size = uint32_t(out.size() - start);
    std::memcpy(out.data() + directory + sizeof(CChunkFileEntry) * i, &entry, sizeof(entry));
  }
  const std::string folder = slash == std::string::npos ? "" : materials.substr(0, slash + 1);
  const std::string target = folder + m_MaterialsFileName;
  if (out.size() > UINT32_MAX) return false;
  return WriteFileChecked(target.c_str(), out.data(), uint32_t(out.size()), 0, true, true);
}

bool CShadedMesh::Save(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  const bool older = m_Version < kMeshFileVersion;
  m_Version = kMeshFileVersion;
  SetFilePath(path);
  const bool materials = WriteMaterialsFile(true);
  // A tree whose textures were never loaded keeps the classes it was read with.
  bool anyTexture = false;
  for (CTexture* texture : m_DrawTextures) anyTexture = anyTexture || texture != nullptr;
  if (anyTexture) ClassifyTextures();
  m_Flags |= meshflags::kWholeTree;
  std::vector<uint8_t> out;
  // An empty child slot is written as an empty node, so that the record
  // counts still match.
  CShadedMesh empty;
  std::vector<CShadedMesh*> stack{this};
  while (!stack.empty()) {
    CShadedMesh* mesh = stack.back();
    stack.pop_back();
    if (older) mesh->UpdateBounds();
    if (older) mesh->BuildWarpData();
    mesh->WriteNode(out);
    for (CShadedMesh* child : mesh->m_Children) {
      stack.push_back(child != nullptr ? child : &empty);
    }
  }
  if (out.size() > UINT32_MAX) return false;
  const bool written = WriteFileChecked(path, out.data(), uint32_t(out.size()), 0, true, true);
  return written && materials;
}
