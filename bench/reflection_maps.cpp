// One 128 x 128 environment cube map on the OpenGL device (SDL's off-screen
// driver when there is no display), around a room of six walls and five
// boxes of the level's octree:
// - BM_RenderCubeMap: the six faces drawn (objects, far effects and a
//   brightness quad);
// - BM_LoadCubeMapFromCache: the six faces loaded from the level's cache
//   file, as a map whose faces were stored at an earlier load.
// Each iteration ends by reading one back-buffer pixel, so that the device
// has finished the work it was given.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "core/files/ChunkFile.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/ColourRoom.h"

namespace {

// Builds a small world around the origin and times work on one cube map in it. Scene's constructor
// brings up the device, context, octree and reflection manager in that order, and sets ready only
// at its end. Each benchmark checks ready, then works on scene.map and calls Finish in its timed
// loop. The boxes reach the drawing through the octree, while the walls come from Room, which the
// manager holds as its level.
const uint32_t kKey[4] = {1, 2, 3, 4};

class Room : public CReflectionLevel {
 public:
  bool HasSkyMesh() const override { return false; }
  void ResetInstanceDrawStamps() override {}
  void DrawObjectPass(CRenderContext*) override {}
  void DrawRefractionBackground(CRenderContext*) override {}
  // The one hook here that draws. The walls exist only in this call, not as objects in the octree.
  void DrawEffects(CRenderContext* context, const CCamera&, float, float) override {
    const uint32_t colours[6] = {0xFF404040u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    vntest::DrawColourRoom(*context, 30.0f, colours);
  }
  void BeginFaceView(CRenderContext*, const CCamera&, bool, bool) override {}
  void DrawImposters(CRenderContext*) override {}
  void EndFaceView(CRenderContext*) override {}
};

class BoxObject : public CBoundedObject {
 public:
  // The bounds are taken from the instance once, here, so the instance must be initialised before
  // this runs. Only its address is kept, so it must outlive the object.
  explicit BoxObject(CMeshInstance& instance) {
    m_RenderInstance = &instance;
    instance.GetBounds(m_Bounds, true);
    m_Flags |= kBoundedRenderable;
  }
  void Render(CRenderContext* context) override { context->DrawMesh(m_RenderInstance); }
};

// A box mesh of twelve faces in one colour.
void BuildBox(CShadedMesh& mesh, CTexture& texture, const CBox& box) {
  mesh.m_VertexCount = 8;
  mesh.m_FaceCount = 12;
  mesh.m_FrameCount = 1;
  mesh.m_AllPositions.assign(8, C3DVector());
  mesh.m_FaceIndices.assign(12, MeshFaceIndices());
  mesh.m_Faces.assign(12, MeshFace());
  // The bits of the corner number choose the sides: 1 for x, 2 for y, 4 for z. Corner 5 (4 + 1) is
  // at maximum x, minimum y and maximum z.
  for (uint32_t v = 0; v < 8; ++v)
    mesh.m_AllPositions[v].Set((v & 1) != 0 ? box.max.x : box.min.x, (v & 2) != 0 ? box.max.y : box.min.y,
                               (v & 4) != 0 ? box.max.z : box.min.z);
  // Two triangles for each side, wound alike: the cross product of a triangle's first two edges
  // from its first corner points into the box. {0, 1, 2} on the minimum z side gives +z. A
  // triangle with its order swapped would face the other way from the rest.
  const uint16_t faces[12][3] = {{0, 1, 2}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {0, 4, 1}, {1, 4, 5},
                                 {2, 3, 6}, {3, 7, 6}, {0, 2, 4}, {2, 6, 4}, {1, 5, 3}, {3, 5, 7}};
  for (uint32_t f = 0; f < 12; ++f) {
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c) mesh.m_FaceIndices[f].m_Vertices[c] = faces[f][c];
  }
  mesh.m_Textures.assign(1, &texture);
  mesh.m_NumTextures = 1;
  // The five meshes share Scene's one texture, so none of them may free it.
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  mesh.UpdateBounds();
}

// Members are destroyed in reverse order, so the objects go before the instances they point to,
// those before their meshes, and the meshes before the shared texture. Keep that order when adding
// members.
struct Scene {
  vnbench::BenchFolder folder;
  CD3DRasterizer renderer;
  CEnvironmentContext environment;
  CRenderContext context;
  COctree octree;
  Room room;
  CTexture red;
  std::vector<std::unique_ptr<CShadedMesh>> meshes;
  std::vector<std::unique_ptr<CMeshInstance>> instances;
  std::vector<std::unique_ptr<BoxObject>> objects;
  CReflectionManager manager;
  int32_t map = -1;
  // Stays false when the constructor returns early for want of an adapter or a renderer.
  bool ready = false;

