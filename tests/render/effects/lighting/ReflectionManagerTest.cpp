// The reflection maps over a recording renderer that keeps cube maps as
// handles: which map a record takes, when a map is drawn, what goes into the
// level's cache file, the flares and the darkening drawn into the faces, and
// which objects the refraction texture is drawn from.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/spatial/Octree.h"
#include "render/device/Light.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneHost.h"
#include "render/scene/ReflectionJoints.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/CallRecord.h"
#include "tests/support/HandleCubeFaces.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/PlainLight.h"
#include "tests/support/RecordingRasterizer.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr float kIdentityRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const uint32_t kKey[4] = {11, 22, 33, 44};

// Cube maps are handles with a state; a face taken as the render target is
// produced. Faces are kept in the archive as one 4-byte chunk each.
class CubeRasterizer : public CRecordingRasterizer, public CCubeMapStore {
 public:
  int32_t CreateCustomTexture(CTextureBitmap*, uint32_t, uint32_t, uint32_t, uint32_t, bool, bool, bool,
                              bool cube, bool) override {
    const int32_t handle = m_Next++;
    m_States[handle] = kTextureStateNotProduced;
    if (cube) m_Cubes.push_back(handle);
    return handle;
  }
  uint32_t GetCustomTextureState(int32_t entry) override {
    const auto it = m_States.find(entry);
    return it != m_States.end() ? it->second : kTextureStateNoDeviceCopy;
  }
  bool SetTextureRenderTarget(CTexture* texture, uint32_t cube, uint32_t face, bool) override {
    if (texture == nullptr && face < 6) {
      m_Face = static_cast<int>(face);
      m_States[static_cast<int32_t>(cube)] = kTextureStateValid;
      ++m_FaceTargets[static_cast<int32_t>(cube)];
      m_Calls->push_back("Target cube face");
    } else {
      m_Face = -1;
      m_Calls->push_back(texture != nullptr ? "Target texture" : "Target back buffer");
    }
    return true;
  }
  void SetBlendOverride(uint32_t mode) override { m_Blend = mode; }
  void SetScissor(const CBox* rect) override {
    m_Calls->push_back(rect != nullptr ? "Scissor" : "Scissor none");
    if (rect != nullptr) m_Scissor = *rect;
  }
  void DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                      uint32_t triangleCount, CTexture* texture, CTexture* secondTexture,
                      uint32_t reserved) override {
    CRecordingRasterizer::DrawPrimitives(vertices, vertexCount, indices, triangleCount, texture, secondTexture,
                                         reserved);
    m_BatchFaces.push_back(m_Face);
    m_BatchBlends.push_back(m_Blend);
  }
  void SaveCustomTexture(int32_t, const char*) override {}
  plat::gfx::BaseTexture* GetCustomDeviceTexture(int32_t) override { return nullptr; }
  bool SaveCustomTextureToChunk(int32_t entry, const CChunkFileRef& ref) override {
    ++m_Saves;
    return vntest::SaveHandleFaces(entry, ref);
  }
  bool LoadCustomTextureFromChunk(int32_t entry, const CChunkFileRef& ref) override {
    if (!vntest::LoadHandleFaces(ref)) return false;
    m_States[entry] = kTextureStateValid;
    ++m_Loads;
    return true;
  }

  int32_t m_Next = 100;
  std::map<int32_t, uint32_t> m_States;
  std::map<int32_t, int> m_FaceTargets;
  std::vector<int32_t> m_Cubes;
  std::vector<int> m_BatchFaces;
  std::vector<uint32_t> m_BatchBlends;
  int m_Face = -1;
  uint32_t m_Blend = 0xFFFFFFFFu;
  CBox m_Scissor;
  int m_Saves = 0;
  int m_Loads = 0;
};

