// Mesh instances drawn on the OpenGL device (SDL's off-screen driver): an
// unlit textured panel drawn by the render context's own pipeline shows its
// texels where its projection puts them, a level-of-detail step changes
// with distance, and a lit panel, posed, in another vertex-animation frame
// or with its texture moved, looks the same from the renderer's buffers as
// from the context's pipeline.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../device/ShaderFragments.h"
#include "TestSupport.h"
#include "core/math/Camera.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FogSettings.h"
#include "render/device/FogState.h"
#include "render/device/Light.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderInterface.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLayer.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SkinData.h"
#include "render/scene/UnitDirectionTable.h"
#include "tests/support/WorldLights.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;

// An 8 x 8 texture of four quadrants: red, green / blue, white, each masked
// by the tint (drawn without lighting). The device keeps textures in DXT3,
// whose 4 x 4 blocks hold two colours and two between them, so each
// quadrant is one whole block of one colour.
void MakeChecker(CTexture& texture, uint32_t tint) {
  const uint32_t quadrants[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  uint32_t texels[64];
  for (int i = 0; i < 64; ++i) texels[i] = quadrants[(i / 32) * 2 + (i % 8) / 4] & tint;
  texture.Create(texels, 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "checker", true);
  texture.SetFlags(0, 0, 0, false);
  // Unlit: the software path keeps the corner colours (white).
  texture.SetFlagWord(texture.GetFlags() | 0x200);
}

// A square of half size `half` (6 x 6 by default) in the plane x = 0 facing
// -x, the texture once across it, white corners, one lighting vertex per
// vertex with the corners it lights.
void BuildPanel(CShadedMesh& mesh, const char* name, CTexture* texture, float half = 3.0f) {
  mesh.Init(name, 4, 2, 1, 1, 4, 1);
  mesh.SetFilePath(name);
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  const float yz[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (uint32_t v = 0; v < 4; ++v) {
    mesh.m_AllPositions[v].Set(0.0f, yz[v][0] * half, yz[v][1] * half);
    mesh.m_TexCoords[v] = {(yz[v][0] + 1.0f) / 2.0f, (1.0f - yz[v][1]) / 2.0f};
  }
  const uint16_t faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
  for (uint32_t v = 0; v < 4; ++v) {
    const auto first = uint32_t(mesh.m_CornerReferences.size());
    for (uint32_t f = 0; f < 2; ++f)
      for (uint32_t c = 0; c < 3; ++c)
        if (faces[f][c] == v) mesh.m_CornerReferences.push_back(f * 4 + c);
    mesh.m_LightGroups.push_back({v, first, uint32_t(mesh.m_CornerReferences.size())});
  }
  for (uint32_t f = 0; f < 2; ++f) {
    mesh.m_Faces[f].m_Material = 0;
    for (uint32_t c = 0; c < 3; ++c) {
      mesh.m_FaceIndices[f].m_Vertices[c] = faces[f][c];
      mesh.m_Faces[f].m_Corners[c] = {faces[f][c], faces[f][c], 0xFFFFFFFFu};
    }
    mesh.m_AllFaceNormals.emplace_back(-1.0f, 0.0f, 0.0f);
  }
  mesh.SetTexture(0, texture);
  mesh.UpdateBounds();
}

// Two bones for the panel: the lower corners hang on the root, the upper
// ones on bone 1.
void SkinPanel(CShadedMesh& mesh) {
  auto skin = std::make_unique<CSkinData>();
  skin->m_Bones.resize(2);
  skin->m_Bones[1].m_Parent = 0;
  skin->m_Bones[1].m_Id = 1;
  skin->m_VertexCount = 4;
  skin->m_WeightIndex.push_back(0);
  for (uint32_t v = 0; v < 4; ++v) {
    SkinWeight weight;
    weight.m_Bone = v < 2 ? 0 : 1;
    weight.m_Weight = 1.0f;
    skin->m_Weights.push_back(weight);
    skin->m_WeightIndex.push_back(uint16_t(v + 1));
  }
  skin->BuildInverseBindPoses();
  mesh.m_Skin = std::move(skin);
}

// A second vertex-animation frame for the panel: the upper corners raised
// by half a unit (as bone 1 raises them above).
void AddRaisedFrame(CShadedMesh& mesh) {
  mesh.m_AllPositions.resize(8);
  for (uint32_t v = 0; v < 4; ++v) {
    mesh.m_AllPositions[4 + v] = mesh.m_AllPositions[v];
    if (v >= 2) mesh.m_AllPositions[4 + v].z += 0.5f;
  }
  mesh.m_AllFaceNormals.resize(4, C3DVector(-1.0f, 0.0f, 0.0f));
  mesh.m_FrameCount = 2;
  mesh.UpdateBounds();
}

int Channel(uint32_t pixel, int shift) {
  return int((pixel >> shift) & 0xFF);
}

// How many pixels of two pictures differ by more than rounding in a channel.
int DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int differing = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      if (std::abs(Channel(a[i], shift) - Channel(b[i], shift)) > 4) {
        ++differing;
        break;
      }
    }
  }
  return differing;
}

