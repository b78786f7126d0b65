// The render context as the renderer sees it: the projection constants of a
// camera and viewport, the behind-the-near-plane marker, near-plane clipping
// of triangles and lines, the frame life cycle, immediate quads and sprites,
// fog, the colour filter and the deferred batches drawn back to front.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "RecordingRasterizer.h"
#include "SizeRecordingTexture.h"
#include "render/device/DDTexture.h"
#include "render/device/FogState.h"
#include "render/device/LightingModulation.h"
#include "render/device/RenderableInstance.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/LightList.h"
#include "render/scene/PointLight.h"
#include "render/scene/RenderContext.h"
#include "tests/support/WorldLights.h"

namespace {

uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// Twice the signed screen area of a recorded triangle.
float Winding(const CRecordingRasterizer::Batch& batch, uint32_t t) {
  // The cross product of the edges from corner a. With y running down the screen, (0, 0), (1, 0),
  // (0, 1) gives 1 * 1 - 0 * 0 = 1, a clockwise triangle; a counter-clockwise one comes out
  // negative.
  const CTLVertex &a = batch.Corner(t, 0), &b = batch.Corner(t, 1), &c = batch.Corner(t, 2);
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

using SizeRecorder = SizeRecordingTexture;

// A texture with a bitmap whose device entry records size requests.
struct TrackedTexture {
  explicit TrackedTexture(uint32_t textureClass) {
    const uint32_t pixel = 0xFFFFFFFFu;
    texture.Create(&pixel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "tracked", true);
    texture.SetFlags(textureClass, 0, 0, false);
    // The bitmap now points at a member of this object, so a TrackedTexture must stay where it was
    // made; copying or moving it would leave the bitmap pointing at the old one.
    texture.GetBitmap()->SetDeviceTexture(&device);
  }
  // Runs while both members still exist, so the bitmap has let go of the recorder before its own
  // clean-up starts.
  ~TrackedTexture() { texture.GetBitmap()->SetDeviceTexture(nullptr); }
  SizeRecorder device;
  CTexture texture;
};

TEST(RenderContext, CameraAndViewportGiveTheProjectionConstants) {
  const float pi = 3.14159265f;
  struct Case {
    const char* name;
    // The viewport is least x, y and depth, then greatest x, y and depth. The centre is the middle
    // of it: {100, 50, 0, 900, 250, 1} gives (500, 150). That strip is 800 by 200, four times as
    // wide as high, so its aspect fix is (4/3) / 4, a third. The focal length is half the width,
    // 400, over the tangent of 60 degrees, about 231.
    float viewport[6];
    float near, far;
    bool orthographic;
    // The orthographic row swaps the focal length for a scale in pixels per unit, 800 pixels over
    // a size of 100 giving 8. The inverses are 1 / 0.5 = 2 and 1 / 50 = 0.02; a distance of zero
    // has an inverse of zero, not infinity.
    float centreX, centreY, aspectFix, focal, orthoScale, invNear, invFar;
  } cases[] = {
      {"default camera on 800 x 600",
       {0, 0, 0, 800, 600, 1},
       0.3f,
       10000.0f,
       false,
       400,
       300,
       1.0f,
       400.0f / std::tan(pi / 3.0f),
       0.0f,
       1.0f / 0.3f,
       1.0f / 10000.0f},
      {"a wide strip",
       {100, 50, 0, 900, 250, 1},
       1.0f,
       100.0f,
       false,
       500,
       150,
       (4.0f / 3.0f) / 4.0f,
       400.0f / std::tan(pi / 3.0f),
       0.0f,
       1.0f,
       0.01f},
      {"no near or far distance",
       {0, 0, 0, 800, 600, 1},
       0.0f,
       0.0f,
       false,
       400,
       300,
       1.0f,
       400.0f / std::tan(pi / 3.0f),
       0.0f,
       0.0f,
       0.0f},
      {"orthographic", {0, 0, 0, 800, 600, 1}, 0.5f, 50.0f, true, 400, 300, 1.0f, 0.0f, 8.0f, 2.0f, 0.02f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRecordingScene scene;
    CCamera camera;
    camera.m_Near = c.near;
    camera.m_Far = c.far;
    camera.SetOrthographic(c.orthographic);
    camera.SetOrthoSize(100.0f);
    scene.context.SetCamera(camera, c.viewport);
    const ProjectionConstants& p = scene.context.GetProjection();
    EXPECT_FLOAT_EQ(p.centreX, c.centreX);
    EXPECT_FLOAT_EQ(p.centreY, c.centreY);
    EXPECT_FLOAT_EQ(p.aspectFix, c.aspectFix);
    EXPECT_FLOAT_EQ(p.focal, c.focal);
    EXPECT_FLOAT_EQ(p.orthoScale, c.orthoScale);
    EXPECT_FLOAT_EQ(p.invNear, c.invNear);
    EXPECT_FLOAT_EQ(p.invFar, c.invFar);
    // Near and far are both zero in the third row, where dividing by their difference would give
    // no finite number.
    EXPECT_TRUE(std::isfinite(p.depthScale));
  }
  // Without a viewport the whole back buffer is the viewport.
  CRecordingScene scene;
  const float* v = scene.context.m_Viewport;
  EXPECT_EQ(std::vector<float>(v, v + 6), (std::vector<float>{0, 0, 0, 800, 600, 1}));
}

TEST(RenderContext, PointsAtOrBehindTheNearPlaneCarryTheMarker) {
  CRecordingScene scene;
  const float near = scene.context.GetCamera().m_Near;
  const struct {
    float depth;
    // A depth equal to the near distance already counts as behind; nextafter gives the very next
    // float above it, the smallest depth that is projected.
    bool behind;
  } cases[] = {
      {near, true}, {-5.0f, true}, {0.0f, true}, {std::nextafter(near, 1.0f), false}, {10.0f, false}};
  for (const auto& c : cases) {
    ViewVertex v;
    scene.context.ProjectViewVertex(v, c.depth, 1.0f, 1.0f, kNoFogSpecular);
    EXPECT_EQ(v.IsBehindNear(), c.behind) << c.depth;
    if (c.behind) {
      // Compared as bits since the marker must match exactly: this is the lowest finite float,
      // which no projected point can have, because 1 / depth is positive beyond a positive near
      // distance. Code that reads rhw can therefore tell such a vertex without a separate flag.
      EXPECT_EQ(Bits(v.rhw), 0xFF7FFFFFu);
      EXPECT_EQ(Bits(v.sz), 0x00800000u);
      EXPECT_EQ(v.sx, 0.0f);
    } else {
      EXPECT_FLOAT_EQ(v.rhw, 1.0f / c.depth);
      EXPECT_GE(v.sz, 0.0f);
      EXPECT_LE(v.sz, 1.0f);
    }
  }
  // The depth runs from zmin at the near plane to zmax at the far one.
  ViewVertex farPoint;
  scene.context.ProjectViewVertex(farPoint, scene.context.GetCamera().m_Far, 0, 0, kNoFogSpecular);
  EXPECT_NEAR(farPoint.sz, 1.0f, 1e-5f);
}

TEST(RenderContext, TrianglesAreClippedAtTheNearPlaneKeepingTheirWinding) {
  // The eye at the origin looks along +x; x = -5 is behind it.
  const struct {
    int behind;
    // Cutting one corner off leaves four corners, drawn as two triangles; cutting two off leaves a
    // smaller triangle; with none behind, the triangle goes through whole.
    uint32_t triangles;
  } cases[] = {{0, 1}, {1, 2}, {2, 1}, {3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behind);
    CRecordingScene scene(C3DVector(0, 0, 0));
    C3DVector corners[3] = {{10, 0, 3}, {10, 3, -2}, {10, -3, -2}};
    for (int i = 0; i < c.behind; ++i) corners[i].x = -5.0f;
    scene.context.DrawTriangle(corners[0], corners[1], corners[2], 0xFF808080u, false, nullptr);
    if (c.triangles == 0) {
      EXPECT_TRUE(scene.rasterizer.m_Batches.empty()) << "nothing reaches the renderer";
      continue;
    }
    ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
    const CRecordingRasterizer::Batch& batch = scene.rasterizer.m_Batches[0];
    EXPECT_EQ(batch.triangles, c.triangles);
    // The side of the triangle's plane the eye is on decides the winding
    // on the screen; clipping keeps it.
    const C3DVector normal = CrossProduct(corners[1] - corners[0], corners[2] - corners[0]);
    // With no corner moved the normal is (-30, 0, 0) and the direction to the eye (-10, 0, -3), so
    // the product is 300 and the triangle faces the eye. The facing is worked out anew for each
    // case, because moving corners turns the plane.
    const bool facing = normal.Dot(C3DVector(0, 0, 0) - corners[0]) > 0.0f;
    const float invNear = scene.context.GetProjection().invNear;
    for (uint32_t t = 0; t < batch.triangles; ++t) {
      EXPECT_EQ(Winding(batch, t) < 0.0f, facing) << "triangle " << t;
      for (int i = 0; i < 3; ++i) {
        const CTLVertex& v = batch.Corner(t, i);
        EXPECT_NE(Bits(v.rhw), 0xFF7FFFFFu) << "no corner behind the near plane";
        // An exact match picks out corners the clipper put on the plane, since an uncut corner
        // lies at depth 10 and has an rhw of 0.1.
        if (v.rhw == invNear) {
          EXPECT_EQ(v.z, 0.0f) << "cut corners lie on the near plane";
        }
      }
    }
  }
}

TEST(RenderContext, LinesAreClippedAndNeverFogged) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CEnvironmentContext environment;
  CFogState fog;
  fog.m_Enabled = 1;
  // The fog closes in at 10 while the lines run to x = 50, so a line that took fog would show it
  // in its specular colour.
  fog.SetVisibilityDistance(10.0f);
  environment.m_pFog = &fog;
  scene.context.SetEnvironment(&environment);
  const struct {
    C3DVector from, to;
    size_t lines;
  } cases[] = {{{5, 0, 0}, {50, 1, 1}, 1}, {{-5, 0, 0}, {50, 1, 1}, 1}, {{-5, 0, 0}, {-1, 1, 1}, 0}};
  for (const auto& c : cases) {
    scene.rasterizer.Reset();
    scene.context.DrawLine3D(c.from, c.to, 0xFF00FF00u);
    ASSERT_EQ(scene.rasterizer.m_Lines.size(), c.lines);
    if (c.lines == 0) continue;
    const CRecordingRasterizer::Line& line = scene.rasterizer.m_Lines[0];
    EXPECT_EQ(line.from.specular, kNoFogSpecular);
    EXPECT_EQ(line.to.specular, kNoFogSpecular);
    EXPECT_EQ(line.from.diffuse, 0xFF00FF00u);
    const C3DVector start = UnprojectToWorld(scene.context, line.from);
    // The eye looks along x from the origin, so depth is x: a start at 5 stays, while one at -5
    // slides along the line to the near distance.
    const float expectedX = c.from.x > 0.0f ? c.from.x : scene.context.GetCamera().m_Near;
    EXPECT_NEAR(start.x, expectedX, 1e-3f) << "a behind end moves to the near plane";
    EXPECT_EQ(scene.context.GetScreenVertexCount(), 0u);
  }
}

TEST(RenderContext, FrameLifeCycle) {
  CRecordingRasterizer renderer, other;
  CRenderContext context;
  EXPECT_EQ(context.GetFrameNumber(), 1000u);
  // Nothing happens before a renderer is bound.
  context.SetRasterizer(&other);
  EXPECT_EQ(context.GetRasterizer(), nullptr);
  CFogState fog;
  context.SetFog(&fog);
  EXPECT_EQ(context.GetFogState(), nullptr) << "no environment, no fog";

  // Init sets the default renderer. A scene may name another for its own length, and EndScene then
  // goes back to this one.
  context.Init(&renderer, nullptr);
  EXPECT_EQ(context.m_Flags & 1u, 1u);
  renderer.Reset();
  EXPECT_TRUE(context.BeginScene(nullptr, &other, true));
  EXPECT_EQ(context.GetRasterizer(), &other) << "the scene's own renderer";
  context.Clear(true, false, 0xFF000000u);
  EXPECT_TRUE(context.EndScene());
  EXPECT_EQ(context.GetFrameNumber(), 1001u);
  EXPECT_EQ(context.GetRasterizer(), &renderer) << "the default one again";
  // The whole list is compared, so the order counts too: the new renderer is handed camera and
  // environment before its BeginScene, and nothing is sent to it after EndScene.
  EXPECT_EQ(other.m_OwnCalls,
            (std::vector<std::string>{"SetCamera depth 0.000-1.000 far 10000.0", "SetEnvironment none",
                                      "BeginScene", "Clear depth 0xFF000000", "EndScene"}));
  renderer.m_BeginSceneResult = false;
  EXPECT_FALSE(context.BeginScene(nullptr, nullptr, true)) << "the renderer's answer";
  context.EndScene();

  // An environment with fog hands its colour for the camera on at every
  // scene.
  CEnvironmentContext environment;
  CFogSettings colours;
  // Both colours are the same, so the result does not depend on which side of the fog the camera
  // is.
  colours.m_InsideFogColor = colours.m_OutsideFogColor = 0xFF336699u;
  fog.Apply(colours);
  environment.m_pFog = &fog;
  context.SetEnvironment(&environment);
  renderer.m_BeginSceneResult = true;
  context.BeginScene(nullptr, nullptr, true);
  EXPECT_EQ(renderer.m_FogColour, 0xFF336699u);
  CFogState sky;
  sky.m_Colour = 0xFF0000FFu;
  // Setting a fog inside a scene writes it into the environment and sends its colour on at once,
  // without waiting for the next BeginScene.
  context.SetFog(&sky);
  EXPECT_EQ(environment.m_pFog, &sky);
  EXPECT_EQ(renderer.m_FogColour, 0xFF0000FFu);
  context.EndScene();
  // After Init a null renderer is accepted and clears the default, unlike the call before Init,
  // which was ignored.
  context.SetRasterizer(nullptr);
  EXPECT_EQ(context.GetDefaultRasterizer(), nullptr);
}

TEST(ImmediateDrawing, QuadsSpritesAndPolygonsReachTheRenderer) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CRenderContext& context = scene.context;
  const C3DVector p0(10, 1, 1), p1(10, -1, 1), p2(10, -1, -1), p3(10, 1, -1);
  // The flag after the colour asks for both sides: without it a quad is two triangles, with it
  // four.
  context.DrawTexturedQuad(p0, p1, p2, p3, 0xFF112233u, false, nullptr, nullptr);
  context.DrawTexturedQuad(p0, p1, p2, p3, 0xFF112233u, true, nullptr, nullptr);
  const C3DVector behind(-1, 0, 0);
  context.DrawTexturedQuad(behind, behind, behind, behind, 0xFF112233u, true, nullptr, nullptr);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 2u) << "a quad all behind the eye draws nothing";
  EXPECT_EQ(scene.rasterizer.m_Batches[0].triangles, 2u);
  EXPECT_EQ(scene.rasterizer.m_Batches[1].triangles, 4u);
  const CTLVertex& corner = scene.rasterizer.m_Batches[0].vertices[2];
  EXPECT_EQ(corner.u0, 1.0f);
  EXPECT_EQ(corner.v0, 1.0f);
  EXPECT_EQ(corner.specular, kNoFogSpecular);
  EXPECT_NEAR(UnprojectToWorld(context, corner).y, -1.0f, 1e-4f);