  Scene() {
    // Has to come before the first call that may start SDL's video. The last argument replaces a
    // driver name already in the environment.
    if (std::getenv("DISPLAY") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Installed before the adapters are counted and the renderer is started, so that both use the
    // OpenGL system.
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) return;
    CSettingsData mode;
    mode.m_Width = 320;
    mode.m_Height = 240;
    mode.m_BitsPerPixel = 32;
    if (!renderer.Init(nullptr, mode, false)) return;
    environment.m_pFog->m_Enabled = 0;
    context.Init(&renderer, &environment);
    context.m_Camera.m_Orientation.SetIdentity();
    context.m_Camera.SetFov(1.0f);
    octree.Init(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
    // 8 x 8 texels of four bytes, opaque red under the channel masks given to Create.
    std::vector<uint32_t> texels(64, 0xFFFF0000u);
    red.Create(texels.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0x200, "red", true);
    red.SetFlags(0, 0, 0, false);
    // Each box is two units wide and centred six from the origin, so it spans 5 to 7 along its
    // axis and the map's centre lies outside them all. No box stands towards -z, where the view is
    // left to the wall.
    const C3DVector places[5] = {{6, 0, 0}, {-6, 0, 0}, {0, 6, 0}, {0, -6, 0}, {0, 0, 6}};
    for (const C3DVector& at : places) {
      meshes.push_back(std::make_unique<CShadedMesh>());
      BuildBox(*meshes.back(), red, CBox(at - C3DVector(1, 1, 1), at + C3DVector(1, 1, 1)));
      instances.push_back(std::make_unique<CMeshInstance>());
      instances.back()->Init(meshes.back().get(), nullptr, nullptr);
      objects.push_back(std::make_unique<BoxObject>(*instances.back()));
      octree.Add(objects.back().get(), true);
    }
    manager.Init(&context, &octree, nullptr);
    manager.SetLevel(&room);
    manager.AllocateMaps(1, nullptr, kKey);
    map = manager.m_Maps[0].Texture;
    // A render target gets its device texture when the cache next builds
    // its slot table.
    CDeviceCubeMaps(&renderer).GetCustomDeviceTexture(map);
    ready = renderer.GetCustomTextureState(map) != kTextureStateNoDeviceCopy;
  }
  ~Scene() {
    // The octree was given plain pointers, so the objects are taken out while they still exist.
    for (auto& object : objects) octree.Remove(object.get());
    context.SetEnvironment(nullptr);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
  // A failed lock gives null, and then there is nothing to unlock.
  void Finish() {
    if (CSurfaceLock* lock = renderer.LockBackBuffer()) {
      benchmark::DoNotOptimize(lock->m_Pixels);
      renderer.UnlockBackBuffer();
    }
  }
};

void BM_RenderCubeMap(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  for (auto _ : state) {
    scene.manager.RenderEnvironmentMap(scene.map, C3DVector(), nullptr, kEnvMapRecord, 0.5f);
    scene.Finish();
  }
  // Six items an iteration make the reported rate faces per second, comparable between the two
  // benchmarks.
  state.SetItemsProcessed(int64_t(state.iterations()) * 6);
}
BENCHMARK(BM_RenderCubeMap)->Unit(benchmark::kMillisecond);

void BM_LoadCubeMapFromCache(benchmark::State& state) {
  Scene scene;
  if (!scene.ready) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  // Draws the faces once, untimed, so that the map has contents to store in the file.
  scene.manager.RenderEnvironmentMap(scene.map, C3DVector(), nullptr, kEnvMapRecord, 0.5f);
  const std::string file = scene.folder.Path() + "/CachedEnvironmentMaps.mob";
  CChunkFileRef faces;
  faces.Set(file.c_str(), 1);
  if (!CDeviceCubeMaps(&scene.renderer).SaveCustomTextureToChunk(scene.map, faces)) {
    state.SkipWithError("the faces could not be stored");
    return;
  }
  // One store serves every iteration, so making it is not timed. Each load goes back into the map
  // that the faces were saved from.
  CDeviceCubeMaps store(&scene.renderer);
  for (auto _ : state) {
    if (!store.LoadCustomTextureFromChunk(scene.map, faces)) {
      state.SkipWithError("the faces could not be loaded");
      // The library requires leaving the loop by hand after SkipWithError.
      break;
    }
    scene.Finish();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 6);
}
BENCHMARK(BM_LoadCubeMapFromCache)->Unit(benchmark::kMillisecond);

}  // namespace