// The checker's texel (0xRRGGBB) that a panel drawn as the tests draw it
// shows at that offset from the middle of the view, its texture coordinates
// moved by shiftU along u (the texture repeats): the panel is about 176
// pixels wide, the view's right is the texture's left, its top the
// texture's top.
uint32_t CheckerTexelAt(int dx, int dy, float shiftU = 0.0f) {
  float u = 0.5f - float(dx) / 176.0f + shiftU;
  u -= std::floor(u);
  if (dy < 0) return u < 0.5f ? 0xFF0000u : 0x00FF00u;
  return u < 0.5f ? 0x0000FFu : 0xFFFFFFu;
}

// The pixel of a picture at that offset from the middle of the view.
uint32_t PixelAt(const std::vector<uint32_t>& picture, int dx, int dy) {
  return picture[size_t(kHeight / 2 + dy) * kWidth + size_t(kWidth / 2 + dx)];
}

// A panel drawn as the tests draw it shows, 40 pixels above and below the
// middle and in four columns clear of the texel edges, its checker texel
// (texture moved by shiftU) lit by the ambient light.
void ExpectLitChecker(const std::vector<uint32_t>& picture, float shiftU) {
  const float light[3] = {0.8f, 0.6f, 0.4f};
  for (int dx : {-70, -20, 20, 70})
    for (int dy : {-40, 40}) {
      const uint32_t pixel = PixelAt(picture, dx, dy);
      for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const int expected = int(float(Channel(CheckerTexelAt(dx, dy, shiftU), shift)) * light[c]);
        EXPECT_NEAR(Channel(pixel, shift), expected, 4) << dx << "," << dy << " channel " << c;
      }
    }
}