  // A sprite lies on the near plane and asks for its larger side.
  TrackedTexture texture(0x100);
  scene.rasterizer.Reset();
  context.DrawSprite(10, 10, 50, 30, &texture.texture, 0xFFFFFFFFu);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
  const CRecordingRasterizer::Batch& sprite = scene.rasterizer.m_Batches[0];
  EXPECT_EQ(sprite.triangles, 2u);
  EXPECT_EQ(sprite.texture, &texture.texture);
  EXPECT_EQ(sprite.vertices[2].x, 50.0f);
  EXPECT_EQ(sprite.vertices[2].y, 30.0f);
  EXPECT_EQ(sprite.vertices[2].rhw, context.GetProjection().invNear);
  // The sprite is 50 - 10 = 40 wide and 30 - 10 = 20 high, and one request for the larger side
  // reaches the device entry.
  EXPECT_EQ(texture.device.requests, std::vector<float>{40.0f});

  // A polygon is a fan around its last vertex.
  ScreenPolygonVertex polygon[5];
  for (int i = 0; i < 5; ++i) polygon[i].x = float(i), polygon[i].tu0 = float(i) * 0.5f;
  scene.rasterizer.Reset();
  context.DrawScreenPolygon(polygon, nullptr, 5, nullptr);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
  // Five vertices give 5 - 2 = 3 triangles, written from the last edge back to the first and each
  // starting with vertex 4.
  EXPECT_EQ(scene.rasterizer.m_Batches[0].indices, (std::vector<uint16_t>{4, 2, 3, 4, 1, 2, 4, 0, 1}));
}