// A level without a sky whose object pass notes itself.
class QuietLevel : public CReflectionLevel {
 public:
  bool HasSkyMesh() const override { return m_Sky; }
  void ResetInstanceDrawStamps() override {}
  void DrawObjectPass(CRenderContext*) override { vntest::NoteCall("ObjectPass"); }
  void DrawRefractionBackground(CRenderContext*) override { vntest::NoteCall("Background"); }
  void DrawEffects(CRenderContext*, const CCamera&, float, float) override { vntest::NoteCall("Effects"); }
  void BeginFaceView(CRenderContext*, const CCamera&, bool, bool) override {}
  void DrawImposters(CRenderContext*) override {}
  void EndFaceView(CRenderContext*) override {}
  bool m_Sky = false;
};

// An object of the level that notes when it is drawn.
class NamedObject : public CBoundedObject {
 public:
  NamedObject(std::string name, const C3DVector& at) : m_Name(std::move(name)) {
    m_Bounds = CBox(at - C3DVector(1, 1, 1), at + C3DVector(1, 1, 1));
    m_Flags |= kRefractionObjectFlags;
  }
  void Render(CRenderContext*) override { vntest::NoteCall("Render " + m_Name); }
  std::string m_Name;
};

// A mesh with one marker box joint of the name and properties at a point.
std::unique_ptr<CShadedMesh> MarkerMesh(const std::string& text, const C3DVector& at) {
  auto mesh = std::make_unique<CShadedMesh>();
  vntest::BuildBoxMesh(*mesh, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)));
  std::vector<uint8_t> payload(24);
  const float box[6] = {-1, -1, -1, 1, 1, 1};
  std::memcpy(payload.data(), box, sizeof(box));
  payload.insert(payload.end(), text.begin(), text.end());
  payload.push_back(0);
  mesh->AddJoint(kIdentityRotation, at, kJointBox, uint32_t(payload.size()), payload.data(), false, -1);
  return mesh;
}

class ReflectionManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vntest::g_CallRecord = &m_Calls;
    m_Rasterizer.m_Calls = &m_Calls;
    m_Context.Init(&m_Rasterizer, &m_Environment);
    m_Context.m_Camera.m_Orientation.SetIdentity();
    m_Context.m_Camera.m_Orientation.position.Set(-30.0f, 0.0f, 0.0f);
    m_Context.m_Camera.SetFov(1.0f);
    m_Octree.Init(CBox(C3DVector(-500, -500, -500), C3DVector(500, 500, 500)));
    m_Manager.Init(&m_Context, &m_Octree, &m_Glow);
    m_Manager.SetLevel(&m_Level);
    const uint32_t white = 0xFFFFFFFFu;
    m_Glow.Create(&white, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "glow", true);
  }
  void TearDown() override {
    for (auto& object : m_Objects) m_Octree.Remove(object.get());
    vntest::g_CallRecord = nullptr;
  }

  // An instance at the point with a "reflection" joint of the properties.
  CMeshInstance& AddMirror(const C3DVector& at, const std::string& properties = "") {
    m_Meshes.push_back(MarkerMesh("reflection\n" + properties, C3DVector()));
    auto instance = std::make_unique<CMeshInstance>();
    COrientation place;
    place.SetIdentity();
    place.position = at;
    instance->Init(m_Meshes.back().get(), &place, nullptr);
    m_Instances.push_back(std::move(instance));
    m_Manager.AddReflection(m_Instances.back().get(), 0);
    return *m_Instances.back();
  }
  // An object of the fixture's, in the octree until TearDown takes it out.
  NamedObject& AddToOctree(std::string name, const C3DVector& at, CMeshInstance* instance = nullptr) {
    m_Objects.push_back(std::make_unique<NamedObject>(std::move(name), at));
    NamedObject& object = *m_Objects.back();
    object.m_RenderInstance = instance;
    m_Octree.Add(&object, true);
    return object;
  }
  int FaceTargetsOf(int32_t record) { return m_Rasterizer.m_FaceTargets[m_Manager.GetMapTexture(record)]; }

  std::vector<std::string> m_Calls;
  CubeRasterizer m_Rasterizer;
  CEnvironmentContext m_Environment;
  CRenderContext m_Context;
  COctree m_Octree;
  QuietLevel m_Level;
  CTexture m_Glow;
  CReflectionManager m_Manager;
  std::vector<std::unique_ptr<CShadedMesh>> m_Meshes;
  std::vector<std::unique_ptr<CMeshInstance>> m_Instances;
  std::vector<std::unique_ptr<NamedObject>> m_Objects;
};

