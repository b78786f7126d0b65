// A mirror sphere on the OpenGL device (SDL's off-screen driver): a red box
// stands on its +x side and a blue sky hangs above. The sphere's cube map is
// drawn face by face and the sphere drawn with it, seen from -y: its right
// (+x) side shows the box and its top the sky, so the faces' order and up
// axes agree with the way the device samples the map. The picture and the
// map's faces are saved in the build folder.

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../device/ShaderFragments.h"
#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/effects/lighting/ReflectionManager.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/rules/DemoPicture.h"
#include "tests/support/ColourRoom.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/WorldLights.h"

namespace {

constexpr int kWidth = 256, kHeight = 256;
constexpr float kPi = 3.14159265f;
constexpr float kIdentityRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const uint32_t kKey[4] = {1, 2, 3, 4};

void MakeColourTexture(CTexture& texture, uint32_t colour, const char* name) {
  std::vector<uint32_t> texels(64, colour);
  texture.Create(texels.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, name, true);
  texture.SetFlags(0, 0, 0, false);
}

// A sphere of radius r about the origin: rings x sides facets, one lighting
// vertex per vertex (smooth normals), every face of material 0.
void BuildSphere(CShadedMesh& mesh, float r, int rings, int sides, CTexture* texture) {
  std::vector<C3DVector> points;
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const float polar = kPi * float(i) / float(rings), azimuth = 2.0f * kPi * float(j) / float(sides);
      points.emplace_back(r * std::sin(polar) * std::cos(azimuth), r * std::sin(polar) * std::sin(azimuth),
                          r * std::cos(polar));
    }
  std::vector<std::array<uint32_t, 3>> faces;
  const auto at = [sides](int i, int j) { return uint32_t(i * sides + (j % sides)); };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if (i != 0) faces.push_back({a, b, d});
      if (i != rings - 1) faces.push_back({b, c, d});
    }
  const auto vertexCount = uint32_t(points.size());
  const auto faceCount = uint32_t(faces.size());
  mesh.Init("mirror", vertexCount, faceCount, 1, 1, vertexCount, 1);
  mesh.SetFilePath("mirror");
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  for (uint32_t v = 0; v < vertexCount; ++v) {
    mesh.m_AllPositions[v] = points[v];
    mesh.m_TexCoords[v] = {0.5f, 0.5f};
  }
  for (uint32_t f = 0; f < faceCount; ++f) {
    auto corners = faces[f];
    const C3DVector& p0 = points[corners[0]];
    const C3DVector& p1 = points[corners[1]];
    const C3DVector& p2 = points[corners[2]];
    // Stored so that (third - first) x (second - first) points outwards.
    C3DVector normal = CrossProduct(p2 - p0, p1 - p0);
    if (normal.Dot(p0 + p1 + p2) < 0.0f) {
      std::swap(corners[1], corners[2]);
      normal = normal * -1.0f;
    }
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      mesh.m_FaceIndices[f].m_Vertices[c] = uint16_t(corners[c]);
      mesh.m_Faces[f].m_Corners[c] = {corners[c], corners[c], 0xFFFFFFFFu};
    }
    mesh.m_AllFaceNormals.push_back(Normalized(normal));
  }
  for (uint32_t v = 0; v < vertexCount; ++v) {
    const auto first = uint32_t(mesh.m_CornerReferences.size());
    for (uint32_t f = 0; f < faceCount; ++f)
      for (uint32_t c = 0; c < 3; ++c)
        if (mesh.m_FaceIndices[f].m_Vertices[c] == v) mesh.m_CornerReferences.push_back(f * 4 + c);
    mesh.m_LightGroups.push_back({v, first, uint32_t(mesh.m_CornerReferences.size())});
  }
  mesh.ComputeLightNormalCodes();
  mesh.SetTexture(0, texture);
  mesh.UpdateBounds();
  // The "reflection" joint: a box about the sphere.
  std::vector<uint8_t> payload(24);
  const float box[6] = {-r, -r, -r, r, r, r};
  std::memcpy(payload.data(), box, sizeof(box));
  const char text[] = "reflection\nUseLightFlares = 0";
  payload.insert(payload.end(), text, text + sizeof(text));
  mesh.AddJoint(kIdentityRotation, C3DVector(), kJointBox, uint32_t(payload.size()), payload.data(), false, -1);
}