// A device entry that notes how many calls the renderer had taken at each
// size asked of it.
class CallCountingSizes : public SizeRecorder {
 public:
  explicit CallCountingSizes(const CRecordingRasterizer* renderer) : m_Renderer(renderer) {}
  // The base class logs the size first and the call count is added after it, so entry i of both
  // lists belongs to the same request.
  void RequestSize(float texels) override {
    SizeRecorder::RequestSize(texels);
    callsAtRequest.push_back(m_Renderer->m_Batches.size());
  }
  const CRecordingRasterizer* m_Renderer;
  std::vector<size_t> callsAtRequest;
};

TEST(BatchedQuads, OneCallPerTexturePairAndOpacityWithTheTrianglesEachQuadDrawsAlone) {
  CRecordingScene batched(C3DVector(0, 0, 0)), alone(C3DVector(0, 0, 0));
  TrackedTexture a(0x100), b(0x100), c(0x100);
  CallCountingSizes sizes(&batched.rasterizer);
  // Texture a reports to this recorder during the batched half alone; its own device is put back
  // before the quads are drawn singly, so those requests do not join the list.
  a.texture.GetBitmap()->SetDeviceTexture(&sizes);
  struct Quad {
    CTexture* texture;
    CTexture* second;
    uint32_t colour;
    bool twoSided;
    float size;
  };
  // Quads 0 and 3 differ in size, quads 1 and 5 in being two-sided, yet each pair shares a call.
  // Quad 2 is kept apart by its alpha of 0x80 and quad 4 by its second texture.
  const Quad quads[] = {
      {&a.texture, nullptr, 0xFF102030u, true, 1.0f},   {&b.texture, nullptr, 0xFF405060u, true, 1.0f},
      {&a.texture, nullptr, 0x80708090u, true, 1.0f},   {&a.texture, nullptr, 0xFFA0B0C0u, true, 2.0f},
      {&a.texture, &c.texture, 0xFFD0E0F0u, true, 1.0f}, {&b.texture, nullptr, 0xFF010203u, false, 1.0f},
  };
  // The calls: the pairs in the order they first came, opaque and
  // translucent quads of one texture apart, each pair's quads in order.
  const std::vector<std::vector<int>> calls = {{0, 3}, {1, 5}, {2}, {4}};
  // The second set differs from the first at each corner, so a batch that mixed the two up would
  // fail the byte comparison.
  const float uv0[8] = {0, 0, 1, 0, 1, 1, 0, 1}, uv1[8] = {0.5f, 0, 1, 0.5f, 0.5f, 1, 0, 0.5f};
  auto emit = [&](CRenderContext& context, bool batch) {
    for (int i = 0; i < 6; ++i) {
      const Quad& q = quads[i];
      const float y = float(i) * 3.0f, s = q.size;
      const C3DVector p0(20, y + s, s), p1(20, y - s, s), p2(20, y - s, -s), p3(20, y + s, -s);
      if (batch)
        context.BatchTexturedQuad(p0, p1, p2, p3, q.colour, q.colour, q.colour, q.colour, q.twoSided, q.texture,
                                  q.second, uv0, uv1);
      else
        context.EmitTexturedQuad(p0, p1, p2, p3, q.colour, q.colour, q.colour, q.colour, q.twoSided, q.texture,
                                 q.second, uv0, uv1);
    }
  };
  emit(batched.context, true);
  EXPECT_TRUE(batched.rasterizer.m_Batches.empty()) << "nothing is drawn before the flush";
  EXPECT_EQ(batched.context.GetBatchedQuadCount(), 6u);
  batched.context.FlushQuadBatches();
  EXPECT_EQ(batched.context.GetBatchedQuadCount(), 0u);
  // Texture a's sizes: its first quad asks before a's first call, as a quad
  // drawn alone does; the rest after it, whatever the call they are in.
  ASSERT_EQ(sizes.callsAtRequest.size(), 4u);
  // Four of the six quads use texture a: 0, 2, 3 and 4. The first asks while the renderer has
  // taken no call at all, the others when at least one is recorded.
  EXPECT_EQ(sizes.callsAtRequest[0], 0u);
  for (size_t r = 1; r < 4; ++r) EXPECT_GE(sizes.callsAtRequest[r], 1u) << "request " << r;
  // Quad 3 has twice the half-width of the others at the same distance, so its request is twice
  // the first one.
  EXPECT_EQ(*std::max_element(sizes.requests.begin(), sizes.requests.end()), 2.0f * sizes.requests[0])
      << "the larger quad's own size";
  a.texture.GetBitmap()->SetDeviceTexture(&a.device);
  emit(alone.context, false);
  const auto& drawn = batched.rasterizer.m_Batches;
  const auto& single = alone.rasterizer.m_Batches;
  ASSERT_EQ(single.size(), 6u);
  ASSERT_EQ(drawn.size(), calls.size());
  for (size_t k = 0; k < calls.size(); ++k) {
    const CRecordingRasterizer::Batch& call = drawn[k];
    EXPECT_EQ(call.texture, quads[calls[k][0]].texture) << "call " << k;
    EXPECT_EQ(call.secondTexture, quads[calls[k][0]].second) << "call " << k;
    // The call is the quads drawn one by one, put end to end.
    std::vector<CTLVertex> vertices;
    std::vector<uint16_t> indices;
    for (int i : calls[k]) {
      // Each quad drawn alone numbers its vertices from 0, so its indices move up by the vertices
      // already gathered; the second quad of a call starts after the first one's.
      const auto base = static_cast<uint16_t>(vertices.size());
      vertices.insert(vertices.end(), single[i].vertices.begin(), single[i].vertices.end());
      for (uint16_t index : single[i].indices) indices.push_back(static_cast<uint16_t>(base + index));
    }
    ASSERT_EQ(call.vertices.size(), vertices.size()) << "call " << k;
    EXPECT_EQ(std::memcmp(call.vertices.data(), vertices.data(), vertices.size() * sizeof(CTLVertex)), 0)
        << "call " << k;
    EXPECT_EQ(call.indices, indices) << "call " << k;
  }
  // A second flush draws nothing more.
  batched.context.FlushQuadBatches();
  EXPECT_EQ(drawn.size(), calls.size());
}

TEST(BatchedQuads, AManyQuadPairIsSplitWhereItsIndicesWouldPassSixteenBits) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  TrackedTexture texture(0x100);
  const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  // Sixteen-bit indices reach 65536 vertices, which is 16384 quads of four corners; the other 3616
  // go into a second call.
  constexpr int kQuads = 20000;  // 80,000 corners
  for (int i = 0; i < kQuads; ++i) {
    const float y = float(i % 200) - 100.0f, z = float(i / 200) - 50.0f;
    scene.context.BatchTexturedQuad(C3DVector(300, y + 0.4f, z + 0.4f), C3DVector(300, y - 0.4f, z + 0.4f),
                                    C3DVector(300, y - 0.4f, z - 0.4f), C3DVector(300, y + 0.4f, z - 0.4f),
                                    0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false, &texture.texture,
                                    nullptr, uv, uv);
  }
  scene.context.FlushQuadBatches();
  const auto& calls = scene.rasterizer.m_Batches;
  ASSERT_EQ(calls.size(), 2u);
  uint32_t triangles = 0;
  for (const CRecordingRasterizer::Batch& call : calls) {
    EXPECT_LE(call.vertices.size(), 0x10000u);
    // The second call holds fewer vertices, so an index still counted from the start of the first
    // would be out of range here.
    for (uint16_t index : call.indices) ASSERT_LT(index, call.vertices.size());
    triangles += call.triangles;
  }
  EXPECT_EQ(triangles, 2u * kQuads);
}

TEST(ImmediateDrawing, TheColourFilterHalvesColoursUnderDoubleModulation) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  UseDoubleLightingModulation();
  // Red, green and blue are halved and rounded down, 0xFF to 0x7F, 0x44 to 0x22, 0x02 to 0x01;
  // alpha stays at 0x80.
  scene.context.DrawLine3D(C3DVector(5, 0, 0), C3DVector(6, 0, 0), 0x80FF4402u);
  // The modulation is a shared setting and not the scene's, so it must be set back for the second
  // line and for tests that run later.
  UseStandardLightingModulation();
  scene.context.DrawLine3D(C3DVector(5, 0, 0), C3DVector(6, 0, 0), 0x80FF4402u);
  ASSERT_EQ(scene.rasterizer.m_Lines.size(), 2u);
  EXPECT_EQ(scene.rasterizer.m_Lines[0].from.diffuse, 0x807F2201u);
  EXPECT_EQ(scene.rasterizer.m_Lines[1].from.diffuse, 0x80FF4402u);
}