TEST_F(ReflectionManagerTest, CountMinusOneGivesEveryRecordAMapAndALaterRecordTheSharedMap) {
  for (int i = 0; i < 5; ++i) AddMirror(C3DVector(float(i) * 10.0f, 0.0f, 0.0f));
  m_Manager.AllocateMaps(-1, nullptr, kKey);
  ASSERT_EQ(m_Manager.m_Maps.size(), 5u);
  EXPECT_EQ(m_Rasterizer.m_Cubes.size(), 6u) << "five maps and the shared one";
  ASSERT_GE(m_Manager.m_SharedMap, 0);

  m_Manager.Update(false);
  std::vector<int32_t> taken;
  for (int32_t r = 0; r < 5; ++r) {
    EXPECT_EQ(m_Manager.m_Reflections[size_t(r)].MapIndex, r);
    EXPECT_NE(m_Manager.GetMapTexture(r), m_Manager.m_SharedMap);
    EXPECT_EQ(FaceTargetsOf(r), 12) << "six faces drawn, six painted with flares";
    EXPECT_EQ(m_Manager.m_Maps[size_t(r)].Faces, 6u);
    taken.push_back(m_Manager.GetMapTexture(r));
  }

  AddMirror(C3DVector(60.0f, 0.0f, 0.0f));
  m_Rasterizer.m_FaceTargets.clear();
  m_Manager.Update(false);
  EXPECT_EQ(m_Manager.m_Reflections[5].MapIndex, -1);
  EXPECT_EQ(m_Manager.GetMapTexture(5), m_Manager.m_SharedMap);
  EXPECT_EQ(m_Manager.GetMapTexture(99), m_Manager.m_SharedMap);
  EXPECT_EQ(m_Manager.GetMapTexture(-1), m_Manager.m_SharedMap);
  for (int32_t r = 0; r < 5; ++r) {
    EXPECT_EQ(m_Manager.GetMapTexture(r), taken[size_t(r)]) << "a map stays with its record";
    EXPECT_EQ(FaceTargetsOf(r), 0) << "a drawn map is not drawn again";
  }

  m_Manager.m_Reflections[2].Dirty = true;
  m_Manager.Update(false);
  EXPECT_EQ(FaceTargetsOf(2), 12) << "a dirty map is drawn again";
  EXPECT_EQ(FaceTargetsOf(1), 0);
  m_Rasterizer.m_States[m_Manager.GetMapTexture(3)] = kTextureStateNotProduced;
  m_Manager.Update(false);
  EXPECT_EQ(FaceTargetsOf(3), 12) << "lost contents are drawn again";
}

TEST_F(ReflectionManagerTest, ARecordOutOfViewTakesNoMapWhenCulled) {
  AddMirror(C3DVector(-200.0f, 0.0f, 0.0f));  // behind the camera
  AddMirror(C3DVector(20.0f, 0.0f, 0.0f));
  m_Manager.AllocateMaps(1, nullptr, kKey);
  m_Manager.Update(true);
  EXPECT_EQ(m_Manager.m_Reflections[0].MapIndex, -1);
  EXPECT_EQ(m_Manager.m_Reflections[1].MapIndex, 0) << "the free map goes to the record in view";
  EXPECT_EQ(FaceTargetsOf(1), 12);
}

