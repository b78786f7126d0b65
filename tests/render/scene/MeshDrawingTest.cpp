// The mesh drawing path over the recording renderer: the imposter skip,
// hidden instances and their attachments, the level-of-detail step and the
// relighting interval chosen by projected size, the debug-forced step,
// blended charts drawn at once or deferred, the buffered path's hand-over,
// the vertex and lighting caches, the environment's lights on the vertices
// and the per-draw refresh of an instance's local lights, a skinned step's
// pose, batches handed on before their indices overflow, and each buffered
// draw finding its vertex-animation frame in the buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "MeshFixtures.h"
#include "RecordingRasterizer.h"
#include "core/diag/DebugSwitches.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/KeyTrack.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SkinData.h"
#include "render/scene/UnitDirectionTable.h"
#include "tests/support/WorldLights.h"

namespace {

// A texture of one white texel, half transparent, of the class.
struct ClassTexture {
  explicit ClassTexture(uint32_t textureClass) {
    const uint32_t pixel = 0x80FFFFFFu;
    texture.Create(&pixel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "class", true);
    texture.SetFlags(textureClass, 0, 0, false);
  }
  CTexture texture;
};

// A 2 x 2 square in the plane x = 0 around the origin, facing -x (the
// recording scene's camera), two faces of the material, one lighting
// vertex per corner vertex with its corner references.
void BuildPanel(CShadedMesh& mesh, const char* name, uint32_t textures, uint32_t material) {
  mesh.Init(name, 4, 2, textures, textures, 4, 1);
  mesh.SetFilePath(name);
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  const float yz[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (uint32_t v = 0; v < 4; ++v) {
    mesh.m_AllPositions[v].Set(0.0f, yz[v][0], yz[v][1]);
    mesh.m_TexCoords[v] = {0.5f * (yz[v][0] + 1.0f), 0.5f * (1.0f - yz[v][1])};
  }
  const uint16_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
  std::vector<std::vector<uint32_t>> references(4);
  for (uint32_t f = 0; f < 2; ++f) {
    mesh.m_Faces[f].m_Material = material;
    for (uint32_t c = 0; c < 3; ++c) {
      const uint16_t v = faces[f][c];
      mesh.m_FaceIndices[f].m_Vertices[c] = v;
      mesh.m_Faces[f].m_Corners[c] = {v, v, 0xFF404040u};
      references[v].push_back(4 * f + c);
    }
    mesh.m_AllFaceNormals.emplace_back(-1.0f, 0.0f, 0.0f);
  }
  for (uint32_t v = 0; v < 4; ++v) {
    const uint32_t first = static_cast<uint32_t>(mesh.m_CornerReferences.size());
    mesh.m_CornerReferences.insert(mesh.m_CornerReferences.end(), references[v].begin(), references[v].end());
    mesh.m_LightGroups.push_back({v, first, static_cast<uint32_t>(mesh.m_CornerReferences.size())});
  }
  mesh.UpdateBounds();
}

// Hangs child under parent on a joint (a level-of-detail step when the
// switch size is given).
void Attach(CShadedMesh& parent, CShadedMesh& child, const float* size) {
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const uint32_t joint = parent.AddJoint(rotation, C3DVector(), 1, size != nullptr ? 4 : 0, size, false, -1);
  parent.m_Children.push_back(&child);
  parent.m_ChildJoints.push_back(joint);
  child.m_Parent = &parent;
  child.m_Root = parent.m_Root;
}

// A one-texture panel of the texture.
void BuildTexturedPanel(CShadedMesh& mesh, const char* name, ClassTexture& texture) {
  BuildPanel(mesh, name, 1, 0);
  mesh.SetTexture(0, &texture.texture);
}

// An instance of the mesh 10 units ahead of the recording scene's camera.
void PlaceAhead(CMeshInstance& instance, CShadedMesh& mesh) {
  instance.Init(&mesh, nullptr, nullptr);
  instance.SetLocalTransform(vntest::PlacedAt(C3DVector(10.0f, 0.0f, 0.0f)));
}

// A recording scene whose renderer has no buffers for any source, so the
// context's own pipeline draws every mesh.
struct MeshStage {
  MeshStage() {
    scene.rasterizer.m_SourcesUnbuffered = true;
    CMeshInstance::SetWorldTime(0.0f);
  }
  ~MeshStage() {
    DebugSwitches::EngineDiagnostics = false;
    plat::input::ResetKeyboard();
  }
  // The textures of the triangle batches drawn so far, in order.
  std::vector<const CTexture*> Drawn() const {
    std::vector<const CTexture*> out;
    for (const CRecordingRasterizer::Batch& batch : scene.rasterizer.m_Batches) out.push_back(batch.texture);
    return out;
  }
  // The distance along the view at which the source projects to the size.
  float DistanceFor(const CShadedMesh& mesh, float size) const {
    return 2.0f * mesh.m_Radius * scene.context.GetProjection().focal / size;
  }
  void Restart() {
    scene.rasterizer.Reset();
    scene.context.ResetBatches();
  }
  CRecordingScene scene{C3DVector(0.0f, 0.0f, 0.0f)};
};

// A root with two level-of-detail steps: A (switch 100) and C (switch 50),
// each drawn with a texture of its own.
struct LodTree {
  LodTree() {
    BuildPanel(root, "tree", 3, 0);
    BuildPanel(stepA, "tree_LOD_a", 3, 1);
    BuildPanel(stepC, "tree_LOD_c", 3, 2);
    for (uint32_t i = 0; i < 3; ++i) root.SetTexture(i, &textures[i].texture);
    Attach(root, stepA, &hundred);
    Attach(root, stepC, &fifty);
  }
  const float hundred = 100.0f, fifty = 50.0f;
  ClassTexture textures[3] = {ClassTexture(0), ClassTexture(0), ClassTexture(0)};
  CShadedMesh root, stepA, stepC;
};

TEST(MeshDrawing, ImpostersHiddenInstancesAndOrdinaryAttachments) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  ClassTexture own(0), attached(0), step(0);
  CShadedMesh parent, child, lod;
  BuildPanel(parent, "crate", 3, 0);
  BuildPanel(child, "lid", 3, 1);
  BuildPanel(lod, "crate_LOD_far", 3, 2);
  parent.SetTexture(0, &own.texture);
  parent.SetTexture(1, &attached.texture);
  parent.SetTexture(2, &step.texture);
  Attach(parent, child, nullptr);
  const float switchSize = 1000.0f;
  Attach(parent, lod, &switchSize);
  CMeshInstance instance;
  instance.Init(&parent, nullptr, nullptr);
  instance.SetLocalTransform(vntest::PlacedAt(C3DVector(10.0f, 0.0f, 0.0f)));
  instance.m_Lod.m_Forced = 0;

  const struct {
    uint8_t impostersActive;
    int32_t imposterIndex;
    bool hidden;
    float opacity;
    std::vector<const CTexture*> drawn;
  } cases[] = {
      {1, 5, false, 1.0f, {}},
      {0, 5, false, 1.0f, {&own.texture, &attached.texture}},
      {1, -1, false, 1.0f, {&own.texture, &attached.texture}},
      // Hidden or fully transparent: the ordinary attachment still draws, the
      // level-of-detail step never does unless chosen.
      {0, -1, true, 1.0f, {&attached.texture}},
      {0, -1, false, 0.0f, {&attached.texture}},
  };
  for (const auto& c : cases) {
    stage.Restart();
    context.m_bImpostersActive = c.impostersActive;
    instance.m_ImposterIndex = c.imposterIndex;
    instance.m_bHidden = c.hidden ? 1 : 0;
    instance.m_Colour[3] = c.opacity;
    context.DrawMesh(&instance);
    EXPECT_EQ(stage.Drawn(), c.drawn)
        << int(c.impostersActive) << " " << c.imposterIndex << " " << c.hidden << " " << c.opacity;
  }
}

TEST(MeshDrawing, ProjectedSizeChoosesTheStepAndTheRelightingInterval) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  LodTree tree;
  CMeshInstance instance;
  instance.Init(&tree.root, nullptr, nullptr);
  instance.EnableVertexColours(true);
  // Relit every 2 s when large, every 13 s when small (length 11).
  instance.InitLightState(true, 2.0f, 13.0f, true);
  ASSERT_EQ(instance.m_Lod.m_Count, 3);
  const CTexture* root = &tree.textures[0].texture;
  const CTexture* a = &tree.textures[1].texture;
  const CTexture* c = &tree.textures[2].texture;