// An object of the octree drawn as its mesh instance.
class MeshObject : public CBoundedObject {
 public:
  explicit MeshObject(CMeshInstance& instance) {
    m_RenderInstance = &instance;
    instance.GetBounds(m_Bounds, true);
    m_Flags |= kBoundedRenderable;
  }
  void Render(CRenderContext* context) override { context->DrawMesh(m_RenderInstance); }
};

// The level around the mirror: no sky mesh (the faces start black) and, as
// the far effects, a room 60 units across whose walls tell the directions
// apart: the sky above cyan, the floor magenta, -x green, +y blue, -y
// yellow, and +x dark grey, so that red there can only be the box.
class RoomLevel : public CReflectionLevel {
 public:
  bool HasSkyMesh() const override { return false; }
  void ResetInstanceDrawStamps() override {}
  void DrawObjectPass(CRenderContext*) override {}
  void DrawRefractionBackground(CRenderContext*) override {}
  void DrawEffects(CRenderContext* context, const CCamera&, float, float) override {
    const uint32_t colours[6] = {0xFF404040u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    vntest::DrawColourRoom(*context, 30.0f, colours);
  }
  void BeginFaceView(CRenderContext*, const CCamera&, bool, bool) override {}
  void DrawImposters(CRenderContext*) override {}
  void EndFaceView(CRenderContext*) override {}
};

// The environment whose reflection slots the manager's maps answer.
class MirrorEnvironment : public CEnvironmentContext {
 public:
  plat::gfx::BaseTexture* GetReflectionCube(int32_t slot) override {
    return m_Manager != nullptr ? m_Manager->GetMapDeviceTexture(slot) : nullptr;
  }
  CReflectionManager* m_Manager = nullptr;
};

int Channel(uint32_t pixel, int shift) {
  return int((pixel >> shift) & 0xFF);
}

class ReflectionMapGl : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    vntest::InstallShaderFragments();
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer.Init(nullptr, mode, false));
    ASSERT_TRUE(m_Renderer.EnableEnvironmentMaps(true));
    m_Context.m_Camera.m_Orientation.SetIdentity();
    m_Context.m_Camera.SetFov(1.0f);
    m_Context.m_Camera.SetAspect(1.0f);
    m_Lights.AddLight(vntest::MakeAmbientLight(1.0f, 1.0f, 1.0f));
    m_Environment.m_pLights = &m_Lights;
    m_Environment.m_pFog->m_Enabled = 0;
    m_Environment.m_Manager = &m_Manager;
    m_Environment.m_pReflections = &m_Manager;
    m_Context.Init(&m_Renderer, &m_Environment);
    CMeshInstance::SetWorldTime(0.0f);
  }
  void TearDown() override {
    m_Context.SetEnvironment(nullptr);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  vntest::ScopedTempDir m_Folder;
  CLightList m_Lights;
  MirrorEnvironment m_Environment;
  CD3DRasterizer m_Renderer;
  CRenderContext m_Context;
  CReflectionManager m_Manager;
};

