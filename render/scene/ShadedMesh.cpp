/*
 * Holds a mesh's geometry, textures and joints, and derives from them the bounds, packing scales,
 * marker records and bone palettes that other code reads. Init resets the mesh and sizes its
 * arrays; the caller then fills in positions and calls UpdateBounds, which also refreshes the
 * packing scales. Meshes form a tree whose root answers for the textures and materials of its
 * children. Derived data does not follow its source by itself, apart from the joint records, which
 * AddJoint rebuilds.
 */
#include "render/scene/ShadedMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "render/device/Texture.h"

// Stores a NUL after the bytes without counting it in m_Size, so text at the end of a payload is
// terminated: three bytes take four in storage and give a size of 3. The old payload is cleared
// first, so data must not point into it.
void CXFormBlob::SetPayload(const void* data, uint32_t size) {
  m_Payload.clear();
  m_Size = 0;
  if (data == nullptr || size == 0) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_Payload.assign(bytes, bytes + size);
  m_Payload.push_back(0);
  m_Size = size;
}

COrientation CXFormBlob::GetOrientation() const {
  COrientation out;
  for (int r = 0; r < 3; ++r)
    out.rows[r].Set(m_Rotation[3 * r], m_Rotation[3 * r + 1], m_Rotation[3 * r + 2]);
  out.position = m_Position;
  return out;
}

void CXFormBlob::SetOrientation(const COrientation& orientation) {
  for (int r = 0; r < 3; ++r) {
    m_Rotation[3 * r] = orientation.rows[r].x;
    m_Rotation[3 * r + 1] = orientation.rows[r].y;
    m_Rotation[3 * r + 2] = orientation.rows[r].z;
  }
  m_Position = orientation.position;
}

CShadedMesh::CShadedMesh() {
  Reset();
}

// Makes a mesh of separate quads with four vertices, four texture coordinates and two faces each;
// the positions stay at zero for the caller to fill. Vertex indices have 16 bits, which allows at
// most 16384 quads. The texture passes to the mesh, and Release deletes it unless
// kTexturesNotOwned is set.
CShadedMesh::CShadedMesh(const char* name, uint32_t quads, CTexture* texture) {
  Init(name, 4 * quads, 2 * quads, 1, 1, 4 * quads, 1);
  m_Textures[0] = texture;
  CopyTexturesToMaterials();
  for (uint32_t k = 0; k < quads; ++k) {
    const uint16_t v = uint16_t(4 * k);
    // Both triangles share the edge between corners 1 and 3. Quad 1 starts at vertex 4 and gives
    // faces (4, 5, 7) and (5, 6, 7).
    const uint16_t faces[2][3] = {{v, uint16_t(v + 1), uint16_t(v + 3)},
                                  {uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 3)}};
    for (uint32_t f = 0; f < 2; ++f) {
      MeshFace& face = m_Faces[2 * k + f];
      face.m_Material = 0;
      for (uint32_t c = 0; c < 3; ++c) {
        m_FaceIndices[2 * k + f].m_Vertices[c] = faces[f][c];
        face.m_Corners[c].m_TexCoord = faces[f][c];
      }
    }
  }
}

CShadedMesh::~CShadedMesh() {
  Release();
}

void CShadedMesh::Release() {
  m_FileName.clear();
  // Only a root deletes textures. Every filled slot is deleted, so a texture may stand in one slot
  // only. A child's m_Root is compared and never followed here.
  if (m_Root == this && (m_Flags & meshflags::kTexturesNotOwned) == 0) {
    for (CTexture*& texture : m_Textures) {
      if (texture == nullptr) continue;
      texture->Release();
      delete texture;
      texture = nullptr;
    }
  }
  m_Textures.clear();
  m_DrawTextures.clear();
  m_Children.clear();
  m_OwnedChildren.clear();
}