TEST(Billboards, AreFoggedAtTheirCentreUnlikeQuads) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CEnvironmentContext environment;
  CFogState fog;
  fog.m_Enabled = 1;
  fog.SetVisibilityDistance(40.0f);
  fog.m_MaxAmount = 1.0f;
  environment.m_pFog = &fog;
  scene.context.SetEnvironment(&environment);
  const C3DVector a(0, 1, 0), b(0, 0, 1);
  const struct {
    float distance;
    // The specular alpha is the share of light left by the fog. At 20 of 40 units half is left,
    // 255 / 2 rounded down to 0x7F; at 40 and at 80 nothing is.
    uint32_t alpha;
  } cases[] = {{40.0f, 0x00u}, {80.0f, 0x00u}, {20.0f, 0x7Fu}};
  for (const auto& c : cases) {
    scene.rasterizer.Reset();
    scene.context.DrawBillboard(C3DVector(c.distance, 0, 0), a, b, nullptr, 0xFFFFFFFFu);
    ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
    for (const CTLVertex& v : scene.rasterizer.m_Batches[0].vertices) EXPECT_EQ(v.specular >> 24, c.alpha);
  }
  scene.rasterizer.Reset();
  const C3DVector centre(40, 0, 0);
  scene.context.DrawTexturedQuad(centre + a, centre - a, centre - a - b, centre + a - b, 0xFFFFFFFFu, false,
                                 nullptr, nullptr);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
  for (const CTLVertex& v : scene.rasterizer.m_Batches[0].vertices) EXPECT_EQ(v.specular, kNoFogSpecular);
  fog.m_Enabled = 0;
  scene.rasterizer.Reset();
  scene.context.DrawBillboard(centre, a, b, nullptr, 0xFFFFFFFFu);
  EXPECT_EQ(scene.rasterizer.m_Batches[0].vertices[0].specular, kNoFogSpecular) << "fog off";
  // A billboard whose centre is not beyond the near plane is dropped.
  scene.rasterizer.Reset();
  scene.context.DrawBillboard(C3DVector(0.1f, 0, 0), a, b, nullptr, 0xFFFFFFFFu);
  EXPECT_TRUE(scene.rasterizer.m_Batches.empty());
}

TEST(DeferredBatches, BlendedBillboardsWaitForFlushAndDrawBackToFront) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CRenderContext& context = scene.context;
  TrackedTexture blended(0x300);
  // Neither this order nor its reverse is back to front, so the expected 30, 20, 10 can come only
  // from sorting.
  for (float depth : {10.0f, 30.0f, 20.0f})
    context.DrawBillboard(C3DVector(depth, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), &blended.texture,
                          0xFFFFFFFFu);
  EXPECT_TRUE(scene.rasterizer.m_Batches.empty()) << "nothing before Flush";
  EXPECT_EQ(context.GetBatchCount(), 3u);
  context.Flush();
  // Neighbours in the order of one texture and translucency go in one call,
  // their triangles in that order.
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
  const CRecordingRasterizer::Batch& quads = scene.rasterizer.m_Batches[0];
  EXPECT_EQ(quads.triangles, 6u);
  EXPECT_EQ(quads.texture, &blended.texture);
  const float expected[3] = {30.0f, 20.0f, 10.0f};
  for (uint32_t i = 0; i < 3; ++i) {
    for (uint32_t t = 2 * i; t < 2 * i + 2; ++t)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(1.0f / quads.Corner(t, c).rhw, expected[i], 1e-3f) << t;
  }
  EXPECT_EQ(context.GetBatchCount(), 0u);
  // The count goes up by two for a quad, the number of its triangles: three billboards give 6.
  EXPECT_EQ(context.m_Stats[kStatDeferredQuads], 6u);

  // Flush without records leaves the staging state as it was.
  const uint32_t serial = context.GetSerial();
  const uint32_t views = context.GetViewVertexCount();
  context.Flush();
  EXPECT_EQ(context.GetSerial(), serial);
  EXPECT_EQ(context.GetViewVertexCount(), views);

  // A new scene throws away what was not flushed.
  context.DrawBillboard(C3DVector(10, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), &blended.texture,
                        0xFFFFFFFFu);
  context.EndScene();
  context.BeginScene(nullptr, nullptr, true);
  EXPECT_EQ(context.GetBatchCount(), 0u);
}

// A quad of another texture, or a translucent one among opaque ones, between
// two of a texture splits their run: the order of the picture stays.
TEST(DeferredBatches, ARunOfQuadsEndsAtAnotherTextureOrTranslucency) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CRenderContext& context = scene.context;
  TrackedTexture smoke(0x300), flame(0x300);
  struct Quad {
    float depth;
    CTexture* texture;
    uint32_t colour;
  };
  // The quads share one centre on the screen and come in back to front, so the sorting moves none
  // and the runs are plain to see: two smoke, one flame, one opaque smoke, two translucent smoke,
  // which makes 4, 2, 2 and 4 triangles.
  const Quad quads[] = {{60, &smoke.texture, 0xFFFFFFFFu}, {50, &smoke.texture, 0xFFFFFFFFu},
                        {40, &flame.texture, 0xFFFFFFFFu}, {30, &smoke.texture, 0xFFFFFFFFu},
                        {20, &smoke.texture, 0x80FFFFFFu}, {10, &smoke.texture, 0x80FFFFFFu}};
  for (const Quad& q : quads)
    context.DrawBillboard(C3DVector(q.depth, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), q.texture, q.colour);
  context.Flush();
  const auto& calls = scene.rasterizer.m_Batches;
  ASSERT_EQ(calls.size(), 4u);
  const CTexture* textures[4] = {&smoke.texture, &flame.texture, &smoke.texture, &smoke.texture};
  const uint32_t triangles[4] = {4, 2, 2, 4};
  const float nearest[4] = {50, 40, 30, 10};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(calls[i].texture, textures[i]) << i;
    EXPECT_EQ(calls[i].triangles, triangles[i]) << i;
    EXPECT_NEAR(1.0f / calls[i].Corner(calls[i].triangles - 1, 0).rhw, nearest[i], 1e-3f) << i;
  }
  EXPECT_EQ(context.m_Stats[kStatDeferredQuads], 12u);
}

// A texture of the particle class that blends as the flags say.
struct BlendedTexture : TrackedTexture {
  explicit BlendedTexture(uint32_t blendFlags) : TrackedTexture(0x300) {
    // The class flags were set by the base; the blend bits are added on top, and the derived flags
    // must be worked out again after the word has changed.
    texture.SetFlagWord(texture.GetFlags() | blendFlags);
    texture.UpdateDerivedFlags();
  }
};
// The second value contains the bit of the first plus 0x200000, which the cut test further down
// uses alone for a texture that multiplies.
constexpr uint32_t kAddedByAlpha = 0x100000u, kAdded = 0x300000u;