  const struct {
    float size, minimum;
    const CTexture* drawn;  // null: nothing
    float interval;         // -1: not checked
  } cases[] = {
      {3.0f, 4.0f, nullptr, 0.0f},  // too small: nothing, not even the interval
      {300.0f, 4.0f, root, 2.0f},   // large: the start interval
      {2.0f, 1.0f, c, 13.0f},       // 5 pixels or less: the end interval
      {102.5f, 4.0f, root, 7.0f},   // halfway: start + trunc(0.5 x 11)
      {60.0f, 4.0f, a, -1.0f},     {40.0f, 4.0f, c, -1.0f}, {200.0f, 4.0f, root, -1.0f},
  };
  for (const auto& k : cases) {
    stage.Restart();
    instance.SetRelightIntervalRecursive(0.0f, true);
    instance.SetMinProjectedSizeRecursive(k.minimum, true);
    instance.SetLocalTransform(vntest::PlacedAt(C3DVector(stage.DistanceFor(tree.root, k.size), 0.0f, 0.0f)));
    context.DrawMesh(&instance);
    EXPECT_NEAR(context.m_LastProjectedSize, k.size, 1e-3f * k.size);
    const std::vector<const CTexture*> expected =
        k.drawn != nullptr ? std::vector<const CTexture*>{k.drawn} : std::vector<const CTexture*>{};
    EXPECT_EQ(stage.Drawn(), expected) << "size " << k.size;
    if (k.interval >= 0.0f) {
      EXPECT_EQ(instance.GetVertexColours()->m_IntervalCurrent, k.interval) << "size " << k.size;
    }
  }