void CShadedMesh::Reset() {
  // Release reads m_Root and m_Flags to decide whether the textures are to be deleted, so it has
  // to run before both are overwritten below.
  Release();
  m_Version = 0;
  m_FaceCount = m_VertexCount = 0;
  m_Flags = meshflags::kOrdinary;
  std::memset(m_Name, 0, sizeof(m_Name));
  ClearAdjacency();
  m_FaceIndices.clear();
  m_AllPositions.clear();
  m_AllFaceNormals.clear();
  m_Faces.clear();
  m_TexCoords.clear();
  m_LightGroups.clear();
  m_CornerReferences.clear();
  m_AllLightNormalCodes.clear();
  m_AllVertexNormalCodes.clear();
  m_FaceCharts.reset();
  m_SmoothingMasks.clear();
  m_FrameCount = 1;
  m_CurrentFrame = 0;
  m_Joints.clear();
  m_JointFrames.clear();
  m_JointBones.clear();
  m_JointRecords.clear();
  m_ChildJoints.clear();
  m_Parent = nullptr;
  m_Root = this;
  m_NumTextures = m_MaterialCount = 0;
  m_TextureCoverage.clear();
  std::memset(m_MaterialsFileName, 0, sizeof(m_MaterialsFileName));
  m_TexturesLoaded = 0;
  m_PatchData.reset();
  m_KeyTracks.reset();
  m_Skin.reset();
  m_SectionTable.reset();
  m_DataLayers.clear();
  m_WarpBlock.reset();
  m_WarpWords.clear();
  ShareWarpBlock();
  m_Centre = C3DVector();
  m_Bounds = CBox();
  m_Radius = m_Quantization.m_CentreRadius = m_Quantization.m_InverseRadius = 0.0f;
  m_Quantization.m_TexCoordRange = 1.0f;
  m_Quantization.m_InverseTexCoordRange = 0.0f;
  std::fill(std::begin(m_Quantization.m_Scales), std::end(m_Quantization.m_Scales), 0.0f);
  // The source's own counts describe what is drawn and are set from the section table; they are
  // separate from the mesh's m_VertexCount and m_FaceCount.
  CRenderableSource::m_VertexCount = m_TriangleCount = 0;
  m_SourceFlags = 0;
  m_PositionRange = 0.0f;
  std::fill(std::begin(m_Decompress), std::end(m_Decompress), 0.0f);
  m_DrawMode = 0;
  m_DetailLevel = 0;
  m_LightmapWords[0] = m_LightmapWords[1] = 0;
  m_SoundTriggers.clear();
  m_VoxelData.reset();
}

void CShadedMesh::Init(const char* name, uint32_t vertices, uint32_t faces, uint32_t textures,
                       uint32_t materials, uint32_t texCoords, uint32_t frames) {
  Reset();
  m_Version = kMeshFileVersion;
  // Reset has zeroed the buffer and the copy leaves its last byte alone, so a name that is too
  // long is cut but still terminated. The kind below is read from the cut name, so a marker beyond
  // the cut has no effect.
  if (name != nullptr) std::strncpy(m_Name, name, sizeof(m_Name) - 1);
  m_Flags = (m_Flags & ~meshflags::kNodeKinds) | ClassifyName(m_Name);
  m_VertexCount = vertices;
  m_FaceCount = faces;
  m_NumTextures = textures;
  m_MaterialCount = materials;
  m_FrameCount = frames != 0 ? frames : 1;
  // There is room for each vertex in each frame: 8 vertices over 3 frames take 24 positions.
  m_AllPositions.assign(size_t(m_FrameCount) * vertices, C3DVector());
  m_Textures.assign(textures, nullptr);
  m_DrawTextures.assign(materials, nullptr);
  m_TexCoords.assign(texCoords, MeshTexCoord());
  m_FaceIndices.assign(faces, MeshFaceIndices());
  m_Faces.assign(faces, MeshFace());
}

// The markers match anywhere in the name and in this exact case. _LOD is tested first, so a name
// that holds both markers is a level of detail.
uint32_t CShadedMesh::ClassifyName(const char* name) {
  if (name == nullptr) return meshflags::kOrdinary;
  if (std::strstr(name, "_LOD") != nullptr) return meshflags::kLevelOfDetail;
  if (std::strstr(name, "_INTERNAL") != nullptr) return meshflags::kInternal;
  return meshflags::kOrdinary;
}

