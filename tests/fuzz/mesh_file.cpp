// Fuzz target: the mesh file read from hostile bytes. The first byte picks
// the reader: a whole tree loaded from a file (read through the cache or
// mapped), or one of the separate blocks (face charts, vertex sections, a
// data layer, patch data). Whatever loads is walked (frames, joints, bounds,
// palettes, warp data, the section reads), written again and must read back
// to the same bytes, and then processed: connectivity, face charts, normals,
// coverage and a frame change, after which every index must still name
// something that exists; then the tree is re-optimised and walked again, and
// an instance of it is made and queried (skeleton, attachments, levels of
// detail, lights, sequences with their texture animation, colours, bounds,
// picks).
//
// With VN_FUZZ_WRITE_SEED set to a path, the target first writes a mesh file
// that uses every block there, as a seed for the corpus.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "core/math/RayInfo.h"
#include "platform/debug/Debug.h"
#include "render/scene/FaceChartTable.h"
#include "render/scene/LightList.h"
#include "render/scene/LightListInterface.h"
#include "render/scene/MeshDataLayer.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/PatchLodData.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VertexSectionTable.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string g_Path;
size_t g_FileSize = 0;

void CheckIndices(const CShadedMesh& mesh) {
  const size_t V = mesh.m_VertexCount;
  Check(mesh.m_AllPositions.size() == size_t(mesh.GetFrameCount()) * V);
  for (const MeshFaceIndices& face : mesh.m_FaceIndices) {
    for (uint16_t v : face.m_Vertices) Check(v < V);
  }
  const size_t G = mesh.m_LightGroups.size();
  if ((mesh.m_Flags & meshflags::kLightNormalGroups) != 0 && mesh.m_FaceCount != 0) {
    Check(mesh.m_AllLightNormalCodes.size() == size_t(mesh.GetFrameCount()) * G);
    for (const MeshFace& face : mesh.m_Faces) {
      for (const MeshCorner& corner : face.m_Corners) Check(corner.m_Normal < G);
    }
    for (const LightNormalGroup& group : mesh.m_LightGroups) {
      Check(group.m_Vertex < V && group.m_FirstReference <= group.m_EndReference &&
            group.m_EndReference <= mesh.m_CornerReferences.size());
    }
  }
  if (!mesh.m_AllVertexNormalCodes.empty()) {
    Check(mesh.m_AllVertexNormalCodes.size() == size_t(mesh.GetFrameCount()) * V);
  }
  if (mesh.m_Skin && mesh.m_Skin->m_WeightIndex.size() == size_t(mesh.m_Skin->m_VertexCount) + 1) {
    Check(mesh.m_Skin->m_WeightIndex.back() <= mesh.m_Skin->m_Weights.size());
  }
}

// What the mesh processing does with a loaded mesh.
void Process(CShadedMesh& mesh) {
  CheckIndices(mesh);  // as completed at load
  const uint32_t vertices = mesh.m_VertexCount;
  const size_t warpWords = mesh.m_WarpWords.size();
  const CFaceChartTable* charts = mesh.GetFaceCharts();
  Check(charts != nullptr && charts->m_FaceCount == mesh.m_FaceCount);
  size_t charted = 0;
  for (uint32_t chart : charts->m_FaceCharts) Check(chart < charts->GetChartCount());
  for (const std::vector<uint32_t>& faces : charts->m_ChartFaces) charted += faces.size();
  Check(charted == mesh.m_FaceCount);
  std::vector<uint8_t> stored;
  charts->Write(stored);
  Check(stored.size() == charts->GetSerializedSize());
  // A split grows the per-vertex arrays with the positions.
  Check(mesh.m_VertexCount == vertices ||
        (mesh.m_VertexCount > vertices && mesh.m_VertexCount <= CSimpleMesh::kMaxVertices));
  if (warpWords == vertices) Check(mesh.m_WarpWords.size() == mesh.m_VertexCount);
  for (uint32_t v = 0; v < mesh.m_VertexCount && v < 64; ++v) {
    std::vector<const MeshHalfEdge*> ring;
    mesh.CollectVertexRing(ring, mesh.GetVertexHalfEdge(v));
    Check(ring.size() <= 2 * size_t(mesh.GetHalfEdgeCount()) + 1);
    (void)mesh.GetVertexNormal(v);
  }
  mesh.ComputeLightNormals(mesh.GetFrameCount() == 1 ? 1.0471976f : 3.1415927f);
  mesh.ComputeVertexNormals();
  mesh.ComputeTextureCoverage();
  CheckIndices(mesh);
  float uv[2];
  for (uint32_t f = 0; f < mesh.m_FaceCount && f < 8; ++f) mesh.SampleFaceUV(uv, f, 0.5f, 0.25f);
  COrientation frame;
  frame.SetIdentity();
  frame.rows[0].Set(0, 1, 0);
  frame.rows[1].Set(-1, 0, 0);
  frame.position.Set(100, -3, 0.5f);
  mesh.TransformIntoFrame(frame);
  CheckIndices(mesh);
}