  // A forced step is drawn whatever the size; with engine debugging on,
  // Shift+1 forces step 0 over it.
  instance.SetLocalTransform(vntest::PlacedAt(C3DVector(stage.DistanceFor(tree.root, 40.0f), 0.0f, 0.0f)));
  instance.m_Lod.m_Forced = 1;
  stage.Restart();
  context.DrawMesh(&instance);
  EXPECT_EQ(stage.Drawn(), std::vector<const CTexture*>{a});
  plat::input::KeyEvent(plat::input::VK_SHIFT, true, false);
  plat::input::KeyEvent('1', true, false);
  stage.Restart();
  context.DrawMesh(&instance);
  EXPECT_EQ(stage.Drawn(), std::vector<const CTexture*>{a}) << "Shift+1 needs engine debugging";
  DebugSwitches::EngineDiagnostics = true;
  stage.Restart();
  context.DrawMesh(&instance);
  EXPECT_EQ(stage.Drawn(), std::vector<const CTexture*>{root});
}

TEST(MeshDrawing, BlendedChartsAreDrawnAtOnceOrDeferredByTextureClass) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  context.SetDeferTransparent(true);
  const struct {
    uint32_t textureClass;
    float opacity;
    bool deferred;
  } cases[] = {
      {0x200, 0.5f, false},  // cut-out: never sorted
      {0x300, 1.0f, true},   // always sorted
      {0x000, 0.5f, true},   // see-through instance
      {0x000, 1.0f, false},
  };
  for (const auto& c : cases) {
    ClassTexture texture(c.textureClass);
    ASSERT_EQ(texture.texture.GetRenderWord() & kRenderClassMask, c.textureClass);
    CShadedMesh mesh;
    BuildTexturedPanel(mesh, "pane", texture);
    CMeshInstance instance;
    PlaceAhead(instance, mesh);
    instance.m_Colour[3] = c.opacity;
    stage.Restart();
    context.DrawMesh(&instance);
    EXPECT_EQ(stage.scene.rasterizer.CountTriangles(), c.deferred ? 0u : 2u) << c.textureClass << c.opacity;
    EXPECT_EQ(context.GetBatchCount(), c.deferred ? 2u : 0u) << c.textureClass << c.opacity;
    context.Flush();
    EXPECT_EQ(stage.scene.rasterizer.CountTriangles(), 2u);
  }
}