class MeshDrawingGl : public ::testing::Test {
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
    m_Context.m_Camera.m_Orientation.SetIdentity();
    m_Context.m_Camera.SetFov(1.0f);
    m_Context.m_Camera.SetAspect(float(kWidth) / float(kHeight));
    m_Context.Init(&m_Renderer, nullptr);
    CMeshInstance::SetWorldTime(0.0f);
  }
  void TearDown() override {
    m_Context.SetEnvironment(nullptr);
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  // Draws the instance alone and reads the picture back (0xRRGGBB each).
  std::vector<uint32_t> Picture(CMeshInstance& instance) {
    EXPECT_TRUE(m_Context.BeginScene(nullptr, nullptr, true));
    m_Context.Clear(true, true, 0xFF000000u);
    m_Context.DrawMesh(&instance);
    m_Context.Flush();
    m_Context.EndScene();
    std::vector<uint32_t> pixels;
    CSurfaceLock* lock = m_Renderer.LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return pixels;
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < kWidth; ++x) pixels.push_back(row[x] & 0xFFFFFFu);
    }
    m_Renderer.UnlockBackBuffer();
    return pixels;
  }

  // A lit textured panel under one ambient light, 10 units ahead: once as
  // loaded meshes are (sections for the renderer's buffers), once as a mesh
  // without sections, which only the render context's own pipeline can draw.
  // Rigid, on two bones, or with a texture whose coordinates move.
  struct LitPanels {
    CTexture texture;
    CShadedMesh buffered, software;
    CMeshInstance first, second;
  };
  enum class PanelKind { kRigid, kSkinned, kMovingTexture };
  void InitLitPanels(LitPanels& panels, PanelKind kind) {
    MakeChecker(panels.texture, 0xFFFFFFFFu);
    panels.texture.SetFlagWord(panels.texture.GetFlags() & ~0x200u);
    if (kind == PanelKind::kMovingTexture) panels.texture.SetExtraBlock(std::make_unique<CKeyTrack>());
    BuildPanel(panels.buffered, "buffered", &panels.texture);
    BuildPanel(panels.software, "software", &panels.texture);
    if (kind == PanelKind::kSkinned) {
      SkinPanel(panels.buffered);
      SkinPanel(panels.software);
    }
    panels.buffered.OptimizeForVertexBuffers(panels.buffered.m_FaceCount, false,
                                             C3DVector(FLT_MAX, FLT_MAX, FLT_MAX), 12);
    UseAmbientLight();
    COrientation at;
    at.position.Set(10.0f, 0.0f, 0.0f);
    panels.first.Init(&panels.buffered, &at, nullptr);
    panels.second.Init(&panels.software, &at, nullptr);
  }

  // Draws both panels, the buffered one twice (the buffers are filled when
  // the next scene begins), and checks the pictures: each quadrant shows its
  // texel (texture moved by shiftU) lit by the ambient light; the top edge,
  // about 88 pixels above the
  // middle at rest, is about 103 above it with bone 1 raised by half a unit;
  // the bottom edge stays; and the two pictures agree everywhere but along
  // the edges, where the two rasterisations may round a pixel differently.
  void ExpectPanelPictures(LitPanels& panels, bool raised, float shiftU = 0.0f) {
    Picture(panels.first);
    const std::vector<uint32_t> fromBuffers = Picture(panels.first);
    const std::vector<uint32_t> fromContext = Picture(panels.second);
    ASSERT_EQ(fromBuffers.size(), size_t(kWidth * kHeight));
    ASSERT_EQ(fromContext.size(), fromBuffers.size());
    for (const std::vector<uint32_t>* picture : {&fromBuffers, &fromContext}) {
      SCOPED_TRACE(picture == &fromBuffers ? "buffered" : "software");
      ExpectLitChecker(*picture, shiftU);
      EXPECT_EQ(PixelAt(*picture, 0, -97) != 0u, raised);
      EXPECT_EQ(PixelAt(*picture, 0, -110), 0u);
      EXPECT_NE(PixelAt(*picture, 0, 80), 0u);
      EXPECT_EQ(PixelAt(*picture, 0, 100), 0u);
    }
    EXPECT_LT(DifferingPixels(fromBuffers, fromContext), kWidth * kHeight / 100);
  }

  // One ambient light, 0.8 red, 0.6 green, 0.4 blue.
  void UseAmbientLight() {
    m_Lights.AddLight(vntest::MakeAmbientLight(0.8f, 0.6f, 0.4f));
    m_Environment.m_pLights = &m_Lights;
    m_Context.SetEnvironment(&m_Environment);
  }

  vntest::ScopedTempDir m_Folder;
  CLightList m_Lights;
  CEnvironmentContext m_Environment;
  CD3DRasterizer m_Renderer;
  CRenderContext m_Context;
};

TEST_F(MeshDrawingGl, TheSoftwarePathDrawsTheTexturedPanel) {
  CTexture texture;
  MakeChecker(texture, 0xFFFFFFFFu);
  CShadedMesh panel;
  BuildPanel(panel, "panel", &texture);
  ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&panel));
  COrientation at;
  at.position.Set(10.0f, 0.0f, 0.0f);
  CMeshInstance instance;
  instance.Init(&panel, &at, nullptr);
  const std::vector<uint32_t> picture = Picture(instance);
  ASSERT_EQ(picture.size(), size_t(kWidth * kHeight));
  // The 6 x 6 panel at distance 10 covers the middle of the view (about 88
  // pixels to each side with this field of view) and nothing else.
  auto pixel = [&picture](int dx, int dy) {
    return picture[size_t(kHeight / 2 + dy) * kWidth + size_t(kWidth / 2 + dx)];
  };
  // Each quadrant shows its own texel, unlit.
  for (int dx : {-70, -20, 20, 70})
    for (int dy : {-70, -20, 20, 70})
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(pixel(dx, dy), shift), Channel(CheckerTexelAt(dx, dy), shift), 4)
            << dx << "," << dy << " shift " << shift;
  for (int dx : {-150, 110, 150}) EXPECT_EQ(pixel(dx, 0), 0u) << dx;
  for (int dy : {-110, 110}) EXPECT_EQ(pixel(0, dy), 0u) << dy;
}