// Every read the vertex buffers make of the section table.
void ReadSections(const CShadedMesh& mesh) {
  for (uint32_t s = 0; s < mesh.GetSectionCount(); ++s) {
    for (uint32_t i = 0; i < mesh.GetSectionFaceCount(s); ++i) {
      uint16_t triangle[3] = {};
      mesh.GetSectionTriangle(s, i, triangle);
      for (uint16_t v : triangle) {
        Check(v >= mesh.GetSectionFirstVertex(s) &&
              v < mesh.GetSectionFirstVertex(s) + mesh.GetSectionVertexCount(s));
      }
      C3DVector centre;
      mesh.GetSectionFaceCenter(s, i, &centre);
    }
    for (uint32_t i = 0; i < mesh.GetSectionVertexCount(s); ++i) {
      C3DVector p, n;
      mesh.GetVertexPosition(s, i, &p);
      mesh.GetVertexNormal(s, i, &n);
      uint8_t channel[8];
      for (uint32_t k = 0; k < mesh.m_DataLayers.size() + 2; ++k) mesh.GetVertexChannel(s, i, k, channel);
      uint32_t warp = 0, weights = 0, indices = 0;
      mesh.GetVertexWarp(&warp, s, i);
      mesh.GetVertexSkinWeights(s, i, &weights, &indices);
    }
  }
}

void Walk(CShadedMesh& mesh, int depth) {
  Check(depth < 100000);
  for (uint32_t frame = 0; frame < mesh.GetFrameCount() && frame < 3; ++frame) {
    mesh.SetFrame(frame);
    const C3DVector* positions = mesh.GetPositions();
    for (const MeshFaceIndices& face : mesh.m_FaceIndices) {
      for (uint16_t v : face.m_Vertices) Check(v < mesh.m_VertexCount && positions != nullptr);
    }
  }
  for (uint32_t j = 0; j < mesh.GetNumJoints(); ++j) {
    (void)mesh.GetJointData(j);
    (void)mesh.GetJointBone(j);
  }
  (void)mesh.FindNamedJoint("warp");
  uint32_t imposter[4];
  mesh.GetImposterJointData(imposter);
  // The header carries the current frame, which a read does not keep.
  mesh.SetFrame(0);
  mesh.UpdateBounds();
  mesh.BuildBonePalettes(4);
  mesh.BuildWarpData();
  ReadSections(mesh);
  std::vector<uint8_t> record;
  mesh.WriteNode(record);
  CShadedMesh again;
  again.m_Parent = mesh.m_Parent;
  again.m_Root = mesh.m_Root;
  size_t position = 0;
  // The reader bounds the texture and material counts by the image it reads
  // from, which at load was the whole file: the record reads back inside an
  // image of that size.
  std::vector<uint8_t> image = record;
  if (image.size() < g_FileSize) image.resize(g_FileSize, 0);
  Check(again.ReadNode(image.data(), image.size(), position));
  Check(position == record.size());
  std::vector<uint8_t> twice;
  again.WriteNode(twice);
  Check(twice == record);
  Process(mesh);
  for (CShadedMesh* child : mesh.m_Children) {
    if (child != nullptr) Walk(*child, depth + 1);
  }
}