// A mesh with lightmap coordinates draws its charts with the lightmap its
// root instance holds for them on the second stage, at the corners'
// lightmap coordinates; without the coordinate set there is no second
// stage.
TEST(MeshDrawing, ALightmappedMeshDrawsItsLightmapOnTheSecondStage) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  ClassTexture texture(0);
  const uint32_t grey = 0xFF808080u;
  CTexture lightmap;
  lightmap.Create(&grey, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0, 0, "LightMap", true);
  CShadedMesh mesh;
  BuildTexturedPanel(mesh, "lit", texture);
  mesh.CreateVertexSet(CShadedMesh::kLightmapSet, 2, false);
  CMeshDataLayer& set = *mesh.GetLightmapSet();
  set.m_LightmapCount = 1;
  // Each vertex has one lightmap coordinate pair, apart from its first
  // stage's: (0.1 + 0.2 v, 0.9 - 0.2 v).
  auto expected = [](uint32_t v) { return std::make_pair(0.1f + 0.2f * float(v), 0.9f - 0.2f * float(v)); };
  for (uint32_t f = 0; f < 2; ++f) {
    set.m_Faces[f].m_Key = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      const auto uv = expected(mesh.m_FaceIndices[f].m_Vertices[c]);
      const float pair[2] = {uv.first, uv.second};
      std::memcpy(set.m_Data.data() + size_t(set.m_Faces[f].m_Elements[c]) * set.m_ElementSize, pair, 8);
    }
  }
  for (const bool withSet : {true, false}) {
    if (!withSet) mesh.DeleteVertexSet(CShadedMesh::kLightmapSet, false);
    CMeshInstance instance;
    PlaceAhead(instance, mesh);
    instance.m_Lightmaps.push_back(&lightmap);
    stage.Restart();
    context.DrawMesh(&instance);
    const auto& batches = stage.scene.rasterizer.m_Batches;
    ASSERT_EQ(batches.size(), 1u) << withSet;
    const CRecordingRasterizer::Batch& batch = batches[0];
    EXPECT_EQ(batch.texture, &texture.texture);
    EXPECT_EQ(batch.secondTexture, withSet ? &lightmap : nullptr);
    ASSERT_EQ(batch.triangles, 2u);
    for (uint32_t t = 0; t < 2; ++t) {
      for (int c = 0; c < 3; ++c) {
        const auto uv = withSet ? expected(mesh.m_FaceIndices[t].m_Vertices[c]) : std::make_pair(0.0f, 0.0f);
        EXPECT_FLOAT_EQ(batch.Corner(t, c).u1, uv.first) << withSet << " " << t << " " << c;
        EXPECT_FLOAT_EQ(batch.Corner(t, c).v1, uv.second) << withSet << " " << t << " " << c;
      }
    }
    instance.m_Lightmaps.clear();
  }
}

TEST(MeshDrawing, VerticesAreTransformedOnceAndRelitByTheirInterval) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  ClassTexture texture(0);
  CShadedMesh mesh;
  BuildTexturedPanel(mesh, "wall", texture);
  CMeshInstance instance;
  PlaceAhead(instance, mesh);
  instance.EnableVertexColours(true);
  instance.InitLightState(true, 2.0f, 2.0f, true);
  instance.SetColor(0.5f, 1.0f, 0.25f, true);

  context.DrawMesh(&instance);
  EXPECT_EQ(context.m_Stats[kStatMeshVertices], 4u) << "two faces share two of their corners";
  EXPECT_EQ(context.m_Stats[kStatVerticesLit], 4u);
  ASSERT_EQ(stage.scene.rasterizer.m_Batches.size(), 1u);
  const CRecordingRasterizer::Batch& batch = stage.scene.rasterizer.m_Batches[0];
  EXPECT_EQ(batch.vertices.size(), 4u);
  for (const CTLVertex& v : batch.vertices) EXPECT_EQ(v.diffuse, 0xFF7FFF3Fu) << "lit: full light x the tint";
  // Each corner lands where the mesh puts it.
  for (uint32_t t = 0; t < batch.triangles; ++t) {
    for (int i = 0; i < 3; ++i) {
      const C3DVector world = UnprojectToWorld(context, batch.Corner(t, i));
      EXPECT_NEAR(world.x, 10.0f, 1e-3f);
      EXPECT_NEAR(std::fabs(world.y), 1.0f, 1e-3f);
      EXPECT_NEAR(std::fabs(world.z), 1.0f, 1e-3f);
    }
  }

  // Within the interval the cached colours are reused; after it they are lit
  // again.
  CMeshInstance::SetWorldTime(1.0f);
  context.DrawMesh(&instance);
  EXPECT_EQ(context.m_Stats[kStatVerticesLit], 4u);
  CMeshInstance::SetWorldTime(2.5f);
  context.DrawMesh(&instance);
  EXPECT_EQ(context.m_Stats[kStatVerticesLit], 8u);
  EXPECT_EQ(context.m_Stats[kStatMeshVertices], 12u) << "each draw sets a new world transform";

  // Turned away from the camera, the panel's faces are culled.
  COrientation turned = vntest::PlacedAt(C3DVector(10.0f, 0.0f, 0.0f));
  turned.rows[0].Set(-1.0f, 0.0f, 0.0f);
  turned.rows[1].Set(0.0f, -1.0f, 0.0f);
  instance.SetLocalTransform(turned);
  stage.Restart();
  context.DrawMesh(&instance);
  EXPECT_EQ(stage.scene.rasterizer.CountTriangles(), 0u);
}