// Quads whose order cannot show go in one call per texture: a quad moves
// back to its texture's last call past quads that cover none of its pixels,
// and past quads that, like itself, are added in (the sum is the same in any
// order); never past a quad blended over it, nor past another kind of
// record.
TEST(DeferredBatches, QuadsOfATextureGoTogetherWhereTheirOrderCannotShow) {
  struct Quad {
    char texture;  // 'a', 'b' (the case's blending) or 'n' (blended over)
    // Offset to the left as it appears at depth 10. Quads reach half a unit to each side, so 0 and
    // 0 cover each other while -8, -4, 0 and 4 leave gaps.
    float depth, left;
  };
  struct Case {
    const char* name;
    uint32_t blend;
    // Listed back to front. In a, b, a, b the second a can join the first only by passing over b,
    // and the second b then follows the first b.
    std::vector<Quad> quads;
    bool overridden, triangleBetween;
    // A quad's call stays at the place of its first member. So the blended quad between the pairs
    // comes out last in "a2 b2 n1": the later a and b quads pass it, since it covers none of their
    // pixels.
    std::string calls;  // the texture of each call, with its quads' count
  } cases[] = {
      {"added in, over each other",
       kAddedByAlpha,
       {{'a', 40, 0}, {'b', 30, 0}, {'a', 20, 0}, {'b', 10, 0}},
       false,
       false,
       "a2 b2"},
      {"added in whatever their alpha",
       kAdded,
       {{'a', 40, 0}, {'b', 30, 0}, {'a', 20, 0}, {'b', 10, 0}},
       false,
       false,
       "a2 b2"},
      {"blended over each other",
       0,
       {{'a', 40, 0}, {'b', 30, 0}, {'a', 20, 0}, {'b', 10, 0}},
       false,
       false,
       "a1 b1 a1 b1"},
      {"blended, apart on the screen",
       0,
       {{'a', 40, -8}, {'b', 30, -4}, {'a', 20, 0}, {'b', 10, 4}},
       false,
       false,
       "a2 b2"},
      {"added in, one blended over between",
       kAddedByAlpha,
       {{'a', 40, 0}, {'b', 30, 0}, {'n', 25, 0}, {'a', 20, 0}, {'b', 10, 0}},
       false,
       false,
       "a1 b1 n1 a1 b1"},
      {"added in, one blended apart between",
       kAddedByAlpha,
       {{'a', 40, 0}, {'b', 30, 0}, {'n', 25, 8}, {'a', 20, 0}, {'b', 10, 0}},
       false,
       false,
       "a2 b2 n1"},
      {"added in under a blend override",
       kAddedByAlpha,
       {{'a', 40, 0}, {'b', 30, 0}, {'a', 20, 0}, {'b', 10, 0}},
       true,
       false,
       "a1 b1 a1 b1"},
      {"added in, a deferred triangle between",
       kAddedByAlpha,
       {{'a', 40, 0}, {'b', 30, 0}, {'a', 20, 0}, {'b', 10, 0}},
       false,
       true,
       "a1 b1 a1 b1"},
  };
  for (const Case& c : cases) {
    CRecordingScene scene(C3DVector(0, 0, 0));
    CRenderContext& context = scene.context;
    // With a blend override the texture's own flags no longer tell how a quad mixes, so even quads
    // marked as added in keep their order.
    scene.rasterizer.m_BlendOverridden = c.overridden;
    BlendedTexture a(c.blend), b(c.blend), n(0);
    for (const Quad& q : c.quads) {
      CTexture* texture = q.texture == 'a' ? &a.texture : q.texture == 'b' ? &b.texture : &n.texture;
      // Half a metre square, `left` metres to the left at 10 m (scaled by
      // depth, so that quads of one `left` cover the same pixels).
      const float scale = q.depth / 10.0f;
      // A quad with left = 4 at depth 20 has scale 2 and stands at y = 8 with a half side of 1: 8
      // / 20 equals 4 / 10, so it covers what it would at depth 10.
      context.DrawBillboard(C3DVector(q.depth, q.left * scale, 0), C3DVector(0, 0.5f * scale, 0),
                            C3DVector(0, 0, 0.5f * scale), texture, 0x80FFFFFFu);
    }
    if (c.triangleBetween) {
      // A deferred triangle between the two pairs, off to the side: still a
      // wall for the quads.
      const C3DVector points[3] = {{25, 20, 0}, {25, 21, 0}, {25, 20, 1}};
      const float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      uint32_t v[3];
      for (int i = 0; i < 3; ++i) {
        // A triangle goes in by steps: project the point and keep its index, give that vertex
        // colour and coordinates, join three indices, then turn what is staged into a deferred
        // record. Its depth of 25 puts it between the quads at 30 and 20.
        v[i] = context.ProjectWorldPoint(points[i], kNoFogSpecular);
        context.EmitScreenVertex(v[i], 0x80FFFFFFu, uv);
      }
      context.EmitTriangle(v[0], v[1], v[2]);
      context.DeferTriangles(&n.texture, nullptr);
    }
    context.Flush();
    std::string calls;
    for (const CRecordingRasterizer::Batch& call : scene.rasterizer.m_Batches) {
      // A quad brings two triangles, so an odd count marks the lone triangle, which has texture n
      // and would otherwise read as an n quad.
      if (call.triangles % 2 != 0) continue;  // the triangle
      if (!calls.empty()) calls += ' ';
      calls += call.texture == &a.texture ? 'a' : call.texture == &b.texture ? 'b' : 'n';
      calls += std::to_string(call.triangles / 2);
    }
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

// Many particles of flames (added in, two frames) and smoke (blended, two
// frames) scattered over a patch of the screen, some of them opaque: every
// quad is drawn once, in far fewer calls than quads, and any two that cover
// a common pixel and are not both added in are drawn back to front.
TEST(DeferredBatches, GatheredQuadsKeepThePictureOfQuadsDrawnOneByOne) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CRenderContext& context = scene.context;
  BlendedTexture flame0(kAddedByAlpha), flame1(kAddedByAlpha), smoke0(0), smoke1(0);
  CTexture* textures[4] = {&flame0.texture, &flame1.texture, &smoke0.texture, &smoke1.texture};
  constexpr uint32_t kQuads = 300;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat after short cycles.
    return (seed >> 16) % range;
  };
  std::vector<CTexture*> textureOf(kQuads);
  std::vector<float> depthOf(kQuads);
  for (uint32_t i = 0; i < kQuads; ++i) {
    // Depths run from 10 to 49.9 in steps of 0.1, so two of the 300 quads can share a depth; the
    // order check passes over such pairs.
    const float depth = 10.0f + 0.1f * float(next(400));
    const float y = 0.05f * float(next(200)) - 5.0f, z = 0.05f * float(next(100)) - 2.5f,
                size = 0.2f + 0.1f * float(next(10));
    textureOf[i] = textures[next(4)];
    depthOf[i] = depth;
    // The colour names the quad; a few are opaque.
    const uint32_t alpha = next(5) == 0 ? 0xFFu : 0x80u;
    // The low 24 bits carry the quad's number, at most 299, and come back in each vertex's diffuse
    // colour. This works while nothing alters the colour on the way; double modulation would halve
    // it.
    context.DrawParticleBatch(C3DVector(depth, y, z), size, textureOf[i], alpha << 24 | i);
  }
  context.Flush();
  struct Drawn {
    uint32_t quad, order;
    float x0, y0, x1, y1;
  };
  std::vector<Drawn> drawn;
  for (const CRecordingRasterizer::Batch& call : scene.rasterizer.m_Batches) {
    ASSERT_EQ(call.vertices.size() % 4, 0u);
    for (size_t q = 0; q < call.vertices.size(); q += 4) {
      // The box starts inside out, so the first vertex sets both sides. The order is the count of
      // quads already read, running on across calls.
      Drawn d{call.vertices[q].diffuse & 0xFFFFFFu, uint32_t(drawn.size()), 1e9f, 1e9f, -1e9f, -1e9f};
      for (size_t k = q; k < q + 4; ++k) {
        EXPECT_EQ(call.vertices[k].diffuse & 0xFFFFFFu, d.quad);
        d.x0 = std::min(d.x0, call.vertices[k].x), d.y0 = std::min(d.y0, call.vertices[k].y);
        d.x1 = std::max(d.x1, call.vertices[k].x), d.y1 = std::max(d.y1, call.vertices[k].y);
      }
      ASSERT_LT(d.quad, kQuads);
      EXPECT_EQ(call.texture, textureOf[d.quad]);
      drawn.push_back(d);
    }
  }
  ASSERT_EQ(drawn.size(), size_t(kQuads)) << "every quad once";
  std::vector<bool> seen(kQuads, false);
  for (const Drawn& d : drawn) seen[d.quad] = true;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kQuads);
  EXPECT_LT(scene.rasterizer.m_Batches.size(), size_t(kQuads) / 2) << "the quads are gathered";
  auto adds = [&](uint32_t quad) { return textureOf[quad] == textures[0] || textureOf[quad] == textures[1]; };
  size_t overlapping = 0;
  for (const Drawn& p : drawn) {
    for (const Drawn& q : drawn) {
      const bool overlap = p.x0 < q.x1 && q.x0 < p.x1 && p.y0 < q.y1 && q.y0 < p.y1;
      // The pairs are looked at both ways round, and this keeps the one where p is the farther.
      // Quads of equal depth drop out, as neither has to come first.
      if (!overlap || depthOf[p.quad] <= depthOf[q.quad] || p.quad == q.quad) continue;
      ++overlapping;
      if (adds(p.quad) && adds(q.quad)) continue;
      EXPECT_LT(p.order, q.order) << "quad " << p.quad << " lies behind quad " << q.quad;
    }
  }
  EXPECT_GT(overlapping, size_t(kQuads)) << "the scene has quads over each other";
}