// Only a header entry of 24 bytes with version 4, the count and the key
// keeps a cache; anything else is emptied and rewritten, and the next frame
// draws every map and stores its faces from entry 6k + 1 on.
TEST_F(ReflectionManagerTest, AStaleCacheIsRewrittenAndACurrentOneLoaded) {
  struct Case {
    const char* name;
    std::vector<uint32_t> header;  // empty: no file
    bool current;
  };
  const Case cases[] = {
      {"no file", {}, false},
      {"another key", {4, 3, 11, 22, 33, 45}, false},
      {"another count", {4, 2, 11, 22, 33, 44}, false},
      {"another version", {3, 3, 11, 22, 33, 44}, false},
      {"a short header", {4, 3, 11, 22, 33}, false},
      {"the level's own", {4, 3, 11, 22, 33, 44}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vntest::ScopedTempDir folder;
    const std::string file = "cache/CachedEnvironmentMaps.mob";
    if (!c.header.empty()) {
      std::filesystem::create_directories("cache");
      // The faces of three maps, as a run before would have left them.
      std::vector<std::vector<uint32_t>> chunks(19, std::vector<uint32_t>{7});
      chunks[0] = c.header;
      std::vector<const void*> data;
      std::vector<uint32_t> sizes, indices;
      for (uint32_t i = 0; i < chunks.size(); ++i) {
        data.push_back(chunks[i].data());
        sizes.push_back(uint32_t(chunks[i].size() * 4));
        indices.push_back(i);
      }
      ASSERT_TRUE(WriteChunkArchive(file.c_str(), uint32_t(chunks.size()), data.data(), sizes.data(),
                                    indices.data()));
    }
    CReflectionManager manager;
    manager.Init(&m_Context, &m_Octree, &m_Glow);
    manager.SetLevel(&m_Level);
    std::vector<std::unique_ptr<CShadedMesh>> meshes;
    std::vector<std::unique_ptr<CMeshInstance>> instances;
    for (int i = 0; i < 3; ++i) {
      meshes.push_back(MarkerMesh("reflection\nUseLightFlares=0", C3DVector(float(i) * 5.0f, 0.0f, 0.0f)));
      instances.push_back(std::make_unique<CMeshInstance>());
      instances.back()->Init(meshes.back().get(), nullptr, nullptr);
      manager.AddReflection(instances.back().get(), 0);
    }
    manager.AllocateMaps(-1, file.c_str(), kKey);

    CChunkFileRef headerRef;
    headerRef.Set(file.c_str(), 0);
    uint32_t size = 0;
    uint8_t* bytes = headerRef.Read(&size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(IsEnvironmentCacheCurrent(bytes, size, 3, kKey));
    EXPECT_EQ(size, 24u);
    ReleaseFileBuffer(bytes);
    EXPECT_EQ(GetChunkCount(file.c_str()), c.current ? 19u : 1u);

    m_Rasterizer.m_Saves = m_Rasterizer.m_Loads = 0;
    m_Rasterizer.m_FaceTargets.clear();
    manager.Update(false);
    for (int32_t r = 0; r < 3; ++r)
      EXPECT_EQ(m_Rasterizer.m_FaceTargets[manager.GetMapTexture(r)], c.current ? 0 : 6);
    EXPECT_EQ(m_Rasterizer.m_Loads, c.current ? 3 : 0);
    EXPECT_EQ(m_Rasterizer.m_Saves, c.current ? 0 : 3);
    EXPECT_EQ(GetChunkCount(file.c_str()), 19u);
  }
}

TEST_F(ReflectionManagerTest, AnUnwritableCacheIsLoggedAndTheMapsAreStillDrawn) {
  vntest::ScopedTempDir folder;
  vntest::WriteText("blocker", "a file where the cache's folder should be");
  AddMirror(C3DVector(10.0f, 0.0f, 0.0f));
  vntest::LogCapture log;
  m_Manager.AllocateMaps(-1, "blocker/CachedEnvironmentMaps.mob", kKey);
  EXPECT_TRUE(log.Contains("Error Creating File: 'blocker/CachedEnvironmentMaps.mob' - Check Path and File "
                           "Attributes!"));
  m_Manager.Update(false);
  EXPECT_EQ(FaceTargetsOf(0), 12);
  EXPECT_EQ(m_Rasterizer.m_Saves, 0);
}

// "UseLightFlares" 0 leaves the faces as they were drawn: the flare pass
// takes the faces as targets a second time only for a record that wants it.
TEST_F(ReflectionManagerTest, FlaresArePaintedOnlyWhenTheJointAsks) {
  struct Case {
    const char* properties;
    int targets;
  };
  const Case cases[] = {{"", 12}, {"UseLightFlares=1", 12}, {"UseLightFlares=0", 6}};
  for (const Case& c : cases) AddMirror(C3DVector(10.0f, 0.0f, 0.0f), c.properties);
  m_Manager.AllocateMaps(-1, nullptr, kKey);
  m_Manager.Update(false);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].properties);
    EXPECT_EQ(FaceTargetsOf(int32_t(i)), cases[i].targets);
  }
}