// The code of the unit direction nearest to the direction (within a few
// hundredths of it, so the lit colours below may differ by a unit or two).
uint16_t NearestNormalCode(const C3DVector& direction) {
  const C3DVector* table = GetUnitDirectionTable();
  uint16_t best = 0;
  for (size_t code = 1; code < kUnitDirectionCount; ++code)
    if (table[code].Dot(direction) > table[best].Dot(direction)) best = static_cast<uint16_t>(code);
  return best;
}

TEST(MeshDrawing, TheEnvironmentsLightsLightTheVerticesByTheirNormals) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  ClassTexture texture(0);
  CShadedMesh mesh;
  BuildTexturedPanel(mesh, "roof", texture);
  // The upper edge's lighting vertices (2 and 3, z = 1) face up, the lower
  // edge's face down.
  const uint16_t up = NearestNormalCode(C3DVector(0.0f, 0.0f, 1.0f));
  const uint16_t down = NearestNormalCode(C3DVector(0.0f, 0.0f, -1.0f));
  mesh.m_AllLightNormalCodes = {down, down, up, up};
  CMeshInstance instance;
  PlaceAhead(instance, mesh);
  instance.EnableVertexColours(true);
  instance.SetColor(0.5f, 1.0f, 0.25f, true);

  // The sun shines straight down; the second environment adds an ambient
  // light of half strength.
  CEnvironmentContext sunny, sunnyWithAmbient;
  for (CEnvironmentContext* environment : {&sunny, &sunnyWithAmbient}) {
    environment->m_pLights->AddLight(vntest::MakeSunLight(1.0f, 1.0f, 1.0f, C3DVector(0.0f, 0.0f, -1.0f)));
  }
  sunnyWithAmbient.m_pLights->AddLight(vntest::MakeAmbientLight(0.5f, 0.5f, 0.5f));
  CEnvironmentContext unlit;

  COrientation upsideDown = vntest::PlacedAt(C3DVector(10.0f, 0.0f, 0.0f));
  upsideDown.rows[1].Set(0.0f, -1.0f, 0.0f);
  upsideDown.rows[2].Set(0.0f, 0.0f, -1.0f);
  const struct {
    const char* name;
    CEnvironmentContext* environment;
    bool turned;
    uint32_t upper, lower;  // the colours of the world's upper and lower corners
  } cases[] = {
      {"no environment: full light", nullptr, false, 0xFF7FFF3Fu, 0xFF7FFF3Fu},
      {"an environment without lights: full light", &unlit, false, 0xFF7FFF3Fu, 0xFF7FFF3Fu},
      {"the sun lights what faces it", &sunny, false, 0xFF7FFF3Fu, 0xFF000000u},
      {"the ambient light adds to both", &sunnyWithAmbient, false, 0xFFBFFF5Fu, 0xFF3F7F1Fu},
      // Upside down, the vertices facing down in the mesh face up in the
      // world, and those are the ones the sun lights.
      {"normals turn with the instance", &sunny, true, 0xFF7FFF3Fu, 0xFF000000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instance.SetLocalTransform(c.turned ? upsideDown : vntest::PlacedAt(C3DVector(10.0f, 0.0f, 0.0f)));
    instance.ResetLighting(true);
    // Each case lights the instance in another environment at the same
    // time: its cached lighting starts afresh, as after a level change.
    static_cast<CCachedLightState*>(instance.m_pLightState)->m_Generation = 0xFFFFFFFFu;
    context.SetEnvironment(c.environment);
    stage.Restart();
    context.DrawMesh(&instance);
    ASSERT_EQ(stage.scene.rasterizer.m_Batches.size(), 1u);
    const CRecordingRasterizer::Batch& batch = stage.scene.rasterizer.m_Batches[0];
    ASSERT_EQ(batch.vertices.size(), 4u);
    for (uint32_t t = 0; t < batch.triangles; ++t) {
      for (int i = 0; i < 3; ++i) {
        const CTLVertex& corner = batch.Corner(t, i);
        const bool upper = UnprojectToWorld(context, corner).z > 0.0f;
        const uint32_t expected = upper ? c.upper : c.lower;
        for (int shift = 0; shift < 32; shift += 8) {
          EXPECT_NEAR(int(corner.diffuse >> shift & 0xFF), int(expected >> shift & 0xFF), 2)
              << (upper ? "upper" : "lower") << " corner, bits " << shift;
        }
      }
    }
  }
  context.SetEnvironment(nullptr);
}

// A light list that counts the refreshes of instances' cached lighting.
class CCountingLightList : public CLightList {
 public:
  bool UpdateCachedLighting(CCachedLightState& state, const C3DVector* point, float time, uint32_t rayFilter,
                            uint32_t mask) override {
    ++gathered;
    return CLightList::UpdateCachedLighting(state, point, time, rayFilter, mask);
  }
  int gathered = 0;
};