TEST_F(MeshDrawingGl, ADecalLayerShowsOnThePanelWhereItWasProjected) {
  CTexture texture;
  MakeChecker(texture, 0xFFFFFFFFu);
  CShadedMesh panel;
  BuildPanel(panel, "panel", &texture);
  COrientation at;
  at.position.Set(10.0f, 0.0f, 0.0f);
  CMeshInstance instance;
  instance.Init(&panel, &at, nullptr);
  // A 2 x 2 quad 2 units in front of the panel, projected along the view
  // onto it, its vertices magenta.
  CMeshLayer layer;
  layer.Build(&instance, -1, nullptr, 1.0f, 2.0f);
  const C3DVector corners[4] = {{8, -1, 1}, {8, 1, 1}, {8, 1, -1}, {8, -1, -1}};
  layer.ClipQuadOntoMesh(corners, C3DVector(1, 0, 0), 3.0f, {0u, 1u});
  ASSERT_FALSE(layer.m_Polygons.empty());
  for (MeshLayerVertex& vertex : layer.m_Vertices) vertex.colour = 0xFFFF00FFu;
  const std::vector<uint32_t> picture = Picture(instance);
  ASSERT_EQ(picture.size(), size_t(kWidth * kHeight));
  // A unit is about 29 pixels across: the decal covers the middle, the
  // checker shows around it.
  for (int dx : {-15, 0, 15})
    for (int dy : {-15, 0, 15}) {
      const uint32_t pixel = PixelAt(picture, dx, dy);
      EXPECT_GT(Channel(pixel, 16), 100) << dx << "," << dy;
      EXPECT_LT(Channel(pixel, 8), 20) << dx << "," << dy;
      EXPECT_GT(Channel(pixel, 0), 100) << dx << "," << dy;
    }
  for (int dx : {-70, 70})
    for (int dy : {-70, 70})
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(Channel(PixelAt(picture, dx, dy), shift), Channel(CheckerTexelAt(dx, dy), shift), 4)
            << dx << "," << dy;
}

TEST_F(MeshDrawingGl, ALevelOfDetailStepChangesWithDistance) {
  CTexture red, blue;
  MakeChecker(red, 0xFFFF0000u);
  MakeChecker(blue, 0xFF0000FFu);
  CShadedMesh root, far;
  BuildPanel(root, "sign", &red);
  BuildPanel(far, "sign_LOD_far", nullptr);
  far.m_Textures.clear();
  // The step's faces use the root's second texture.
  root.m_Textures.push_back(&blue);
  root.m_NumTextures = 2;
  for (MeshFace& face : far.m_Faces) face.m_Material = 1;
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float switchSize = 60.0f;
  const uint32_t joint = root.AddJoint(rotation, C3DVector(), 1, 4, &switchSize, false, -1);
  root.m_Children.push_back(&far);
  root.m_ChildJoints.push_back(joint);
  far.m_Parent = &root;
  far.m_Root = &root;

  CMeshInstance instance;
  instance.Init(&root, nullptr, nullptr);
  ASSERT_EQ(instance.m_Lod.m_Count, 2);
  // The red and blue sums of the picture at a distance.
  auto colours = [&](float distance) {
    COrientation o;
    o.position.Set(distance, 0.0f, 0.0f);
    instance.SetLocalTransform(o);
    long sums[2] = {0, 0};
    for (uint32_t pixel : Picture(instance)) {
      sums[0] += Channel(pixel, 16);
      sums[1] += Channel(pixel, 0);
    }
    return std::vector<long>{sums[0], sums[1]};
  };
  const std::vector<long> nearSums = colours(10.0f);
  EXPECT_GT(nearSums[0], 0);
  EXPECT_EQ(nearSums[1], 0) << "near: the root's red texture";
  const std::vector<long> farSums = colours(200.0f);
  EXPECT_EQ(farSums[0], 0);
  EXPECT_GT(farSums[1], 0) << "far: the step's blue texture";
}

TEST_F(MeshDrawingGl, TheBufferedAndTheSoftwarePathDrawTheSamePicture) {
  LitPanels panels;
  InitLitPanels(panels, PanelKind::kRigid);
  // Init made the device copy of the mesh's texture and handed the
  // sectioned mesh to the renderer's buffers.
  ASSERT_NE(panels.texture.GetBitmap(), nullptr);
  EXPECT_NE(panels.texture.GetBitmap()->GetDeviceTexture(), nullptr);
  EXPECT_FALSE(m_Renderer.IsSourceUnbuffered(&panels.buffered));
  EXPECT_EQ(panels.first.GetVertexColours(), nullptr);
  ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&panels.software));
  ExpectPanelPictures(panels, false);
}