// The returned text belongs to the mesh and holds until the path is set again or the mesh is
// released.
const char* CShadedMesh::SetFilePath(const char* path) {
  m_FileName = path != nullptr ? path : "";
  return m_FileName.c_str();
}

// A frame out of range is ignored and the current one stays.
void CShadedMesh::SetFrame(uint32_t frame) {
  if (frame < m_FrameCount) m_CurrentFrame = frame;
}

bool CShadedMesh::BuffersHoldCurrentFrame() const {
  if (m_FrameCount <= 1) return true;
  // A build or rebuild writes whatever frame is current at the time: only a
  // write noted here says which frame the buffers hold.
  return m_BufferWrites == m_BufferedWrites && m_BufferedFrame == m_CurrentFrame;
}

// Call this right after the current frame has been written to the buffers. It remembers the write
// count along with the frame, so a later change of either makes BuffersHoldCurrentFrame false
// until the next note. A mesh with a single frame needs no note.
void CShadedMesh::NoteBuffersHoldCurrentFrame() {
  m_BufferedFrame = m_CurrentFrame;
  m_BufferedWrites = m_BufferWrites;
}

// Searches depth first, this mesh before its children, and returns the first exact match, so of
// two meshes with the same name the earlier one hides the other.
CShadedMesh* CShadedMesh::FindChildByName(const char* name) {
  if (name == nullptr) return nullptr;
  if (std::strcmp(m_Name, name) == 0) return this;
  for (CShadedMesh* child : m_Children) {
    if (child == nullptr) continue;
    if (CShadedMesh* found = child->FindChildByName(name)) return found;
  }
  return nullptr;
}

// Leaves the old texture undeleted and m_DrawTextures unchanged; CopyTexturesToMaterials carries
// the new texture over to the materials. A slot out of range is ignored.
void CShadedMesh::SetTexture(uint32_t slot, CTexture* texture) {
  if (slot < m_Textures.size()) m_Textures[slot] = texture;
}

// Material m takes texture m, and materials beyond the last texture get null.
void CShadedMesh::CopyTexturesToMaterials() {
  for (size_t m = 0; m < m_DrawTextures.size(); ++m)
    m_DrawTextures[m] = m < m_Textures.size() ? m_Textures[m] : nullptr;
}

uint32_t CShadedMesh::GetTextureCount() const {
  return m_Root->m_NumTextures;
}

CTexture* CShadedMesh::GetTexture(uint32_t n) const {
  return n < m_Root->m_Textures.size() ? m_Root->m_Textures[n] : nullptr;
}

// The root keeps the records and creates them on demand, even though the method is const. Each
// call fills the record again, so a texture changed in between shows up at the next call. A slot
// in range without a texture still gives a record, with a null texture.
const CMaterial* CShadedMesh::GetMaterial(uint32_t n) const {
  if (m_Root != this) return m_Root->GetMaterial(n);
  if (n >= GetTextureCount()) return nullptr;
  if (n >= m_MaterialRecords.size()) m_MaterialRecords.resize(size_t(n) + 1);
  // The record says only that the coordinates move: each instance evaluates
  // its own transform, which the shader takes when it draws the part.
  static const COrientation kMoving;
  CMaterial& record = m_MaterialRecords[n];
  CTexture* texture = GetTexture(n);
  record.SetTexture(texture);
  record.m_TextureTransform = texture != nullptr && texture->GetExtraBlock() != nullptr ? &kMoving : nullptr;
  return &record;
}