TEST(MeshDrawing, EachDrawRefreshesTheInstancesLocalLightsOnce) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  LodTree tree;
  CMeshInstance instance;
  instance.Init(&tree.root, nullptr, nullptr);
  instance.SetLocalTransform(vntest::PlacedAt(C3DVector(stage.DistanceFor(tree.root, 150.0f), 0.0f, 0.0f)));
  instance.InitLightState(true, 2.0f, 2.0f, true);
  CCountingLightList lights;
  CEnvironmentContext environment;
  environment.m_pLights = &lights;
  context.SetEnvironment(&environment);

  const struct {
    const char* name;
    bool hidden;
    int gathered;
  } cases[] = {
      // Drawn through a level-of-detail step, the instance is still refreshed
      // once, not once for it and once for the step.
      {"drawn", false, 1},
      {"hidden", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    instance.m_bHidden = c.hidden ? 1 : 0;
    lights.gathered = 0;
    stage.Restart();
    context.DrawMesh(&instance);
    EXPECT_EQ(lights.gathered, c.gathered);
    EXPECT_EQ(stage.scene.rasterizer.m_Batches.empty(), c.hidden);
  }
  context.SetEnvironment(nullptr);
  environment.m_pLights = nullptr;
}

TEST(MeshDrawing, TheSoftwarePathMakesAMissingColourRecord) {
  // Buffered at Init (no colour record), then drawn without buffers: the
  // buffers were lost or failed later.
  MeshStage stage;
  ClassTexture texture(0);
  CShadedMesh mesh;
  BuildTexturedPanel(mesh, "door", texture);
  CMeshInstance instance;
  CRasterizerInterface* const previous = GetRasterizer();
  SetRasterizer(&stage.scene.rasterizer);
  stage.scene.rasterizer.m_SourcesUnbuffered = false;
  PlaceAhead(instance, mesh);
  stage.scene.rasterizer.m_SourcesUnbuffered = true;
  SetRasterizer(previous);
  ASSERT_EQ(instance.GetVertexColours(), nullptr);
  stage.scene.context.DrawMesh(&instance);
  EXPECT_NE(instance.GetVertexColours(), nullptr);
  EXPECT_EQ(stage.scene.rasterizer.CountTriangles(), 2u);
}

TEST(MeshDrawing, TheBufferedPathHandsTheStepToTheRenderer) {
  MeshStage stage;
  stage.scene.rasterizer.m_SourcesUnbuffered = false;
  CShadedMesh mesh;
  BuildPanel(mesh, "glass", 1, 0);
  mesh.m_VertexBufferEntry = 0;
  CMeshInstance instance;
  PlaceAhead(instance, mesh);
  // A see-through step waits for Flush as a whole; nothing goes through the
  // context's own pipeline.
  instance.m_Colour[3] = 0.5f;
  stage.scene.context.DrawMesh(&instance);
  EXPECT_EQ(stage.scene.context.GetBatchCount(), 1u);
  EXPECT_TRUE(stage.scene.rasterizer.m_Batches.empty());
  EXPECT_EQ(stage.scene.context.m_Stats[kStatMeshVertices], 0u);
}

TEST(MeshDrawing, ASkinnedStepIsDrawnInItsPose) {
  MeshStage stage;
  CRenderContext& context = stage.scene.context;
  ClassTexture texture(0);
  CShadedMesh mesh;
  BuildTexturedPanel(mesh, "flag", texture);
  // Two bones: the root at the origin and a second one unit up; the lower
  // corners follow the root, the upper ones the second bone.
  auto skin = std::make_unique<CSkinData>();
  skin->m_Bones.resize(2);
  skin->m_Bones[1].m_Parent = 0;
  skin->m_Bones[1].m_Id = 1;
  skin->m_Bones[1].m_Transform.position.Set(0.0f, 0.0f, 1.0f);
  skin->m_VertexCount = 4;
  for (uint16_t bone : {0, 0, 1, 1}) {
    SkinWeight weight;
    weight.m_Bone = bone;
    weight.m_Weight = 1.0f;
    weight.m_Normal[0] = -1.0f;
    skin->m_Weights.push_back(weight);
  }
  skin->m_WeightIndex = {0, 1, 2, 3, 4};
  skin->BuildInverseBindPoses();
  mesh.m_Skin = std::move(skin);
  CMeshInstance instance;
  PlaceAhead(instance, mesh);
  ASSERT_EQ(instance.GetSkeletonCount(), 2u);

  // The heights of the drawn corners, lowest and highest.
  auto heights = [&] {
    stage.Restart();
    context.DrawMesh(&instance);
    float low = 1e9f, high = -1e9f;
    for (const CRecordingRasterizer::Batch& batch : stage.scene.rasterizer.m_Batches) {
      for (const CTLVertex& v : batch.vertices) {
        const float z = UnprojectToWorld(context, v).z;
        low = std::min(low, z);
        high = std::max(high, z);
      }
    }
    return std::make_pair(low, high);
  };
  auto rest = heights();
  EXPECT_NEAR(rest.first, -1.0f, 1e-3f);
  EXPECT_NEAR(rest.second, 1.0f, 1e-3f);
  // The second bone raised by two: the upper edge follows, the lower stays.
  COrientation raised;
  raised.position.Set(0.0f, 0.0f, 3.0f);
  instance.GetSkeletonBone(1)->SetLocalTransform(raised);
  auto posed = heights();
  EXPECT_NEAR(posed.first, -1.0f, 1e-3f);
  EXPECT_NEAR(posed.second, 3.0f, 1e-3f);
}