TEST_F(MeshDrawingGl, ASkinnedPanelShowsItsPoseFromTheBuffersAsFromTheSoftwarePath) {
  // The panels on two bones, bone 1 raised by half a unit: the buffers'
  // skinning shader must show the pose the context's pipeline shows.
  LitPanels panels;
  InitLitPanels(panels, PanelKind::kSkinned);
  EXPECT_FALSE(m_Renderer.IsSourceUnbuffered(&panels.buffered));
  ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&panels.software));
  for (CMeshInstance* instance : {&panels.first, &panels.second}) {
    ASSERT_EQ(instance->GetSkeletonCount(), 2u);
    for (int32_t bone = 0; bone < 2; ++bone) {
      COrientation pose;
      pose.SetIdentity();
      pose.position.Set(0.0f, 0.0f, bone == 1 ? 0.5f : 0.0f);
      instance->GetSkeletonBone(bone)->SetLocalTransform(pose);
    }
  }
  ExpectPanelPictures(panels, true);
}

TEST_F(MeshDrawingGl, APanelShowsItsVertexAnimationFrameFromTheBuffersAsFromTheSoftwarePath) {
  // The buffers are built with the frame the mesh shows at the next scene
  // begin; drawing another frame has them rewritten, and back again.
  LitPanels panels;
  InitLitPanels(panels, PanelKind::kRigid);
  AddRaisedFrame(panels.buffered);
  AddRaisedFrame(panels.software);
  EXPECT_FALSE(m_Renderer.IsSourceUnbuffered(&panels.buffered));
  ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&panels.software));
  panels.first.SetAnimFrame(1);
  panels.second.SetAnimFrame(1);
  ExpectPanelPictures(panels, true);
  panels.first.SetAnimFrame(0);
  panels.second.SetAnimFrame(0);
  ExpectPanelPictures(panels, false);
}

TEST_F(MeshDrawingGl, AMovedTextureShowsTheSameFromTheBuffersAsFromTheSoftwarePath) {
  // The panels' texture carries a key track, so the buffers draw the mesh
  // with a shader that applies each instance's texture transform.
  LitPanels panels;
  InitLitPanels(panels, PanelKind::kMovingTexture);
  EXPECT_FALSE(m_Renderer.IsSourceUnbuffered(&panels.buffered));
  ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&panels.software));
  Picture(panels.first);
  const std::vector<uint32_t> still = Picture(panels.first);
  ASSERT_EQ(still.size(), size_t(kWidth * kHeight));
  ExpectLitChecker(still, 0.0f);

  // A quarter of the texture along u, set after a draw: the moved halves of
  // the quadrants show the neighbouring colour on both paths.
  COrientation scroll;
  scroll.position.Set(0.25f, 0.0f, 0.0f);
  for (CMeshInstance* instance : {&panels.first, &panels.second}) instance->SetTextureTransform(0, scroll);
  ExpectPanelPictures(panels, false, 0.25f);
  EXPECT_GT(DifferingPixels(still, Picture(panels.first)), kWidth * kHeight / 10);
}

}  // namespace

namespace {

// The code of the table's unit direction nearest to the direction.
uint16_t NearestDirectionCode(const C3DVector& direction) {
  const C3DVector* table = GetUnitDirectionTable();
  uint16_t best = 0;
  for (size_t code = 1; code < kUnitDirectionCount; ++code)
    if (table[code].Dot(direction) > table[best].Dot(direction)) best = static_cast<uint16_t>(code);
  return best;
}

}  // namespace