namespace {

// Property text of a payload: the words of shape parameters come first.
size_t TextWord(const CXFormBlob& joint) {
  // The result counts 4-byte words, so a box's text starts at byte 24. SIZE_MAX stands for a joint
  // without text.
  switch (joint.m_Type) {
    case kJointNamed:
      return 0;
    case kJointBox:
      return 6;
    case kJointSphere:
      return 1;
    case kJointCylinder:
      return 2;
    case kJointThreeWords:
      return 3;
    case kJointMeshShape:
      // The text depends on the first word, so the size is checked before that word is read.
      return joint.GetPayloadSize() >= 4 && bytefields::U32(joint.GetPayload()) == 1000 ? 4 : SIZE_MAX;
    case kJointTwoWords:
      return 2;
    default:
      return SIZE_MAX;
  }
}

// Setting bit 0x20 makes upper and lower case letters equal, but it also merges a few signs, such
// as '[' and '{'. The NUL test stops a partial match at the end of the text. An empty key is found
// in any text except an empty one.
bool ContainsFolded(const char* text, const char* key) {
  const size_t keyLength = std::strlen(key);
  for (const char* p = text; *p != '\0'; ++p) {
    size_t k = 0;
    while (k < keyLength && p[k] != '\0' && (p[k] | 0x20) == (key[k] | 0x20)) ++k;
    if (k == keyLength) return true;
  }
  return false;
}

}  // namespace

// The pointer leads into the joint's payload and holds as long as that payload does. For a box, a
// payload of exactly 24 bytes gives an empty text, as the added NUL stands there, while one of 20
// bytes gives null.
const char* CShadedMesh::GetJointData(uint32_t joint) const {
  if (joint >= m_Joints.size()) return nullptr;
  const CXFormBlob& record = m_Joints[joint];
  const size_t word = TextWord(record);
  if (word == SIZE_MAX || record.GetPayload() == nullptr) return nullptr;
  // A text that would start past the payload is none; the payload's own NUL
  // ends any text that runs to its end.
  if (4 * word > record.GetPayloadSize()) return nullptr;
  return reinterpret_cast<const char*>(record.GetPayload()) + 4 * word;
}

// Looks for the text anywhere in a named joint's text, ignoring case, and takes the first match:
// "door" finds "FrontDoor" if it comes first. The result is -1 when nothing matches.
int32_t CShadedMesh::FindNamedJoint(const char* text) const {
  if (text == nullptr) return -1;
  for (size_t j = 0; j < m_Joints.size(); ++j) {
    if (m_Joints[j].m_Type != kJointNamed) continue;
    const char* data = GetJointData(uint32_t(j));
    if (data != nullptr && ContainsFolded(data, text)) return int32_t(j);
  }
  return -1;
}

// The record lies inside m_Joints, so adding a joint can move it and leave this pointer invalid.
const CXFormBlob* CShadedMesh::FindNamedJointRecord(const char* text) const {
  const int32_t j = FindNamedJoint(text);
  return j < 0 ? nullptr : &m_Joints[size_t(j)];
}

namespace {

// Joint types in joint order: the mesh's joints, or for a mesh whose joints
// were placed as marker records alone, those records.
template <typename Action>
void ForEachJointType(const std::vector<CXFormBlob>& joints, const std::vector<MeshJointRecord>& records,
                      Action&& action) {
  // The action returns false to end the walk. The index it gets counts in whichever list is
  // walked, so it may not be used on m_Joints without a check when that list is empty.
  if (!joints.empty()) {
    for (size_t j = 0; j < joints.size(); ++j) {
      if (!action(j, joints[j].m_Type)) return;
    }
    return;
  }
  for (size_t j = 0; j < records.size(); ++j) {
    if (!action(j, records[j].m_Type)) return;
  }
}

}  // namespace

int32_t CShadedMesh::FindJointIndex(uint32_t type) const {
  int32_t found = -1;
  ForEachJointType(m_Joints, m_JointRecords, [&](size_t j, uint32_t jointType) {
    if (jointType == type) found = int32_t(j);
    // Stops at the first joint of the type, since found is no longer negative.
    return found < 0;
  });
  return found;
}

void CShadedMesh::GetJointsOfType(uint32_t type, std::vector<int32_t>& out) const {
  out.clear();
  ForEachJointType(m_Joints, m_JointRecords, [&](size_t j, uint32_t jointType) {
    if (jointType == type) out.push_back(int32_t(j));
    return true;
  });
}