TEST_F(ReflectionManagerTest, AFlareIsAGlowTowardsTheLightInTheLightsColour) {
  m_Manager.AllocateMaps(0, nullptr, kKey);
  vntest::PlainLight light;
  light.m_Type = kLightPoint;
  light.m_World.SetIdentity();
  light.m_World.position.Set(50.0f, 0.0f, 0.0f);
  light.m_Color[0] = 1.0f;
  light.m_Color[1] = 0.5f;
  light.m_Color[2] = 0.0f;
  CCachedLightState cache;
  cache.m_Entries.push_back(std::make_unique<CLightShadowState>());
  cache.m_Entries.back()->m_pLight = &light;
  cache.m_Entries.back()->m_Weight = 1.0f;
  cache.m_Entries.back()->m_Seen = true;
  // An entry not seen in the last update paints nothing.
  vntest::PlainLight unseen;
  unseen.m_Type = kLightPoint;
  unseen.m_World = light.m_World;
  unseen.m_Color[0] = 1.0f;
  unseen.m_Color[1] = 1.0f;
  cache.m_Entries.push_back(std::make_unique<CLightShadowState>());
  cache.m_Entries.back()->m_pLight = &unseen;
  cache.m_Entries.back()->m_Weight = 1.0f;

  m_Manager.PaintLightFlares(m_Manager.m_SharedMap, C3DVector(), cache, true);
  int glows = 0;
  for (size_t b = 0; b < m_Rasterizer.m_Batches.size(); ++b) {
    const auto& batch = m_Rasterizer.m_Batches[b];
    if (batch.texture != &m_Glow) continue;
    EXPECT_EQ(m_Rasterizer.m_BatchFaces[b], 0) << "the light lies along +x";
    for (const CTLVertex& v : batch.vertices) EXPECT_EQ(v.diffuse, 0xFFFF7F00u);
    glows += int(batch.triangles);
  }
  EXPECT_EQ(glows, 4) << "the quad twice";
  EXPECT_EQ(m_Rasterizer.m_FaceTargets[m_Manager.m_SharedMap], 6);
  const auto lastFace = std::find(m_Calls.rbegin(), m_Calls.rend(), "Target cube face");
  EXPECT_NE(std::find(m_Calls.rbegin(), lastFace, "Target back buffer"), lastFace) << "the target is given back";
}

// Brightness below 1 multiplies a grey quad over each face; 0.25 darkens it
// to a quarter.
TEST_F(ReflectionManagerTest, BrightnessDarkensEveryFaceByAMultipliedGreyQuad) {
  const int32_t map = m_Rasterizer.CreateCustomTexture(nullptr, 0, 128, 128, 1, true, false, false, true, false);
  m_Manager.RenderEnvironmentMap(map, C3DVector(), nullptr, kEnvMapRecord, 0.25f);
  std::vector<int> darkened(6, 0);
  for (size_t b = 0; b < m_Rasterizer.m_Batches.size(); ++b) {
    const auto& batch = m_Rasterizer.m_Batches[b];
    ASSERT_FALSE(batch.vertices.empty());
    if (batch.vertices[0].diffuse != 0xFF3F3F3Fu) continue;
    EXPECT_EQ(m_Rasterizer.m_BatchBlends[b], 0x200000u) << "multiplied into the face";
    // The quad covers the whole 128 x 128 face.
    float lo = 1e9f, hi = -1e9f;
    for (const CTLVertex& v : batch.vertices) {
      lo = std::min({lo, v.x, v.y});
      hi = std::max({hi, v.x, v.y});
    }
    EXPECT_LE(lo, 0.0f);
    EXPECT_GE(hi, 128.0f);
    ++darkened[size_t(m_Rasterizer.m_BatchFaces[b])];
  }
  EXPECT_EQ(darkened, std::vector<int>(6, 1));
  EXPECT_EQ(m_Rasterizer.m_Blend, 0xFFFFFFFFu) << "the blend is given back";

  m_Rasterizer.Reset();
  m_Rasterizer.m_BatchFaces.clear();
  m_Manager.RenderEnvironmentMap(map, C3DVector(), nullptr, kEnvMapRecord, 1.0f);
  EXPECT_TRUE(m_Rasterizer.m_Batches.empty()) << "full brightness draws no quad";
}