// An 8 x 8 texture of which only texels 2 to 5 across and 3 to 4 down have
// any alpha, with a device entry as TrackedTexture's.
struct PartlyShownTexture {
  PartlyShownTexture(uint32_t textureClass, uint32_t blendFlags) {
    std::vector<uint32_t> texels(64, 0x00FFFFFFu);
    // Two rows of four texels get alpha 0x80; the others keep alpha 0 but the same white, so the
    // alpha alone marks what can show.
    for (uint32_t y = 3; y <= 4; ++y)
      for (uint32_t x = 2; x <= 5; ++x) texels[y * 8 + x] = 0x80FFFFFFu;
    texture.Create(texels.data(), 4, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "shown", true);
    texture.SetFlags(textureClass, 0, 0, false);
    texture.SetFlagWord(texture.GetFlags() | blendFlags);
    texture.UpdateDerivedFlags();
    texture.GetBitmap()->SetDeviceTexture(&device);
  }
  ~PartlyShownTexture() { texture.GetBitmap()->SetDeviceTexture(nullptr); }
  SizeRecorder device;
  CTexture texture;
};

// A particle quad is cut to the part of its texture that can show when the
// cut changes no pixel: its texture blends by alpha, is drawn at least at its
// full size, and the quad is of one colour. The cut corners lie where their
// texture coordinates were on the whole quad, which faces the camera here.
TEST(Billboards, ParticleQuadsAreCutToWhatTheirTextureCanShow) {
  enum Kind { kSquare, kTurned, kBillboard, kBeam, kStrip };
  struct Case {
    const char* name;
    Kind kind;
    // Half a side. At depth 10 with a focal length of about 231, size 2 covers 4 * 23.1 = 92
    // pixels, well over the texture's 8 texels; 0.02 covers less than one pixel, and then the quad
    // is left whole.
    float size;
    uint32_t textureClass, blendFlags;
    bool cut;
  } cases[] = {
      {"a large square", kSquare, 2.0f, 0x300, 0, true},
      {"a large turned square", kTurned, 2.0f, 0x300, 0, true},
      {"a billboard of world axes", kBillboard, 2.0f, 0x300, 0, true},
      {"a beam", kBeam, 2.0f, 0x300, 0, true},
      {"added in by its alpha", kSquare, 2.0f, 0x300, 0x100000u, true},
      {"added in whatever its alpha", kSquare, 2.0f, 0x300, 0x300000u, false},
      {"multiplied in", kTurned, 2.0f, 0x300, 0x200000u, false},
      {"drawn without blending", kBillboard, 2.0f, 0x100, 0, false},
      {"smaller than its texels", kSquare, 0.02f, 0x300, 0, false},
      {"a billboard smaller than its texels", kBillboard, 0.02f, 0x300, 0, false},
      {"a strip coloured from end to end", kStrip, 2.0f, 0x300, 0, false},
  };
  // Left, top, right, bottom. The visible texels span 2 to 6 across and 3 to 5 down, and half a
  // texel is kept on each side because filtering spreads colour that far: 1.5, 2.5, 6.5 and 5.5
  // eighths.
  const float shown[4] = {1.5f / 8, 2.5f / 8, 6.5f / 8, 5.5f / 8};
  for (const Case& c : cases) {
    CRecordingScene scene(C3DVector(0, 0, 0));
    CRenderContext& context = scene.context;
    PartlyShownTexture texture(c.textureClass, c.blendFlags);
    TrackedTexture whole(c.textureClass);
    const C3DVector centre(10, 1, -0.5f);
    // Thirty degrees in radians. The turned square takes its axes in the two directions of the
    // screen, the billboard and the beam take theirs in the world.
    const float angle = 0.5236f, cosine = std::cos(angle), sine = std::sin(angle);
    const float a[2] = {-c.size * cosine, -c.size * sine}, b[2] = {c.size * sine, -c.size * cosine};
    const C3DVector worldA(0, c.size * cosine, c.size * sine), worldB(0, -c.size * sine, c.size * cosine);
    static constexpr float kWholeRect[4] = {0, 0, 1, 1};
    auto draw = [&](CTexture* t) {
      scene.rasterizer.Reset();
      switch (c.kind) {
        case kSquare:
          context.DrawParticleBatch(centre, c.size, t, 0xFFFFFFFFu);
          break;
        case kTurned:
          context.DrawParticleQuadsSorted(centre, a, b, t, 0xFFFFFFFFu);
          break;
        case kBillboard:
          context.DrawParticleQuads(centre, worldA, worldB, t, 0xFFFFFFFFu);
          break;
        case kBeam:
          context.DrawBeam3D(centre, worldA, worldB, t, 0xFFFFFFFFu, 0, 0, 1, 1);
          break;
        case kStrip:
          // The two ends differ in alpha, so the quad is not of one colour. Cutting it would need
          // new corner colours, hence it stays whole.
          context.DrawParticleStrip(centre - worldA, centre + worldA, c.size, t, 0x80FFFFFFu, 0xFFFFFFFFu,
                                    kWholeRect);
          break;
      }
      context.Flush();
      EXPECT_EQ(scene.rasterizer.m_Batches.size(), 1u) << c.name;
      return scene.rasterizer.m_Batches.empty() ? std::vector<CTLVertex>()
                                                : scene.rasterizer.m_Batches[0].vertices;
    };
    // The beam and the strip are given the full range from 0 to 1, while the other kinds come with
    // coordinates drawn in by 0.02 at each edge.
    const float low = c.kind == kBeam || c.kind == kStrip ? 0.0f : 0.02f;
    const float high = 1.0f - low;
    // The whole quad's corners by their texture coordinates.
    const std::vector<CTLVertex> reference = draw(&whole.texture);
    const std::vector<CTLVertex> drawn = draw(&texture.texture);
    ASSERT_EQ(reference.size(), 4u) << c.name;
    ASSERT_EQ(drawn.size(), 4u) << c.name;
    const CTLVertex* corner[2][2] = {};
    // Sorted by texture coordinate, not by vertex order, so the turned square and the billboard
    // can use the same checks.
    for (const CTLVertex& v : reference) corner[v.u0 > 0.5f][v.v0 > 0.5f] = &v;
    ASSERT_TRUE(corner[0][0] && corner[1][0] && corner[0][1]) << c.name;
    if (c.kind == kBillboard || c.kind == kBeam) {
      // The first texture corner lies along the first axis, against the
      // second.
      const C3DVector first = UnprojectToWorld(context, *corner[0][0]) - (centre + worldA - worldB);
      EXPECT_LT(first.Length(), 1e-3f) << c.name;
    }
    for (const CTLVertex& v : drawn) {
      const bool right = v.u0 > 0.5f, down = v.v0 > 0.5f;
      const float u = c.cut ? shown[right ? 2 : 0] : (right ? high : low);
      const float w = c.cut ? shown[down ? 3 : 1] : (down ? high : low);
      EXPECT_FLOAT_EQ(v.u0, u) << c.name;
      EXPECT_FLOAT_EQ(v.v0, w) << c.name;
      const CTLVertex& same = *corner[right][down];
      EXPECT_EQ(v.diffuse, same.diffuse) << c.name;
      if (!c.cut) {
        EXPECT_EQ(v.x, same.x) << c.name;
        EXPECT_EQ(v.y, same.y) << c.name;
        EXPECT_EQ(v.rhw, same.rhw) << c.name;
        continue;
      }
      // Turns a texture coordinate into a fraction of the way across the whole quad. For a square,
      // u = 1.5 / 8 = 0.1875 gives (0.1875 - 0.02) / 0.96, about 0.174.
      const float su = (u - low) / (high - low), sv = (w - low) / (high - low);
      const CTLVertex &o = *corner[0][0], &pu = *corner[1][0], &pv = *corner[0][1];
      // Stepping along two edges of the reference is exact because the quad faces the camera: its
      // corners share one rhw, so screen position is linear in the texture coordinates.
      EXPECT_NEAR(v.x, o.x + (pu.x - o.x) * su + (pv.x - o.x) * sv, 1e-2f) << c.name;
      EXPECT_NEAR(v.y, o.y + (pu.y - o.y) * su + (pv.y - o.y) * sv, 1e-2f) << c.name;
      EXPECT_NEAR(v.rhw, o.rhw, 1e-6f) << c.name;
    }
    // The texture is asked for the size of the whole quad either way.
    ASSERT_EQ(texture.device.requests.size(), whole.device.requests.size()) << c.name;
    // Cutting makes the quad smaller but must not ask for a smaller texture, since the texels
    // still shown keep their size on the screen.
    EXPECT_EQ(texture.device.requests.back(), whole.device.requests.back()) << c.name;
  }
}