TEST_F(ReflectionMapGl, AMirrorSphereShowsTheRedBoxOnItsPlusXSideAndTheSkyAbove) {
  CTexture red, black;
  MakeColourTexture(red, 0xFFFF0000u, "red");
  red.SetFlagWord(red.GetFlags() | 0x200);  // lit by nothing: its own colour
  MakeColourTexture(black, 0xFF000000u, "mirror");
  black.SetEnvironmentValue(1.0f);

  CShadedMesh boxMesh;
  vntest::BuildBoxMesh(boxMesh, CBox(C3DVector(4, -3, -3), C3DVector(8, 3, 3)));
  boxMesh.m_FileName = "box.mesh";
  boxMesh.m_Textures.assign(1, &red);
  boxMesh.m_NumTextures = 1;
  boxMesh.m_Flags |= meshflags::kTexturesNotOwned;
  for (MeshFace& face : boxMesh.m_Faces) face.m_Material = 0;
  CMeshInstance box;
  box.Init(&boxMesh, nullptr, nullptr);

  CShadedMesh sphereMesh;
  BuildSphere(sphereMesh, 2.0f, 16, 32, &black);
  sphereMesh.OptimizeForVertexBuffers(sphereMesh.m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
  CMeshInstance sphere;
  sphere.Init(&sphereMesh, nullptr, nullptr);

  COctree octree;
  octree.Init(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
  MeshObject boxObject(box), sphereObject(sphere);
  octree.Add(&boxObject, true);
  octree.Add(&sphereObject, true);

  RoomLevel level;
  m_Manager.Init(&m_Context, &octree, nullptr);
  m_Manager.SetLevel(&level);
  sphere.m_ReflectionSlot = m_Manager.AddReflection(&sphere, sphereMesh.GetNumJoints() - 1);
  m_Manager.AllocateMaps(-1, nullptr, kKey);
  ASSERT_EQ(m_Manager.m_Maps.size(), 1u);

  // The camera 10 units towards -y, looking along +y, z up: +x is the
  // picture's right.
  CCamera& camera = m_Context.m_Camera;
  camera.m_Orientation.rows[0] = C3DVector(0, 1, 0);
  camera.m_Orientation.rows[1] = C3DVector(-1, 0, 0);
  camera.m_Orientation.rows[2] = C3DVector(0, 0, 1);
  camera.m_Orientation.position = C3DVector(0, -10, 0);

  // The maps get their device textures at the first frame; the next one
  // draws them, before its scene as the level's reflection pass does.
  for (int frame = 0; frame < 3; ++frame) {
    m_Manager.Update(false);
    ASSERT_TRUE(m_Context.BeginScene(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    m_Context.DrawMesh(&sphere);
    m_Context.Flush();
    m_Context.EndScene();
  }
  ASSERT_EQ(m_Manager.m_Maps[0].Faces, 6u);
  vntest::DemoPicture picture;
  ASSERT_TRUE(vntest::ReadBackBuffer(m_Renderer, kWidth, kHeight, picture));
  EXPECT_TRUE(vntest::SaveDemoPicture(picture, "reflection-mirror-sphere.tga"));
  CDeviceCubeMaps(&m_Renderer).SaveCustomTexture(m_Manager.GetMapTexture(0), vntest::BuildPath("reflection-cube").c_str());

  // The sphere, 2 units in radius at 10 ahead, is about 50 pixels in
  // radius; at 40 pixels from its middle each side shows what lies that way.
  struct Look {
    const char* side;
    int dx, dy;
    uint32_t colour;
  };
  const Look looks[] = {
      {"+x: the red box", 40, 0, 0xFF0000u}, {"above: the sky", 0, -40, 0x00FFFFu},
      {"below: the floor", 0, 40, 0xFF00FFu}, {"-x", -40, 0, 0x00FF00u},
      {"the middle: -y, behind the camera", 0, 0, 0xFFFF00u},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.side);
    const vntest::Rgb seen = picture.At(kWidth / 2 + look.dx, kHeight / 2 + look.dy);
    EXPECT_NEAR(seen.r, Channel(look.colour, 16), 40);
    EXPECT_NEAR(seen.g, Channel(look.colour, 8), 40);
    EXPECT_NEAR(seen.b, Channel(look.colour, 0), 40);
  }
}

}  // namespace