// The face cameras look along the faces' axes with their up axes up: a
// point ahead lies at the face's centre, one ahead and up above it.
TEST_F(ReflectionManagerTest, FaceCamerasLookAlongTheirAxesWithTheirUpAxesUp) {
  const C3DVector ahead[6] = {C3DVector(1, 0, 0), C3DVector(-1, 0, 0), C3DVector(0, 1, 0),
                              C3DVector(0, -1, 0), C3DVector(0, 0, 1), C3DVector(0, 0, -1)};
  const C3DVector up[6] = {C3DVector(0, 1, 0),  C3DVector(0, 1, 0), C3DVector(0, 0, -1),
                           C3DVector(0, 0, 1),  C3DVector(0, 1, 0), C3DVector(0, 1, 0)};
  // The right-hand side of each face in the usual cube layout.
  const C3DVector right[6] = {C3DVector(0, 0, -1), C3DVector(0, 0, 1), C3DVector(1, 0, 0),
                              C3DVector(1, 0, 0),  C3DVector(1, 0, 0), C3DVector(-1, 0, 0)};
  const C3DVector origin(5, 6, 7);
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    CCamera camera;
    CReflectionManager::SetFaceCamera(camera, face, origin);
    const C3DVector centre = camera.ProjectToScreen(origin + ahead[face] * 10.0f, 128.0f, 128.0f);
    EXPECT_NEAR(centre.x, 64.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 64.0f, 1e-3f);
    const C3DVector above = camera.ProjectToScreen(origin + ahead[face] * 10.0f + up[face] * 5.0f, 128, 128);
    EXPECT_NEAR(above.x, 64.0f, 1e-3f);
    EXPECT_NEAR(above.y, 32.0f, 1e-2f) << "a quarter-turn field of view";
    const C3DVector beside = camera.ProjectToScreen(origin + ahead[face] * 10.0f + right[face] * 5.0f, 128, 128);
    EXPECT_NEAR(beside.x, 96.0f, 1e-2f);
  }
}

// The objects near a refraction are found every frame: one that died since
// the last frame is never drawn, and the refracting mesh leaves itself out.
TEST_F(ReflectionManagerTest, TheRefractionDrawsOnlyTheObjectsNearItNow) {
  m_Meshes.push_back(MarkerMesh("refract", C3DVector()));
  m_Meshes.back()->m_SourceFlags |= kSourceRefraction;
  CMeshInstance window;
  window.Init(m_Meshes.back().get(), nullptr, nullptr);
  m_Manager.AddRefraction(&window, 0);
  ASSERT_NE(m_Manager.GetRefractionMaterial(), nullptr);
  EXPECT_EQ(m_Manager.GetRefractionMaterial()->m_Texture, m_Manager.m_RefractionTexture.get());

  AddToOctree("tree", C3DVector(0.5f, 0.0f, 0.0f));
  AddToOctree("window", C3DVector(), &window);
  AddToOctree("far", C3DVector(100.0f, 0.0f, 0.0f));
  auto unit = std::make_unique<NamedObject>("unit", C3DVector(-0.5f, 0.0f, 0.0f));
  m_Octree.Add(unit.get(), true);

  m_Manager.Update(false);
  auto drawn = [&](const char* name) {
    return std::count(m_Calls.begin(), m_Calls.end(), std::string("Render ") + name);
  };
  EXPECT_EQ(drawn("tree"), 1);
  EXPECT_EQ(drawn("unit"), 1);
  EXPECT_EQ(drawn("window"), 0) << "the refracting mesh itself";
  EXPECT_EQ(drawn("far"), 0);
  EXPECT_EQ(std::count(m_Calls.begin(), m_Calls.end(), "Background"), 1);

  // The unit dies: it leaves the octree and is gone.
  m_Octree.Remove(unit.get());
  unit.reset();
  m_Calls.clear();
  m_Manager.Update(false);
  EXPECT_EQ(drawn("tree"), 1);
  EXPECT_EQ(drawn("unit"), 0);

  // Out of view, nothing is drawn into it.
  m_Calls.clear();
  m_Context.m_Camera.m_Orientation.position.Set(100.0f, 0.0f, 0.0f);
  m_Manager.Update(false);
  EXPECT_EQ(drawn("tree"), 0);
  EXPECT_EQ(std::count(m_Calls.begin(), m_Calls.end(), "Target texture"), 0);
}