TEST(DeferredBatches, DeferredTrianglesSortWithQuadsByDepth) {
  CRecordingScene scene(C3DVector(0, 0, 0));
  CRenderContext& context = scene.context;
  TrackedTexture blended(0x300);
  context.DrawBillboard(C3DVector(20, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), &blended.texture,
                        0xFFFFFFFFu);
  // A triangle staged through the pipeline at depth 40, then deferred.
  uint32_t v[3];
  const C3DVector points[3] = {{40, 0, 1}, {40, 1, -1}, {40, -1, -1}};
  const float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    v[i] = context.ProjectWorldPoint(points[i], kNoFogSpecular);
    context.EmitScreenVertex(v[i], 0xFF0000FFu, uv);
  }
  context.EmitTriangle(v[0], v[1], v[2]);
  // Moves the staged triangle into the sorted list and empties the staging, which the count of 0
  // below confirms. The triangle was recorded after the quad but lies at 40 against 20, so it
  // comes out first.
  context.DeferTriangles(nullptr, nullptr);
  EXPECT_EQ(context.GetTriangleCount(), 0u);
  context.Flush();
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 2u);
  EXPECT_EQ(scene.rasterizer.m_Batches[0].triangles, 1u) << "the farther triangle first";
  EXPECT_EQ(scene.rasterizer.m_Batches[0].vertices[0].diffuse, 0xFF0000FFu);
  EXPECT_EQ(scene.rasterizer.m_Batches[1].texture, &blended.texture);
}

}  // namespace

namespace {

// A source of three sections with two faces each; face f of section s has
// its centre at depth (along x) 10 s + f.
class SectionSource : public CRenderableSource {
 public:
  uint32_t GetSectionCount() const override { return 3; }
  uint32_t GetSectionFaceCount(uint32_t) const override { return 2; }
  void GetSectionFaceCenter(uint32_t s, uint32_t f, C3DVector* out) const override {
    out->Set(10.0f * float(s) + float(f), 0.0f, 0.0f);
  }
};

class SectionInstance : public CRenderableInstance {
 public:
  bool IsSectionDrawn(uint32_t section, uint32_t frame) const override {
    frames.push_back(frame);
    return section != hiddenSection;
  }
  CTexture* GetSectionTexture(uint32_t section) const override { return textures[section]; }
  CTexture* textures[3] = {nullptr, nullptr, nullptr};
  // Past the last section, 2, so nothing is hidden until a test sets it.
  uint32_t hiddenSection = 99;
  mutable std::vector<uint32_t> frames;
};

struct InstanceStage {
  InstanceStage() : scene(C3DVector(-100, 0, 0)) {
    source.m_VertexBufferEntry = 0;
    instance.m_pSource = &source;
    blended.SetFlags(0x300, 0, 0, false);
    plain.SetFlags(0x100, 0, 0, false);
  }
  // Section s of each recorded DrawSource, or -1 for a face list.
  std::vector<int32_t> Sections() const {
    std::vector<int32_t> out;
    for (const auto& draw : scene.rasterizer.m_SourceDraws) out.push_back(draw.section);
    return out;
  }
  CRecordingScene scene;
  SectionSource source;
  SectionInstance instance;
  CTexture blended, plain;
};

// Sections whose boxes lie wholly beside the cull rectangle on the screen
// are not drawn; a box reaching behind the near plane, and a section whose
// source knows no box, always are.
TEST(RenderableInstances, SectionsBesideTheCullRectangleAreNotDrawn) {
  class BoundedSource : public SectionSource {
   public:
    bool GetSectionBounds(uint32_t s, CBox& out) const override {
      if (s >= 3 || !known[s]) return false;
      out = boxes[s];
      return true;
    }
    // At the screen's middle (400, 300), about 92 pixels left of it, and
    // from behind the camera (at x = -100) to beyond it.
    CBox boxes[3] = {CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)),
                     CBox(C3DVector(-1, 39, -1), C3DVector(1, 41, 1)),
                     CBox(C3DVector(-120, -1, -1), C3DVector(50, 1, 1))};
    bool known[3] = {true, true, true};
  };
  struct Case {
    const char* name;
    bool limited;
    CBox rect;
    bool firstKnown;
    // The second box stands at y = 40, 100 units from the eye, so 40 * 231 / 100 = 92 pixels left
    // of 400, at about 308. Moving the instance by -40 brings it to 400 and the first box to about
    // 492, which swaps the two in the result.
    float moved;  // the instance's place along y
    std::vector<int32_t> drawn;
  } cases[] = {
      {"around the middle", true, CBox(C3DVector(380, 280, 0), C3DVector(420, 320, 1)), true, 0, {0, 2}},
      {"on the left", true, CBox(C3DVector(290, 280, 0), C3DVector(330, 320, 1)), true, 0, {1, 2}},
      {"in a corner", true, CBox(C3DVector(0, 0, 0), C3DVector(20, 20, 1)), true, 0, {2}},
      {"in a corner, a box unknown", true, CBox(C3DVector(0, 0, 0), C3DVector(20, 20, 1)), false, 0, {0, 2}},
      {"the instance moved right",
       true,
       CBox(C3DVector(380, 280, 0), C3DVector(420, 320, 1)),
       true,
       -40,
       {1, 2}},
      {"no rectangle", false, CBox(), true, 0, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    InstanceStage stage;
    BoundedSource source;
    source.m_VertexBufferEntry = 0;
    source.known[0] = c.firstKnown;
    stage.instance.m_pSource = &source;
    stage.instance.m_WorldTransform.position = C3DVector(0, c.moved, 0);
    CRenderContext& context = stage.scene.context;
    context.SetCullRect(c.limited ? &c.rect : nullptr);
    context.DrawRenderableInstance(&stage.instance, kDrawOpaqueNow);
    EXPECT_EQ(stage.Sections(), c.drawn) << c.name;
    // Lifted, every section is drawn again.
    stage.scene.rasterizer.Reset();
    context.SetCullRect(nullptr);
    context.DrawRenderableInstance(&stage.instance, kDrawOpaqueNow);
    EXPECT_EQ(stage.Sections(), (std::vector<int32_t>{0, 1, 2})) << c.name;
  }
}

TEST(RenderableInstances, OpaqueSectionsDrawAtOnceBlendedOnesSortOrDefer) {
  InstanceStage stage;
  CRenderContext& context = stage.scene.context;
  stage.instance.textures[0] = &stage.plain;
  stage.instance.textures[1] = &stage.blended;
  stage.instance.textures[2] = &stage.blended;

  // Mode 1 + 2: the blended sections' faces go as one list, farthest first.
  EXPECT_TRUE(context.DrawRenderableInstance(&stage.instance, kDrawOpaqueNow | kDrawBlendedSorted));
  ASSERT_EQ(stage.Sections(), (std::vector<int32_t>{0, -1}));
  const std::vector<uint32_t>& faces = stage.scene.rasterizer.m_SourceDraws[1].triangles;
  // Three numbers a face, with section and face as the first two: four faces make 12.
  ASSERT_EQ(faces.size(), 12u);
  // The eye is at x = -100 and the centres at 21, 20, 11 and 10, so the farthest is face 1 of
  // section 2.
  const uint32_t order[4][2] = {{2, 1}, {2, 0}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(faces[3 * i], order[i][0]);
    EXPECT_EQ(faces[3 * i + 1], order[i][1]);
  }
  EXPECT_EQ(stage.instance.frames.front(), context.GetFrameNumber());

  // Mode 1 + 8: each blended face is deferred and drawn alone by Flush.
  stage.scene.rasterizer.Reset();
  stage.instance.hiddenSection = 2;
  EXPECT_TRUE(context.DrawRenderableInstance(&stage.instance, kDrawOpaqueNow | kDeferBlendedFaces));
  EXPECT_EQ(stage.Sections(), (std::vector<int32_t>{0}));
  EXPECT_EQ(context.GetBatchCount(), 2u) << "section 2 is not drawn this frame";
  context.Flush();
  // The deferred faces are one record each, so section 1's two faces appear as two separate lists,
  // the farther face 1 first.
  ASSERT_EQ(stage.Sections(), (std::vector<int32_t>{0, -1, -1}));
  EXPECT_EQ(stage.scene.rasterizer.m_SourceDraws[1].triangles, (std::vector<uint32_t>{1, 1, 0}));
  EXPECT_EQ(stage.scene.rasterizer.m_SourceDraws[2].triangles, (std::vector<uint32_t>{1, 0, 0}));

  // With sorting switched off every section is drawn at once.
  stage.scene.rasterizer.Reset();
  // Without sorting, section 1 is drawn at once as a section although its texture blends; section
  // 2 is missing because it is still hidden.
  context.m_bSortTransparent = 0;
  context.DrawRenderableInstance(&stage.instance, kDrawOpaqueNow | kDrawBlendedSorted);
  EXPECT_EQ(stage.Sections(), (std::vector<int32_t>{0, 1}));
}