TEST(MeshDrawing, ABatchIsHandedOnBeforeItPasses65536Vertices) {
  MeshStage stage;
  // 20,000 separate triangles (each its own chart), each with one corner
  // behind the near plane: three corners and two clip points apiece make
  // 100,000 screen vertices, more than 16-bit indices reach.
  constexpr uint32_t kFaces = 20000;
  ClassTexture texture(0);
  CShadedMesh mesh;
  mesh.Init("swarm", 3 * kFaces, kFaces, 1, 1, 0, 1);
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  mesh.SetTexture(0, &texture.texture);
  for (uint32_t f = 0; f < kFaces; ++f) {
    const float y = -50.0f + 100.0f * float(f % 200) / 200.0f, z = -50.0f + float(f / 200);
    mesh.m_AllPositions[3 * f].Set(-5.0f, y, z);
    mesh.m_AllPositions[3 * f + 1].Set(50.0f, y + 0.2f, z);
    mesh.m_AllPositions[3 * f + 2].Set(50.0f, y + 0.2f, z + 0.2f);
    for (uint32_t c = 0; c < 3; ++c) mesh.m_FaceIndices[f].m_Vertices[c] = uint16_t(3 * f + c);
    mesh.m_Faces[f].m_Material = 0;
  }
  mesh.UpdateBounds();
  CMeshInstance instance;
  instance.Init(&mesh, nullptr, nullptr);
  stage.scene.context.DrawMesh(&instance);

  const std::vector<CRecordingRasterizer::Batch>& batches = stage.scene.rasterizer.m_Batches;
  ASSERT_GE(batches.size(), 2u);
  uint32_t triangles = 0;
  for (const CRecordingRasterizer::Batch& batch : batches) {
    EXPECT_LE(batch.vertices.size(), 65536u);
    for (uint16_t index : batch.indices) ASSERT_LT(index, batch.vertices.size());
    triangles += batch.triangles;
  }
  EXPECT_EQ(triangles, 2 * kFaces) << "each clipped triangle leaves two";
}

// Records the sources handed to the renderer's buffers.
class CPreparingRasterizer : public CRecordingRasterizer {
 public:
  void PrepareSources(const std::vector<CRenderableSource*>& sources) override {
    m_Prepared.insert(m_Prepared.end(), sources.begin(), sources.end());
  }
  std::vector<CRenderableSource*> m_Prepared;
};

