// Loading and saving a mesh file of a 20,000-face tree: a root and one child
// of 10,000 faces each, with the blocks a saved file carries, so that nothing
// is recomputed at load. Loads are timed mapped and through the one-file read
// cache (the file is under its 999,999-byte limit only when it is small, so
// the cached case reads it once and keeps it).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "BenchFolder.h"
#include "core/files/FileUtils.h"
#include "render/scene/ShadedMesh.h"

using vnbench::Folder;

namespace {

void FillNode(CShadedMesh& mesh, const char* name, uint32_t faces) {
  const uint32_t vertices = faces / 2 + 2;
  mesh.Init(name, vertices, faces, 0, 1, vertices, 1);
  for (uint32_t v = 0; v < vertices; ++v) {
    mesh.m_AllPositions[v] = C3DVector(float(v % 100), float(v / 100), float(v % 7));
    mesh.m_TexCoords[v] = {float(v % 100) / 100.0f, float(v / 100) / 100.0f};
  }
  for (uint32_t f = 0; f < faces; ++f) {
    const uint32_t a = f / 2;
    mesh.m_FaceIndices[f] = {{uint16_t(a), uint16_t(a + 1), uint16_t(a + 2)}};
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c) mesh.m_Faces[f].m_Corners[c] = {a + c, 0, 0xFFFFFFFFu};
  }
  mesh.m_Flags |= meshflags::kVertexNormals | meshflags::kTextureCoverage;
  mesh.m_AllVertexNormalCodes.assign(vertices, 7);
  mesh.m_TextureCoverage = {1.0f};
  auto sections = std::make_unique<CVertexSectionTable>();
  sections->m_FirstFaces = {0, faces};
  sections->m_FirstVertices = {0, 3 * faces};
  for (uint32_t i = 0; i < 3 * faces; ++i) {
    sections->m_Vertices.push_back(i);
    sections->m_Indices.push_back(uint16_t(i % 65536));
  }
  mesh.SetSectionTable(std::move(sections));
  mesh.UpdateBounds();
}

const std::string& SavedTree() {
  static std::string path;
  if (!path.empty() || Folder().empty()) return path;
  CShadedMesh root;
  FillNode(root, "root", 10000);
  auto child = std::make_unique<CShadedMesh>();
  FillNode(*child, "child_LOD", 10000);
  root.m_Children.push_back(child.get());
  root.m_ChildJoints.push_back(0);
  const std::string file = Folder() + "/tree.mesh";
  if (root.Save(file.c_str())) path = file;
  root.m_Children.clear();
  return path;
}

}  // namespace

static void BM_MeshLoad(benchmark::State& state) {
  const std::string& path = SavedTree();
  if (path.empty()) {
    state.SkipWithError("no mesh file");
    return;
  }
  const bool mapped = state.range(0) != 0;
  for (auto _ : state) {
    CShadedMesh mesh;
    if (!mesh.Load(path.c_str(), nullptr, 0, mapped, false, false)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(mesh.m_FaceCount);
  }
  // The tree is larger than the read cache takes, so the unmapped load reads
  // the file every time.
  state.SetLabel(mapped ? "mapped" : "read");
}
BENCHMARK(BM_MeshLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

static void BM_MeshSave(benchmark::State& state) {
  if (Folder().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  CShadedMesh root;
  FillNode(root, "root", 10000);
  auto child = std::make_unique<CShadedMesh>();
  FillNode(*child, "child_LOD", 10000);
  root.m_Children.push_back(child.get());
  root.m_ChildJoints.push_back(0);
  const std::string file = Folder() + "/saved.mesh";
  for (auto _ : state) {
    if (!root.Save(file.c_str())) state.SkipWithError("save failed");
  }
  root.m_Children.clear();
}
BENCHMARK(BM_MeshSave)->Unit(benchmark::kMillisecond);