TEST(RenderableInstances, TransparentInstancesWaitForFlushAndHiddenOnesDrawNothing) {
  InstanceStage stage;
  CRenderContext& context = stage.scene.context;
  stage.instance.textures[0] = stage.instance.textures[1] = stage.instance.textures[2] = &stage.plain;
  const struct {
    const char* name;
    int32_t buffer;
    uint8_t hidden;
    float opacity;
    uint32_t flags;
    // False covers two outcomes in this table: nothing is drawn, or the instance waits for Flush.
    // A caller that needs to tell them apart has to look at the batch count.
    bool result;
    size_t drawnNow;
    size_t deferred;
  } cases[] = {
      {"opaque", 0, 0, 1.0f, 0, true, 3, 0},
      {"not buffered", kSourceNotBuffered, 0, 1.0f, 0, false, 0, 0},
      {"hidden", 0, 1, 1.0f, 0, false, 0, 0},
      {"invisible", 0, 0, 0.0f, 0, false, 0, 0},
      {"faded", 0, 0, 0.5f, 0, false, 0, 1},
      {"faded but kept opaque", 0, 0, 0.5f, kSourceOpacityKeepsOpaque, true, 0, 0},
      {"always transparent", 0, 0, 1.0f, kSourceAlwaysTransparent, false, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stage.scene.rasterizer.Reset();
    context.ResetBatches();
    stage.source.m_VertexBufferEntry = c.buffer;
    stage.source.m_SourceFlags = c.flags;
    stage.instance.m_bHidden = c.hidden;
    stage.instance.m_Colour[3] = c.opacity;
    // The state moves on for any case with a buffer entry of 0, the hidden and invisible ones
    // included, so it does not depend on whether something was drawn.
    const uint32_t random = stage.instance.m_RandomState;
    EXPECT_EQ(context.DrawRenderableInstance(&stage.instance, kDrawOpaqueNow | kDeferTransparentInstance),
              c.result);
    EXPECT_EQ(stage.instance.m_RandomState != random, c.buffer >= 0)
        << "one random step per draw of a ready source";
    EXPECT_EQ(stage.scene.rasterizer.m_SourceDraws.size(), c.drawnNow);
    EXPECT_EQ(context.GetBatchCount(), c.deferred);
  }
  // A deferred instance is drawn by Flush with its blended faces sorted.
  stage.instance.textures[1] = &stage.blended;
  stage.scene.rasterizer.Reset();
  // The last case left an always transparent instance waiting. Section 1 got its blended texture
  // after that, so the result shows that textures are read when Flush draws: sections 0 and 2 go
  // first, then section 1's faces as a list.
  context.Flush();
  EXPECT_EQ(stage.Sections(), (std::vector<int32_t>{0, 2, -1}));
}

TEST(RenderContext, ParticlesAreMadeOnlyWhereTheCameraWouldSeeThem) {
  const float viewport[6] = {0, 0, 0, 800, 600, 1};
  CCamera camera;
  camera.m_Orientation.LookAt({1, 0, 0}, true);
  ASSERT_TRUE(camera.BuildFrustum(false));
  CRecordingScene scene;
  scene.context.SetCamera(camera, viewport);
  // Perspective: the depth limit is size x 400 / tan(60 degrees) x 0.66,
  // about 152 per unit of size.
  struct Case {
    const char* name;
    C3DVector point;
    // The limit is about 152 for size 1 and 305 for size 2, so a point at 200 fails the first and
    // passes the second. The extra range widens the view by 5 units: a point 3 behind the eye
    // passes, one 10 behind does not.
    float size, extraRange;
    bool visible;
  } cases[] = {
      {"ahead", {10, 0, 0}, 1, 5, true},
      {"too far for its size", {200, 0, 0}, 1, 5, false},
      {"larger, seen", {200, 0, 0}, 2, 5, true},
      {"behind, beyond the margin", {-10, 0, 0}, 1, 5, false},
      {"behind, inside the margin", {-3, 0, 0}, 1, 5, true},
      {"beside the view", {10, 40, 0}, 1, 5, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scene.context.IsVisibleForEmit(camera, c.point, c.size, c.extraRange), c.visible) << c.name;
  }
  // Without a frustum only the size counts.
  CCamera bare = camera;
  EXPECT_TRUE(scene.context.IsVisibleForEmit(bare, {-10, 0, 0}, 1, 5));
  EXPECT_FALSE(scene.context.IsVisibleForEmit(bare, {200, 0, 0}, 1, 5));

  // Orthographic, 100 units across 800 pixels: 8 pixels a unit.
  CCamera ortho = camera;
  ortho.SetOrthographic(true);
  ortho.SetOrthoSize(100.0f);
  CRecordingScene flat;
  flat.context.SetCamera(ortho, viewport);
  // A size of 0.1 makes 0.8 pixels and 0.25 makes 2, so the limit lies between them.
  EXPECT_FALSE(flat.context.IsVisibleForEmit(ortho, {10, 0, 0}, 0.1f, 0));
  EXPECT_TRUE(flat.context.IsVisibleForEmit(ortho, {10, 0, 0}, 0.25f, 0));

  // A context never given a view has no scale to judge by.
  CRenderContext fresh;
  // No camera was set on this context, so even a tiny particle 5000 units off passes; refusing it
  // would need a scale.
  EXPECT_TRUE(fresh.IsVisibleForEmit(bare, {5000, 0, 0}, 0.01f, 0));
}

TEST(RenderContextLighting, AWholeRenderableIsLitByTheLightsThatReachTheView) {
  CRecordingScene scene;  // at (-100, 0, 0), looking along +x
  CLightList lights;
  auto lamp = [&lights](float x, uint32_t flags) {
    auto light = std::make_unique<CPointLight>();
    const float white[3] = {1.0f, 1.0f, 1.0f};
    // A range of 5 round the lamp: the one at 50 is 150 units ahead of the eye, the one at -5000
    // far behind it.
    light->SetUp(white, C3DVector(x, 0.0f, 0.0f), flags | kLightFlagExplicitRange, 5.0f, 5.0f, 0);
    return vntest::AddTo(lights, std::move(light));
  };
  CLight* ambient = vntest::AddTo(lights, vntest::MakeAmbientLight(0.2f, 0.2f, 0.2f));
  CLight* ahead = lamp(50.0f, kLightFlagLights);
  CLight* behind = lamp(-5000.0f, kLightFlagLights);
  CLight* shadowOnly = lamp(60.0f, kLightFlagShadows);
  ahead->m_Weight = 0.25f;
  CEnvironmentContext environment;
  environment.m_pLights = &lights;
  scene.context.SetEnvironment(&environment);

  int terrain = 0;
  scene.context.UpdateInstanceLighting(&terrain, 3);
  std::vector<CLight*> active;
  for (const CLightRecord* record : lights.GetActive()) active.push_back(record->m_pLight);
  // The lamp behind is out of view and the shadow lamp lacks kLightFlagLights, so two of four
  // lights remain; the ambient light comes first.
  const std::vector<CLight*> expected{ambient, ahead};
  EXPECT_EQ(active, expected);
  EXPECT_EQ(ahead->m_Weight, 1.0f) << "at full weight";
  (void)behind;
  (void)shadowOnly;

  // Without a renderable nothing is gathered.
  lights.GatherLightsAt(CBox(C3DVector(-5000, 0, 0), C3DVector(-5000, 0, 0)), kLightFlagLights);
  // The gathering just done at x = -5000 left the ambient light and the lamp there as active. A
  // null renderable must not disturb that, so the list still holds both.
  scene.context.UpdateInstanceLighting(nullptr, 3);
  EXPECT_EQ(lights.GetActive().size(), 2u);
  EXPECT_EQ(lights.GetActive()[1]->m_pLight, behind);
  // The environment and the lights are destroyed before the scene, which was declared earlier, so
  // the context must let go of them first.
  scene.context.SetEnvironment(nullptr);
}

}  // namespace