TEST(MeshDrawing, InitHandsTheBuffersEveryMeshWithSections) {
  // Rigid or skinned, one frame or several, texture coordinates still or
  // moving: the buffers draw them all; a mesh without a section table stays
  // with the context's own pipeline.
  ClassTexture plain(0), animated(0);
  animated.texture.SetExtraBlock(std::make_unique<CKeyTrack>());
  enum Change { kNone, kNoSections, kSkinned, kTwoFrames, kMovingTexture };
  struct Case {
    const char* name;
    Change change;
    bool prepared;
  };
  const Case cases[] = {{"sectioned", kNone, true},
                        {"no section table", kNoSections, false},
                        {"skinned", kSkinned, true},
                        {"two frames", kTwoFrames, true},
                        {"texture coordinates with a key track", kMovingTexture, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CShadedMesh mesh;
    BuildTexturedPanel(mesh, "sign", c.change == kMovingTexture ? animated : plain);
    if (c.change != kNoSections)
      mesh.OptimizeForVertexBuffers(mesh.m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
    if (c.change == kSkinned) mesh.m_Skin = std::make_unique<CSkinData>();
    if (c.change == kTwoFrames) {
      mesh.m_AllPositions.resize(mesh.m_AllPositions.size() * 2);
      mesh.m_FrameCount = 2;
    }
    CPreparingRasterizer renderer;
    CRasterizerInterface* const previous = GetRasterizer();
    SetRasterizer(&renderer);
    CMeshInstance instance;
    instance.Init(&mesh, nullptr, nullptr);
    SetRasterizer(previous);
    EXPECT_EQ(renderer.m_Prepared,
              c.prepared ? std::vector<CRenderableSource*>{&mesh} : std::vector<CRenderableSource*>{});
  }
}

// Buffers that hold one frame of a mesh: an update writes the mesh's current
// frame there (unless the buffer will not lock), and each section drawn
// from them records the frame it found.
class CFrameBuffers : public CRecordingRasterizer {
 public:
  bool IsSourceUnbuffered(const CRenderableSource*) override { return false; }
  void UpdateSourceVertices(CRenderableSource* source, uint32_t, uint32_t, uint32_t) override {
    ++m_Updates;
    if (m_LockFails) return;
    m_HeldFrame = static_cast<CShadedMesh*>(source)->m_CurrentFrame;
    ++source->m_BufferWrites;
  }
  void DrawSource(CRenderableInstance* instance, uint32_t) override {
    m_Drawn.push_back({instance, m_HeldFrame});
  }
  void DrawSourceTriangles(CRenderableInstance* instance, const std::vector<uint32_t>&) override {
    m_Drawn.push_back({instance, m_HeldFrame});
  }
  std::vector<std::pair<CRenderableInstance*, uint32_t>> m_Drawn;
  uint32_t m_HeldFrame = 0;
  int m_Updates = 0;
  bool m_LockFails = false;
};

TEST(MeshDrawing, EachBufferedDrawFindsItsVertexAnimationFrame) {
  // A panel of three frames whose buffers were built (with frame 0) at the
  // last scene begin; four instances share them.
  CShadedMesh mesh;
  BuildPanel(mesh, "flag", 1, 0);
  mesh.OptimizeForVertexBuffers(mesh.m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
  mesh.m_AllPositions.resize(mesh.m_AllPositions.size() * 3);
  mesh.m_FrameCount = 3;
  mesh.m_VertexBufferEntry = 0;
  mesh.m_BufferWrites = 1;
  CFrameBuffers renderer;
  CRenderContext context;
  context.Init(&renderer, nullptr);
  context.BeginScene(nullptr, nullptr, true);
  CMeshInstance a, b, seeThrough, d;
  for (CMeshInstance* instance : {&a, &b, &seeThrough, &d}) PlaceAhead(*instance, mesh);
  a.SetAnimFrame(2);
  b.SetAnimFrame(2);
  seeThrough.SetAnimFrame(1);
  seeThrough.m_Colour[3] = 0.5f;
  d.SetAnimFrame(0);

  context.DrawMesh(&a);
  context.DrawMesh(&b);
  EXPECT_EQ(renderer.m_Updates, 1) << "the second instance finds frame 2 written";
  // The see-through instance waits for Flush, by which time d has had
  // frame 0 written: its own frame is written again before it is drawn.
  context.DrawMesh(&seeThrough);
  context.DrawMesh(&d);
  context.Flush();
  const std::vector<std::pair<CRenderableInstance*, uint32_t>> expected = {
      {&a, 2}, {&b, 2}, {&d, 0}, {&seeThrough, 1}};
  EXPECT_EQ(renderer.m_Drawn, expected);

  // A rebuild (a lost device) writes whatever frame the mesh had then: the
  // next draw writes its frame although it was the last one noted.
  renderer.m_Drawn.clear();
  mesh.SetFrame(0);
  ++mesh.m_BufferWrites;
  renderer.m_HeldFrame = 0;
  const int before = renderer.m_Updates;
  context.DrawMesh(&seeThrough);
  context.Flush();
  EXPECT_EQ(renderer.m_Updates, before + 1);
  ASSERT_EQ(renderer.m_Drawn.size(), 1u);
  EXPECT_EQ(renderer.m_Drawn[0].second, 1u);

  // A write that fails is tried again at the next draw.
  renderer.m_LockFails = true;
  context.DrawMesh(&d);
  context.DrawMesh(&d);
  EXPECT_EQ(renderer.m_Updates, before + 3);
}

}  // namespace