void CShadedMesh::GetImposterJointData(uint32_t out[4]) const {
  for (int i = 0; i < 4; ++i) out[i] = 0;
  const int32_t j = FindJointIndex(kJointImposter);
  // The index may come from the marker records of a mesh without joints, where there is no payload
  // to read, so the zeros set above stay.
  if (j < 0 || size_t(j) >= m_Joints.size()) return;
  const CXFormBlob& joint = m_Joints[size_t(j)];
  // Takes whole words only: a payload of 10 bytes fills the first two entries and leaves the other
  // two at zero.
  for (uint32_t i = 0; i < 4 && 4 * (i + 1) <= joint.GetPayloadSize(); ++i) {
    out[i] = bytefields::U32(joint.GetPayload() + 4 * i);
  }
}

// Adds the joint to m_Joints and its companion lists and returns its index. A transform with a NaN
// is reported in the log, but the joint is still added.
uint32_t CShadedMesh::AddJoint(const float rotation[9], const C3DVector& position, uint32_t type,
                               uint32_t payloadSize, const void* payload, bool animated, int32_t bone) {
  m_Flags |= meshflags::kJointBones;
  bool bad = std::isnan(position.x) || std::isnan(position.y) || std::isnan(position.z);
  for (int i = 0; i < 9; ++i) bad = bad || std::isnan(rotation[i]);
  if (bad) DebugPrintf("Bad Orientation!\n");
  CXFormBlob joint;
  std::memcpy(joint.m_Rotation, rotation, sizeof(joint.m_Rotation));
  joint.m_Position = position;
  joint.m_Type = type;
  joint.SetPayload(payload, payloadSize);
  m_JointFrames.emplace_back();
  // An animated joint starts with the same transform in every frame, so m_FrameCount must be set
  // before; other joints keep an empty frame list.
  if (animated) m_JointFrames.back().assign(m_FrameCount, joint.GetOrientation());
  m_Joints.push_back(std::move(joint));
  // Earlier joints that came without a bone are filled with -1 so that the new entry lands at its
  // own joint's index. A fourth joint on bone 7 after three such joints gives -1, -1, -1, 7.
  m_JointBones.resize(m_Joints.size() - 1, -1);
  m_JointBones.push_back(bone);
  RefreshJointRecords();
  return uint32_t(m_Joints.size() - 1);
}

int32_t CShadedMesh::GetJointBone(uint32_t joint) const {
  return joint < m_JointBones.size() ? m_JointBones[joint] : -1;
}

// Rebuilds all records from m_Joints, so marker records that were placed without joints do not
// survive it.
void CShadedMesh::RefreshJointRecords() {
  m_JointRecords.clear();
  m_JointRecords.reserve(m_Joints.size());
  for (uint32_t j = 0; j < m_Joints.size(); ++j) {
    const CXFormBlob& joint = m_Joints[j];
    MeshJointRecord record;
    record.m_Type = joint.m_Type;
    record.m_Transform = joint.GetOrientation();
    if (joint.GetPayload() != nullptr)
      record.m_Data.assign(joint.GetPayload(), joint.GetPayload() + joint.GetPayloadSize());
    if (const char* text = GetJointData(j)) {
      record.m_Text = text;
      // The name is the text up to the first blank or line end: "Door open" gives "Door". Without
      // one, the position is npos and substr takes the whole text.
      const size_t end = record.m_Text.find_first_of(" \t\r\n");
      record.m_Name = record.m_Text.substr(0, end);
    }
    m_JointRecords.push_back(std::move(record));
  }
}