// A surface lit by an ambient and a directional light of the list: the side
// that faces the sun takes both, a side turned away shows the ambient colour
// alone, and one at 60 degrees to the sun takes half the sun.
TEST_F(MeshDrawingGl, TheSideFacingTheSunIsBrighterAndTheFarSideShowsTheAmbientColour) {
  const float ambient[3] = {0.2f, 0.3f, 0.4f}, sun = 0.5f;
  const struct {
    const char* what;
    C3DVector sunDirection;
    float sunShare;
  } cases[] = {
      {"facing the sun", C3DVector(1, 0, 0), 1.0f},
      {"turned away", C3DVector(-1, 0, 0), 0.0f},
      {"at 60 degrees", C3DVector(0.5f, 0.0f, -std::sqrt(0.75f)), 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CLightList lights;
    lights.AddLight(vntest::MakeAmbientLight(ambient[0], ambient[1], ambient[2]));
    lights.AddLight(vntest::MakeSunLight(sun, sun, sun, c.sunDirection));
    m_Environment.m_pLights = &lights;
    m_Context.SetEnvironment(&m_Environment);
    // The white panel facing the camera (-x), its lighting normals with it,
    // drawn by the render context's own pipeline.
    CTexture texture;
    MakeChecker(texture, 0xFFFFFFFFu);
    texture.SetFlagWord(texture.GetFlags() & ~0x200u);
    CShadedMesh panel;
    BuildPanel(panel, "panel", &texture);
    panel.m_AllLightNormalCodes.assign(panel.m_LightGroups.size(), NearestDirectionCode(C3DVector(-1, 0, 0)));
    ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&panel));
    COrientation at;
    at.position.Set(10.0f, 0.0f, 0.0f);
    CMeshInstance instance;
    instance.Init(&panel, &at, nullptr);
    const std::vector<uint32_t> picture = Picture(instance);
    ASSERT_EQ(picture.size(), size_t(kWidth * kHeight));
    // The white quadrant at the lower left.
    const uint32_t pixel = PixelAt(picture, -70, 40);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(Channel(pixel, 16 - 8 * i), int(255.0f * (ambient[i] + sun * c.sunShare)), 5) << i;
    m_Context.SetEnvironment(nullptr);
  }
}