// The texture holds what lies behind the pane, not only the objects near it
// over another frame's picture: cleared to opaque black, the objects near
// it, then the ground, imposters and level meshes as the main view chose
// them, and the sky last in its far slice; then the back buffer is the
// target again.
TEST_F(ReflectionManagerTest, TheRefractionIsClearedAndShowsTheGroundAndSkyBehindThePane) {
  m_Level.m_Sky = true;
  m_Meshes.push_back(MarkerMesh("refract", C3DVector()));
  m_Meshes.back()->m_SourceFlags |= kSourceRefraction;
  CMeshInstance window;
  window.Init(m_Meshes.back().get(), nullptr, nullptr);
  m_Manager.AddRefraction(&window, 0);
  AddToOctree("tree", C3DVector(0.5f, 0.0f, 0.0f));
  m_Calls.clear();
  m_Manager.Update(false);

  std::vector<std::string> seen;
  for (const std::string& call : m_Calls)
    if (call.rfind("Target", 0) == 0 || call.rfind("Clear", 0) == 0 || call == "Render tree" ||
        call == "Background" || call == "Effects")
      seen.push_back(call);
  const std::vector<std::string> expected = {"Target texture", "Clear depth colour 0xFF000000",
                                             "Render tree",    "Background",
                                             "Effects",        "Target back buffer"};
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + std::min<size_t>(seen.size(), 6)),
            expected);
}

// Only the part of the texture a pane can read is drawn: the pane's picture
// on the screen, carried into the texture's pixels, and a margin for the
// filter; the limit goes before the back buffer is the target again.
TEST_F(ReflectionManagerTest, TheRefractionDrawsOnlyWhereThePaneLiesOnTheScreen) {
  m_Meshes.push_back(MarkerMesh("refract", C3DVector()));
  m_Meshes.back()->m_SourceFlags |= kSourceRefraction;
  CMeshInstance window;
  window.Init(m_Meshes.back().get(), nullptr, nullptr);
  m_Manager.AddRefraction(&window, 0);
  AddToOctree("tree", C3DVector(0.5f, 0.0f, 0.0f));
  // The pane (a 2 m cube at the origin, its joint box the same) from 30 m
  // away along x; it moves across the view as the camera moves sideways.
  const float size = float(kRefractionTextureSize), tangent = std::tan(0.5f), margin = 2.0f;
  const float aspect = m_Context.m_Camera.m_Aspect;
  for (const float side : {0.0f, 6.0f, -9.0f}) {
    SCOPED_TRACE(side);
    m_Context.m_Camera.m_Orientation.position.Set(-30.0f, side, 0.0f);
    m_Calls.clear();
    m_Manager.Update(false);
    std::vector<std::string> seen;
    for (const std::string& call : m_Calls)
      if (call.rfind("Target", 0) == 0 || call.rfind("Scissor", 0) == 0 || call.rfind("Clear", 0) == 0)
        seen.push_back(call);
    const std::vector<std::string> expected = {"Target texture", "Scissor", "Clear depth colour 0xFF000000",
                                               "Scissor none", "Target back buffer"};
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + std::min<size_t>(seen.size(), 5)),
              expected);
    // Where the cube's corners land: depth along x, y to the left, z up.
    float left = size, right = 0.0f, top = size, bottom = 0.0f;
    for (const float depth : {29.0f, 31.0f})
      for (const float y : {-1.0f, 1.0f})
        for (const float z : {-1.0f, 1.0f}) {
          const float scale = 0.5f * size / (depth * tangent);
          const float x = 0.5f * size - (y - side) * scale, down = 0.5f * size - z * aspect * scale;
          left = std::min(left, x - margin);
          right = std::max(right, x + margin);
          top = std::min(top, down - margin);
          bottom = std::max(bottom, down + margin);
        }
    const CBox& got = m_Rasterizer.m_Scissor;
    EXPECT_NEAR(got.min.x, std::max(0.0f, left), 0.5f);
    EXPECT_NEAR(got.max.x, std::min(size, right), 0.5f);
    EXPECT_NEAR(got.min.y, top, 0.5f);
    EXPECT_NEAR(got.max.y, bottom, 0.5f);
  }
}