// Covers the positions of all frames and the patch control points. It takes two passes because the
// centre, the mean of the points, is known only after the first. m_Radius is measured from the
// origin and m_CentreRadius from the centre: points at x = 1 and x = 3 give centre 2, radius 3 and
// centre radius 1.
void CShadedMesh::UpdateBounds() {
  std::vector<C3DVector> patchPoints;
  if (m_PatchData) {
    for (const PatchLodControlPoint& p : m_PatchData->m_ControlPoints) {
      patchPoints.emplace_back(p.m_Position[0], p.m_Position[1], p.m_Position[2]);
    }
  }
  const auto forEach = [&](auto&& action) {
    for (const C3DVector& p : m_AllPositions) action(p);
    for (const C3DVector& p : patchPoints) action(p);
  };
  size_t count = 0;
  C3DVector sum;
  bool first = true;
  float radius2 = 0.0f;
  forEach([&](const C3DVector& p) {
    if (first) {
      m_Bounds = CBox(p, p);
      first = false;
    } else {
      m_Bounds.ExtendToPoint(p);
    }
    sum = sum + p;
    ++count;
    radius2 = std::max(radius2, p.Dot(p));
  });
  if (first) m_Bounds = CBox(C3DVector(), C3DVector());
  m_Centre = count != 0 ? sum * (1.0f / float(count)) : C3DVector();
  m_Radius = std::sqrt(radius2);
  float centre2 = 0.0f;
  forEach([&](const C3DVector& p) {
    const C3DVector d = p - m_Centre;
    centre2 = std::max(centre2, d.Dot(d));
  });
  float scale = 1.0f;
  // With a single track that has scale keys, the largest absolute scale entry multiplies the
  // centre radius. It starts from 0, so keys that stay below 1 make the radius smaller. The box
  // and m_Radius are not scaled.
  if (m_KeyTracks && m_KeyTracks->m_Tracks.size() == 1 && !m_KeyTracks->m_Tracks[0]->m_ScaleKeys.empty()) {
    scale = 0.0f;
    for (const auto& key : m_KeyTracks->m_Tracks[0]->m_ScaleKeys) {
      for (const float entry : key.m_Scale) scale = std::max(scale, std::fabs(entry));
    }
  }
  m_Quantization.m_CentreRadius = std::sqrt(centre2) * scale;
  m_Quantization.m_InverseRadius = m_Radius != 0.0f ? 1.0f / m_Radius : 0.0f;
  ComputeQuantizationScales();
}

// Transforms each point rather than the finished box, which keeps the result tight under rotation.
// It covers all frames but no patch control points, leaves m_Bounds alone and gives a zero box at
// the origin for a mesh without positions.
CBox& CShadedMesh::CalcBounds(CBox& out, const COrientation& orientation, bool untransformed) const {
  out = CBox(C3DVector(), C3DVector());
  bool first = true;
  for (const C3DVector& p : m_AllPositions) {
    const C3DVector q = untransformed ? p : orientation.TransformPoint(p);
    if (first) {
      out = CBox(q, q);
      first = false;
    } else {
      out.ExtendToPoint(q);
    }
  }
  return out;
}

// Needs m_Radius, so UpdateBounds calls it last. The range starts at 1, so smaller coordinates do
// not shrink it and the division cannot meet zero: a largest coordinate of 2.5 gives range 2.5 and
// inverse 0.4.
void CShadedMesh::ComputeQuantizationScales() {
  float range = 1.0f;
  for (const MeshTexCoord& t : m_TexCoords) range = std::max({range, std::fabs(t.u), std::fabs(t.v)});
  m_Quantization.m_TexCoordRange = range;
  m_Quantization.m_InverseTexCoordRange = 1.0f / range;
  m_Quantization.m_Scales[0] = 2.0f * m_Radius / 257.0f;
  m_Quantization.m_Scales[1] = m_Radius;
  m_Quantization.m_Scales[2] = 2.0f * range / 257.0f;
  m_Quantization.m_Scales[3] = range;
  UpdatePackingRanges();
}

// The first three factors are for positions and the fourth is for texture coordinates: radius 10
// and range 2 give (10, 10, 10, 2).
void CShadedMesh::UpdatePackingRanges() {
  m_PositionRange = m_Quantization.m_Scales[1];
  for (int i = 0; i < 3; ++i) m_Decompress[i] = m_Quantization.m_Scales[1];
  m_Decompress[3] = m_Quantization.m_Scales[3];
}