// Keeps the lights the instance hands over and asks for every gathering
// limit, as the level's list would.
// Plays every sequence of the instance's table for a few steps, so that
// frame ranges, texture flips and texture tracks are evaluated.
void PlaySequences(CMeshInstance& instance) {
  const CAnimSequenceTable* table = instance.GetSequenceTable();
  if (table == nullptr) return;
  size_t played = 0;
  for (const AnimSequenceRecord& record : table->m_Records) {
    if (record.m_Kind != kSequenceComposite || ++played > 8) continue;
    char name[sizeof(record.m_Name) + 1] = {};
    std::memcpy(name, record.m_Name, sizeof(record.m_Name));
    (void)instance.SetAnimation(name, true, 1.0f, 0.0f, 0.0f);
    for (int step = 0; step < 3; ++step) {
      instance.AdvanceControlOps(0.4f);
      (void)instance.GetWorldTransform();
      for (uint32_t slot = 0; slot < instance.m_pSourceMesh->GetTextureCount() + 1; ++slot) {
        (void)instance.GetTexture(slot);
        (void)instance.GetTextureTransform(slot);
      }
    }
  }
}

void Instantiate(CShadedMesh& mesh) {
  // The level's own list: the instance's lights join it and its cached
  // lighting is refreshed against them.
  CLightList lights;
  CMeshInstance instance;
  const COrientation place;
  instance.Init(&mesh, &place, nullptr);
  instance.AdvanceControlOps(0.25f);
  instance.SelectLodRecursive(true);
  (void)instance.SelectLod(50.0f);
  instance.SetForcedLodRecursive(3, true);
  instance.SetColor(0.5f, 2.0f, -1.0f, true);
  instance.SetOpacityRecursive(0.5f, true);
  instance.UpdateHeightFog({1, 0, 0.0f, 10.0f, 0.1f});
  instance.ResetLighting(true);
  instance.ResetTextureLighting(0, false);
  instance.CreateLights(&lights, true);
  instance.UpdateLocalLights(&lights, true);
  std::vector<CLight*> collected;
  instance.CollectLights(&collected);
  PlaySequences(instance);
  for (uint32_t j = 0; j < mesh.GetNumJoints() + 1; ++j) {
    COrientation joint;
    instance.GetJointTransform(int32_t(j), joint);
    (void)instance.ReadIni(int32_t(j));
  }
  std::vector<CMeshInstance*> made;
  instance.CreateAttachments(made, true);
  for (CMeshInstance* attachment : made) {
    const std::unique_ptr<CMeshInstance> owned(attachment);
  }
  if (CVertexFetchInterface* fetch = instance.m_pVertexFetch.get()) {
    C3DVector out;
    for (uint32_t v = 0; v < mesh.m_VertexCount + 1; ++v) {
      fetch->GetPosition(v, out);
      fetch->GetVertexNormal(v, out);
    }
    for (uint32_t g = 0; g < mesh.m_LightGroups.size() + 1; ++g) fetch->GetLightNormal(g, out);
  }
  CBox box;
  instance.GetBounds(box, true);
  instance.CalcAnimationBounds(box);
  C3DVector centre;
  (void)instance.GetBoundingSphere(centre);
  RayInfo ray(box.min - C3DVector(1, 1, 1), box.max + C3DVector(1, 1, 1));
  ray.flags |= pickflags::kAlphaTest | pickflags::kSurfaceColour | pickflags::kTwoSided;
  (void)instance.RayPick(ray, true);
  for (uint32_t f = 0; f < mesh.m_FaceCount + 1; ++f)
    (void)instance.GetSurfaceColour(f, 0.25f, 0.25f, true, true);
  instance.BakeWorldVertices();
  instance.UpdateHeightFog({1, 0, 1.0f, 5.0f, 0.2f});
}