// Instances register their joints through the hooks the program sets, and
// a record whose instance went away is passed over.
TEST_F(ReflectionManagerTest, InstancesRegisterTheirJointsAndAreForgottenWhenGone) {
  AddMirror(C3DVector(5.0f, 0.0f, 0.0f));  // record 0, registered by hand
  static CReflectionManager* s_Manager = nullptr;
  s_Manager = &m_Manager;
  const SceneHost kept = GetSceneHost();
  SceneHost host = kept;
  host.reflections.addReflection = [](CMeshInstance* i, uint32_t j) { return s_Manager->AddReflection(i, j); };
  host.reflections.addRefraction = [](CMeshInstance* i, uint32_t j) { s_Manager->AddRefraction(i, j); };
  host.reflections.removeInstance = [](const CMeshInstance* i) { s_Manager->RemoveInstance(i); };
  InstallSceneHost(host);

  auto tank = MarkerMesh("reflection\nBrightness=0.5", C3DVector());
  auto window = MarkerMesh("refract", C3DVector());
  auto plain = MarkerMesh("lamp", C3DVector());
  auto tankInstance = std::make_unique<CMeshInstance>();
  tankInstance->Init(tank.get(), nullptr, nullptr);
  CMeshInstance windowInstance;
  windowInstance.Init(window.get(), nullptr, nullptr);
  CMeshInstance plainInstance;
  plainInstance.Init(plain.get(), nullptr, nullptr);
  InstallSceneHost(kept);

  EXPECT_EQ(tankInstance->m_ReflectionSlot, 1);
  EXPECT_EQ(plainInstance.m_ReflectionSlot, -1);
  ASSERT_EQ(m_Manager.m_Reflections.size(), 2u);
  EXPECT_EQ(m_Manager.m_Reflections[1].Brightness, 0.5f);
  EXPECT_EQ(m_Manager.m_Reflections[1].RecordFlags, kReflectionUseLightFlares);
  ASSERT_EQ(m_Manager.m_Refractions.size(), 1u);
  EXPECT_NE(window->m_SourceFlags & kSourceRefraction, 0u);

  InstallSceneHost(host);
  tankInstance.reset();
  InstallSceneHost(kept);
  EXPECT_EQ(m_Manager.m_Reflections[1].Instance, nullptr);
  EXPECT_NE(m_Manager.m_Reflections[0].Instance, nullptr);
  m_Manager.AllocateMaps(-1, nullptr, kKey);
  m_Manager.Update(false);
  EXPECT_EQ(m_Manager.m_Reflections[1].MapIndex, -1) << "a record without its instance takes no map";
  EXPECT_EQ(m_Manager.m_Reflections[0].MapIndex, 0);
}

}  // namespace