// Takes ownership of the table and keeps the flag and the drawn counts in step with it; a null
// table removes all three.
void CShadedMesh::SetSectionTable(std::unique_ptr<CVertexSectionTable> table) {
  m_SectionTable = std::move(table);
  if (m_SectionTable) {
    m_Flags |= meshflags::kSectionTable;
    CRenderableSource::m_VertexCount = uint32_t(m_SectionTable->m_Vertices.size());
    // The last entry of m_FirstFaces is the end of the last section and so the total: {0, 10, 25}
    // means two sections and 25 triangles.
    m_TriangleCount = m_SectionTable->m_FirstFaces.empty() ? 0 : m_SectionTable->m_FirstFaces.back();
  } else {
    m_Flags &= ~meshflags::kSectionTable;
    CRenderableSource::m_VertexCount = m_TriangleCount = 0;
  }
}

// Adds the face's bones to a list that must already be sorted, as lower_bound relies on it, and
// keeps it sorted and free of duplicates: bone 3 added to {2, 5} gives {2, 3, 5}. The list is not
// cleared, so one list can gather many faces.
void CShadedMesh::GetFaceBones(uint32_t face, std::vector<int32_t>& bones) const {
  if (!m_Skin || face >= m_FaceIndices.size()) return;
  const CSkinData& skin = *m_Skin;
  for (uint16_t vertex : m_FaceIndices[face].m_Vertices) {
    if (vertex >= skin.m_VertexCount || size_t(vertex) + 1 >= skin.m_WeightIndex.size()) continue;
    for (uint32_t k = 0; k < skin.GetWeightCount(vertex); ++k) {
      const int32_t bone = skin.GetWeight(vertex, k).m_Bone;
      const auto at = std::lower_bound(bones.begin(), bones.end(), bone);
      if (at == bones.end() || *at != bone) bones.insert(at, bone);
    }
  }
}

void CShadedMesh::BuildBonePalettes(uint32_t limit) {
  // Without sections the whole mesh is one section.
  if (!m_Skin) return;
  std::vector<std::vector<int32_t>> sectionBones;
  const uint32_t sections = m_SectionTable ? GetSectionCount() : 1;
  for (uint32_t s = 0; s < sections; ++s) {
    const uint32_t first = m_SectionTable ? m_SectionTable->m_FirstFaces[s] : 0;
    const uint32_t end = m_SectionTable ? m_SectionTable->m_FirstFaces[s + 1] : m_FaceCount;
    std::vector<int32_t> bones;
    // Starting from an empty list, the calls collect the union of the bones of all faces in the
    // section.
    for (uint32_t f = first; f < end; ++f) GetFaceBones(f, bones);
    sectionBones.push_back(std::move(bones));
  }
  m_Skin->BuildPalettes(sectionBones, limit);
  // The record holds a copy of the section palettes, so it is out of date after each build until
  // this call.
  UpdateSkinPaletteRecord();
}

void CShadedMesh::UpdateSkinPaletteRecord() {
  if (!m_Skin) {
    m_SkinPalette = nullptr;
    return;
  }
  const CSkinData& skin = *m_Skin;
  CSkinPaletteRecord& record = m_SkinPaletteRecord;
  record.m_MaxBonesPerVertex = 0;
  // The bound on v + 1 keeps the next index readable, and a vertex whose index falls from one
  // entry to the next is left out of the maximum.
  for (uint32_t v = 0; v < skin.m_VertexCount && size_t(v) + 1 < skin.m_WeightIndex.size(); ++v)
    if (skin.m_WeightIndex[v] <= skin.m_WeightIndex[v + 1])
      record.m_MaxBonesPerVertex = std::max(record.m_MaxBonesPerVertex, skin.GetWeightCount(v));
  record.m_BoneCount = skin.m_PaletteSize;
  record.m_PartPalette.assign(skin.m_SectionPalettes.begin(), skin.m_SectionPalettes.end());
  record.m_Palettes = skin.m_Palettes;
  // This points at a member of the mesh itself, so it holds no longer than the mesh; without a
  // skin it is null.
  m_SkinPalette = &record;
}