void Tree(const uint8_t* data, size_t size, bool mapped) {
  FILE* file = std::fopen(g_Path.c_str(), "wb");
  if (file == nullptr) return;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  DropCachedFile(g_Path.c_str());
  g_FileSize = size;
  CShadedMesh mesh;
  if (!mesh.Load(g_Path.c_str(), nullptr, 0, mapped, false, false)) return;
  Walk(mesh, 0);
  // Re-optimised as after lightmap baking, the tree still writes records
  // that read back.
  std::vector<uint8_t> cache;
  mesh.ReoptimizeTree(&cache);
  Walk(mesh, 0);
  Instantiate(mesh);
}

template <typename T, typename... Extra>
void Block(const uint8_t* data, size_t size, Extra... extra) {
  T block;
  const size_t taken = block.Read(data, size, extra...);
  Check(taken <= size);
  if (taken == 0) return;
  Check(taken == block.GetSerializedSize());
  std::vector<uint8_t> again;
  block.Write(again);
  Check(again.size() == taken);
}

void WriteSeed(const char* path) {
  CShadedMesh mesh;
  mesh.Init("seed", 4, 2, 1, 1, 2, 2);
  mesh.m_FaceIndices[1] = {{1, 2, 3}};
  mesh.m_AllFaceNormals.assign(4, C3DVector(0, 0, 1));
  mesh.m_Flags |= meshflags::kLightNormalGroups | meshflags::kPackedCornerReferences |
                  meshflags::kVertexNormals | meshflags::kTextureCoverage | meshflags::kPatchData |
                  meshflags::kKeyTracks | meshflags::kSkin;
  mesh.m_LightGroups = {{0, 0, 6}};
  mesh.m_CornerReferences = {0, 1, 2, 4, 5, 6};
  mesh.m_AllLightNormalCodes = {1, 2};
  mesh.m_FaceCharts = std::make_unique<CFaceChartTable>();
  mesh.m_FaceCharts->m_FaceCount = 2;
  mesh.m_FaceCharts->m_FaceCharts = {0, 0};
  mesh.m_FaceCharts->m_ChartFaces = {{0, 1}};
  mesh.m_SmoothingMasks = {1, 1};
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const char text[] = "warp in=1";
  mesh.AddJoint(identity, C3DVector(), kJointNamed, sizeof(text), text, true, 0);
  // A local and a listed light, a texture flip, and a sequence that drives
  // the flip, a frame range and a clip.
  LightJointData light;
  light.m_Kind = kLightPoint;
  light.m_Flags = kLightFlagLocal;
  light.m_Range = 2.0f;
  mesh.AddJoint(identity, C3DVector(1, 0, 0), kJointLightSource, sizeof(light), &light, false, -1);
  light.m_Kind = kLightSpot;
  light.m_Flags = 0;
  mesh.AddJoint(identity, C3DVector(0, 1, 0), kJointLightSource, sizeof(light), &light, false, -1);
  uint8_t flip[84] = {};
  const uint32_t flipWords[5] = {2, 0, 0, 0, 0};  // frames, slot, flags, two texture numbers
  std::memcpy(flip + 64, flipWords, sizeof(flipWords));
  mesh.AddJoint(identity, C3DVector(), kJointMaterialAnim, sizeof(flip), flip, false, -1);
  CAnimSequenceTable table;
  const auto record = [](int32_t kind, uint32_t extra) {
    AnimSequenceRecord r;
    std::strcpy(r.m_Name, kind == kSequenceComposite ? "idle" : "");
    r.m_Kind = kind;
    r.m_PlayMode = 1;
    r.m_FrameCount = 2;
    r.m_FramesPerSecond = 2.0f;
    r.m_Length = 1.0f;
    r.m_InverseLength = 1.0f;
    r.m_Extra = extra;
    return r;
  };
  table.m_Records = {record(kSequenceComposite, 3), record(kSequenceFrameRange, 0),
                     record(kSequenceTextureFlip, 0), record(kSequenceClip, 0)};
  std::vector<uint8_t> tableBytes;
  table.Write(tableBytes);
  mesh.AddJoint(identity, C3DVector(), kJointSequenceTable, uint32_t(tableBytes.size()), tableBytes.data(),
                false, -1);
  mesh.m_AllVertexNormalCodes.assign(8, 3);
  mesh.m_TextureCoverage = {1.0f};
  mesh.m_PatchData = std::make_unique<CPatchLodData>();
  mesh.m_PatchData->m_ControlPoints.resize(16);
  mesh.m_PatchData->m_Patches.resize(1);
  mesh.m_PatchData->m_Extras.resize(1);
  mesh.m_PatchData->m_Extras[0].m_SubRecords.resize(1);
  mesh.m_KeyTracks = std::make_unique<CKeyTrackSet>();
  mesh.m_KeyTracks->m_Tracks.push_back(std::make_unique<CKeyTrack>());
  mesh.m_Skin = std::make_unique<CSkinData>();
  mesh.m_Skin->m_Bones.resize(1);
  mesh.m_Skin->m_VertexCount = 4;
  mesh.m_Skin->m_WeightIndex = {0, 1, 2, 3, 4};
  mesh.m_Skin->m_Weights.resize(4);
  auto sections = std::make_unique<CVertexSectionTable>();
  sections->m_FirstFaces = {0, 2};
  sections->m_FirstVertices = {0, 4};
  sections->m_Vertices = {0, 1, 2, 5};
  sections->m_Indices = {0, 1, 2, 1, 2, 3};
  mesh.SetSectionTable(std::move(sections));
  mesh.m_DataLayers.resize(2);
  mesh.m_DataLayers[1] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindByte, 4, 2);
  mesh.m_WarpBlock = std::make_unique<MeshWarpBlock>();
  mesh.m_WarpWords.assign(4, 0x01020304u);
  auto child = std::make_unique<CShadedMesh>();
  child->Init("seed_LOD", 0, 0, 0, 0, 0, 1);
  mesh.m_Children.push_back(child.get());
  mesh.m_ChildJoints.push_back(0);
  mesh.UpdateBounds();
  // The corpus entry is the file behind the byte that picks the tree reader.
  const std::string saved = std::string(path) + ".mesh";
  mesh.Save(saved.c_str());
  mesh.m_Children.clear();
  std::vector<uint8_t> file{0};
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(saved.c_str(), bytes)) return;
  file.insert(file.end(), bytes.begin(), bytes.end());
  FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return;
  std::fwrite(file.data(), 1, file.size(), out);
  std::fclose(out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("VN_HEADLESS", "1", 1);
  plat::debug::SetEchoToStderr(false);
  g_Path = "/tmp/vn-fuzz-mesh-" + std::to_string(getpid()) + ".mesh";
  if (const char* seed = std::getenv("VN_FUZZ_WRITE_SEED")) WriteSeed(seed);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* block = data + 1;
  const size_t blockSize = size - 1;
  switch (data[0] % 8) {
    case 0:
    case 1:
    case 2:
      Tree(block, blockSize, false);
      break;
    case 3:
      Tree(block, blockSize, true);
      break;
    case 4:
      Block<CFaceChartTable>(block, blockSize);
      break;
    case 5:
      Block<CVertexSectionTable>(block, blockSize, uint32_t(blockSize % 7));
      break;
    case 6:
      Block<CMeshDataLayer>(block, blockSize);
      break;
    default:
      Block<CPatchLodData>(block, blockSize);
      break;
  }
  return 0;
}