namespace {

// One vertex of the lighting and fog table: where it stands on the view
// axis, what lights it, the fog it stands in, and the colour the formulas
// give (0 to 1 a channel), which both paths must show. On the axis, with
// lights straight ahead of it, the context's quick lengths (the largest
// coordinate and a quarter of the others) are the true ones that the
// programs take.
struct VertexCase {
  const char* what;
  float distance;
  std::function<void(CLightList&)> lights;
  std::function<void(CFogSettings&)> fog;  // null: no fog
  uint32_t vertexColour;                   // 0: lit, no colour of its own
  float expected[3];
};

std::unique_ptr<CPointLight> MakePointLight(float grey, const C3DVector& at, float range, float nearRadius,
                                            uint32_t falloffMode) {
  const float colour[3] = {grey, grey, grey};
  auto light = std::make_unique<CPointLight>();
  light->SetUp(colour, at, kLightFlagLights | kLightFlagExplicitRange, range, nearRadius, falloffMode);
  return light;
}

void AddLights(CLightList& list, float ambient, std::unique_ptr<CSceneLight> other) {
  list.AddLight(vntest::MakeAmbientLight(ambient, ambient, ambient));
  if (other) list.AddLight(std::move(other));
}

// Blue fog of visibility 20 over everything, or in a height layer from
// `start` to `end` elevation, with the offset coefficient given: a white
// vertex shows its fog factor in red and green, and one lost in the fog is
// blue, not the black of the clear.
std::function<void(CFogSettings&)> Fog(bool constant, float start = 0.0f, float end = 0.0f,
                                       float offset = 0.0f) {
  return [=](CFogSettings& s) {
    s.m_ConstantFog = constant ? 1 : 0;
    s.m_ZeroVisibilityDistance = 20.0f;
    s.m_FarClipPlane = 1000.0f;
    s.m_FogStartElevation = start;
    s.m_FogEndElevation = end;
    s.m_OffsetCoefficient = offset;
    s.m_LODScalar = 1.0f;
    s.m_InsideFogColor = s.m_OutsideFogColor = 0xFF0000FFu;
  };
}

std::vector<VertexCase> VertexCases() {
  // The sun 80 degrees off the normal, as the lighting normal (the nearest
  // of the unit direction table to -x) takes it.
  const float tenDegrees = 0.17453293f;
  const C3DVector slanted(std::sin(tenDegrees), std::cos(tenDegrees), 0.0f);
  const float grazing = -slanted.Dot(GetUnitDirectionTable()[NearestDirectionCode(C3DVector(-1, 0, 0))]);
  auto sun = [](float ambient, C3DVector direction) {
    return [=](CLightList& l) { AddLights(l, ambient, vntest::MakeSunLight(0.6f, 0.6f, 0.6f, direction)); };
  };
  // A point light `d` units in front of a vertex 10 units ahead, of that
  // range, near radius and falloff mode (1: the cosine; 2: over distance;
  // 3: over its square; 4: no cosine term).
  auto point = [](float grey, float d, float range, float nearRadius, uint32_t mode) {
    return [=](CLightList& l) {
      AddLights(l, 0.1f, MakePointLight(grey, C3DVector(10.0f - d, 0, 0), range, nearRadius, mode));
    };
  };
  auto white = [](CLightList& l) { AddLights(l, 1.0f, nullptr); };
  auto tinted = [](CLightList& l) { l.AddLight(vntest::MakeAmbientLight(0.3f, 0.5f, 0.7f)); };
  const float g = 0.1f + 0.6f * grazing;
  const uint32_t colour = 0xFF3366CCu;
  return {
      {"sun head-on", 10, sun(0.1f, C3DVector(1, 0, 0)), nullptr, 0, {0.7f, 0.7f, 0.7f}},
      {"sun grazing at 80 degrees", 10, sun(0.1f, slanted), nullptr, 0, {g, g, g}},
      {"sun behind", 10, sun(0.1f, C3DVector(-1, 0, 0)), nullptr, 0, {0.1f, 0.1f, 0.1f}},
      {"point light near, mode 1", 10, point(0.6f, 3, 8, 8, 1), nullptr, 0, {0.7f, 0.7f, 0.7f}},
      {"point light near, mode 2", 10, point(0.8f, 2, 8, 8, 2), nullptr, 0, {0.5f, 0.5f, 0.5f}},
      {"point light near, mode 3", 10, point(0.8f, 2, 8, 8, 3), nullptr, 0, {0.3f, 0.3f, 0.3f}},
      {"point light near, mode 4", 10, point(0.6f, 3, 8, 8, 4), nullptr, 0, {0.7f, 0.7f, 0.7f}},
      {"point light past its near radius", 10, point(0.6f, 3, 4, 2, 1), nullptr, 0, {0.4f, 0.4f, 0.4f}},
      {"point light at its range", 10, point(0.6f, 4, 4, 2, 1), nullptr, 0, {0.1f, 0.1f, 0.1f}},
      {"ambient only", 10, tinted, nullptr, 0, {0.3f, 0.5f, 0.7f}},
      {"fog, near", 4, white, Fog(true), 0, {0.8f, 0.8f, 1.0f}},
      {"fog, between", 12, white, Fog(true), 0, {0.4f, 0.4f, 1.0f}},
      {"fog, beyond its end", 25, white, Fog(true), 0, {0.0f, 0.0f, 1.0f}},
      {"fog layer below the vertex", 12, white, Fog(false, -20, -10), 0, {1.0f, 1.0f, 1.0f}},
      {"fog layer halfway up the vertex", 12, white, Fog(false, -10, 10), 0, {0.7f, 0.7f, 1.0f}},
      {"vertex colour", 10, white, nullptr, colour, {0.2f, 0.4f, 0.8f}},
      {"vertex colour in fog", 12, white, Fog(true), colour, {0.08f, 0.16f, 0.92f}},
  };
}

// A white texture (drawn lit).
void MakeWhite(CTexture& texture) {
  uint32_t texels[64];
  std::fill(std::begin(texels), std::end(texels), 0xFFFFFFFFu);
  texture.Create(texels, 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "white", true);
  texture.SetFlags(0, 0, 0, false);
}

// A contact sheet of the table: for each case a column of two 8 x 8 crops
// about the middle of the view, enlarged four times, the buffers' above the
// context's; one band of such columns per program.
class CContactSheet {
 public:
  static constexpr int kCrop = 8, kZoom = 4, kCell = kCrop * kZoom + 2;
  CContactSheet(int columns, int bands)
      : m_Width(columns * kCell),
        m_Height(bands * 2 * kCell),
        m_Texels(size_t(m_Width) * m_Height, 0xFF404040u) {}
  void Put(int column, int row, const std::vector<uint32_t>& picture) {
    for (int y = 0; y < kCrop * kZoom; ++y)
      for (int x = 0; x < kCrop * kZoom; ++x) {
        const uint32_t pixel = PixelAt(picture, x / kZoom - kCrop / 2, y / kZoom - kCrop / 2);
        m_Texels[size_t(row * kCell + 1 + y) * m_Width + size_t(column * kCell + 1 + x)] =
            pixel | 0xFF000000u;
      }
  }
  bool Save(const char* name) {
    CTexture image;
    image.Create(m_Texels.data(), 4, uint32_t(m_Width), uint32_t(m_Height), 0xFF0000u, 0xFF00u, 0xFFu,
                 0xFF000000u, 0, name, true);
    return image.SaveTarga((std::string(VN_BUILD_DIR) + "/" + name).c_str(), true);
  }

 private:
  int m_Width, m_Height;
  std::vector<uint32_t> m_Texels;
};

}  // namespace

// The vertex programs that draw buffered meshes (the fixed pipeline's, and
// the linker's for a mesh whose texture moves) light and fog a vertex as the
// render context's own pipeline does: a table of single vertices, each drawn
// as a patch small enough that its four corners take the same light, through
// both, read back at its middle.
TEST_F(MeshDrawingGl, TheVertexProgramsLightAndFogAVertexAsTheContextsPipelineDoes) {
  CTexture still, moving;
  MakeWhite(still);
  MakeWhite(moving);
  moving.SetExtraBlock(std::make_unique<CKeyTrack>());
  const uint16_t facing = NearestDirectionCode(C3DVector(-1, 0, 0));
  const std::vector<VertexCase> cases = VertexCases();
  CContactSheet sheet(int(cases.size()), 2);
  for (const bool linked : {false, true}) {
    for (size_t n = 0; n < cases.size(); ++n) {
      const VertexCase& c = cases[n];
      SCOPED_TRACE(std::string(c.what) + (linked ? ", moving texture" : ""));
      CLightList lights;
      c.lights(lights);
      CFogState fog;
      if (c.fog) {
        CFogSettings settings;
        c.fog(settings);
        fog.Apply(settings);
      }
      m_Environment.m_pLights = &lights;
      m_Environment.m_pFog = &fog;
      m_Context.SetEnvironment(&m_Environment);

      // About 4 pixels across wherever it stands.
      const float half = 0.006f * c.distance;
      CShadedMesh buffered, software;
      for (CShadedMesh* mesh : {&buffered, &software}) {
        BuildPanel(*mesh, mesh == &buffered ? "buffered" : "software", linked ? &moving : &still, half);
        mesh->m_AllLightNormalCodes.assign(mesh->m_LightGroups.size(), facing);
        // One texel across the patch: drawn this small, the texture is read
        // at its first level whatever the filter.
        for (auto& uv : mesh->m_TexCoords) uv = {0.5f, 0.5f};
        if (c.vertexColour != 0) {
          for (MeshFace& face : mesh->m_Faces)
            for (MeshCorner& corner : face.m_Corners) corner.m_Colour = c.vertexColour;
          mesh->m_SourceFlags |= kSourceVertexColour;
        }
      }
      buffered.OptimizeForVertexBuffers(buffered.m_FaceCount, false, C3DVector(FLT_MAX, FLT_MAX, FLT_MAX),
                                        12);
      COrientation at;
      at.SetIdentity();
      at.position.Set(c.distance, 0.0f, 0.0f);
      CMeshInstance first, second;
      first.Init(&buffered, &at, nullptr);
      second.Init(&software, &at, nullptr);
      ASSERT_FALSE(m_Renderer.IsSourceUnbuffered(&buffered));
      ASSERT_TRUE(m_Renderer.IsSourceUnbuffered(&software));

      Picture(first);
      const std::vector<uint32_t> fromBuffers = Picture(first);
      const std::vector<uint32_t> fromContext = Picture(second);
      ASSERT_EQ(fromBuffers.size(), size_t(kWidth * kHeight));
      ASSERT_EQ(fromContext.size(), fromBuffers.size());
      sheet.Put(int(n), linked ? 2 : 0, fromBuffers);
      sheet.Put(int(n), linked ? 3 : 1, fromContext);
      ASSERT_NE(buffered.m_Shader, nullptr);
      // The fixed pipeline's source shaders are 3 (lit) and 4 (coloured);
      // the linker's come after the fixed ones.
      if (linked)
        EXPECT_GE(buffered.m_Shader->GetId(), 6);
      else
        EXPECT_EQ(buffered.m_Shader->GetId(), c.vertexColour != 0 ? 4 : 3);
      const uint32_t gpu = PixelAt(fromBuffers, 0, 0), cpu = PixelAt(fromContext, 0, 0);
      for (int i = 0; i < 3; ++i) {
        const int shift = 16 - 8 * i;
        // 8-bit colours, rounded or truncated on the way: two units apart
        // at most, and both where the formulas put them.
        EXPECT_NEAR(Channel(gpu, shift), Channel(cpu, shift), 2) << "channel " << i;
        EXPECT_NEAR(Channel(cpu, shift), 255.0f * c.expected[i], 3.0f) << "channel " << i;
      }
      m_Context.SetEnvironment(nullptr);
      m_Environment.m_pFog = nullptr;
    }
  }
  EXPECT_TRUE(sheet.Save("vertex-lighting-table.tga"));
}
