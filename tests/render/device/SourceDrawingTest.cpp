// Renderable sources and instances on the null device: the bases' defaults
// and sort key, drawing parts, ranges and chosen triangles from the shared
// buffers, binding instances, and the per-instance and per-part steps of
// the fixed source shaders.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "FakeEnvironment.h"
#include "FakeInstance.h"
#include "NullRenderer.h"
#include "TestSupport.h"
#include "platform/gfx/null/NullResources.h"
#include "render/device/BufferManager.h"
#include "render/device/Light.h"
#include "render/device/ShaderManager.h"
#include "render/device/SourceVertexShader.h"
#include "tests/support/PlainLight.h"

using namespace plat::gfx;
using plat::gfx::null::NullCall;

namespace {

float Bits(uint32_t bits) {
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

TEST(RenderableBasesTest, DefaultsAndTheSortKey) {
  CRenderableSource source;
  EXPECT_EQ(source.m_pData, nullptr);
  EXPECT_EQ(source.m_VertexBufferEntry, kSourceNotBuffered);
  EXPECT_EQ(source.m_IndexBufferEntry, kSourceNotBuffered);
  EXPECT_EQ(source.m_SourceFlags, 0u);
  EXPECT_EQ(source.m_Radius, 0.0f);
  EXPECT_EQ(source.m_FadeMode, 0u);
  EXPECT_EQ(source.m_Bounds.max.x, 0.0f);
  for (uint32_t word : source.m_Words) EXPECT_EQ(word, 0u);
  EXPECT_EQ(source.GetSectionId(7), 7u);

  CFakeInstance a(&source), b(&source);
  EXPECT_EQ(a.m_pSource->GetSortKey(), b.m_pSource->GetSortKey());
  CRenderableSource other;
  EXPECT_NE(other.GetSortKey(), source.GetSortKey());
  // A source that gains buffers changes its key.
  const uint32_t before = source.GetSortKey();
  source.m_VertexBufferEntry = 3;
  EXPECT_NE(source.GetSortKey(), before);
  source.m_VertexBufferEntry = kSourceNotBuffered;
  // The key comes from the source's own number: a copy gets a number and a
  // key of its own, an assignment keeps them.
  CRenderableSource copy(source);
  EXPECT_NE(copy.GetSourceId(), source.GetSourceId());
  EXPECT_NE(copy.GetSortKey(), source.GetSortKey());
  const uint32_t otherKey = other.GetSortKey();
  other = source;
  EXPECT_EQ(other.GetSortKey(), otherKey);

  CRenderableInstance instance;
  EXPECT_EQ(instance.m_ImposterIndex, -1);
  EXPECT_EQ(instance.m_ReflectionSlot, -1);
  EXPECT_EQ(instance.m_bCastsShadow, 1u);
  EXPECT_EQ(instance.m_bLocalLights, 1u);
  EXPECT_EQ(instance.m_ShadowDepthFactor, 1.5f);
  EXPECT_EQ(instance.GetOpacity(), 1.0f);
  EXPECT_TRUE(instance.IsSectionDrawn(3, 9));
  EXPECT_EQ(instance.GetSectionMaterial(0), nullptr);
  EXPECT_FALSE(instance.IsWorldMirrored());
}

class SourceDrawingTest : public vntest::NullRendererTest {
 protected:
  // Two sources in one buffer (the second starts at vertex 9), drawn through
  // a counting shader of the plain source kind; the renderer is in a scene.
  CD3DRasterizer& StartBuffered() {
    CD3DRasterizer& renderer = Start();
    renderer.PrepareSources({&m_Other, &m_Source});
    EXPECT_TRUE(renderer.BeginScene());
    EXPECT_EQ(m_Source.m_VertexBufferEntry, 0);
    EXPECT_EQ(m_Source.m_FirstVertex, 9u);
    m_Source.m_Shader = &m_Shader;
    Device()->ClearCalls();
    return renderer;
  }
  std::vector<std::vector<uint32_t>> Draws() const {
    std::vector<std::vector<uint32_t>> draws;
    for (const NullCall& call : Device()->Calls())
      if (call.name == "DrawIndexedPrimitive") draws.push_back(call.args.ToVector());
    return draws;
  }

  CFakeSource m_Other{{{9, 3}}};
  // Parts A (4 vertices, 2 triangles), B (5, 3), C (3, 0).
  CFakeSource m_Source{{{4, 2}, {5, 3}, {3, 0}}};
  CCountingShader m_Shader{2};
};

TEST_F(SourceDrawingTest, PartsAndRangesDrawFromTheSharedBuffer) {
  CD3DRasterizer& renderer = StartBuffered();
  CFakeInstance instance(&m_Source);
  CMaterial stone;
  instance.m_Materials = {nullptr, &stone};
  const uint64_t drawn = Device()->PrimitivesDrawn();
  renderer.DrawSource(&instance, 1);
  renderer.DrawSourceRange(&instance, 1, 1, 2);
  renderer.DrawSource(&instance, 0);
  // A part without triangles and an empty range draw nothing.
  renderer.DrawSource(&instance, 2);
  renderer.DrawSourceRange(&instance, 0, 0, 0);
  // type, minimum index, vertex count, start index, triangles: part B starts
  // at vertex 9 + 4 and triangle 3 + 2.
  const std::vector<std::vector<uint32_t>> expected = {{4, 13, 5, 15, 3}, {4, 13, 5, 18, 2}, {4, 9, 4, 9, 2}};
  EXPECT_EQ(Draws(), expected);
  EXPECT_EQ(Device()->PrimitivesDrawn() - drawn, 7u);
  // One instance binds once; parts reach the shader when they change.
  EXPECT_EQ(m_Shader.m_Instances.size(), 1u);
  EXPECT_EQ(m_Shader.m_Parts, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(m_Shader.m_Materials.front(), &stone);
  // A changed instance binds again and sets its part again.
  ++instance.m_ChangeStamp;
  renderer.DrawSource(&instance, 0);
  EXPECT_EQ(m_Shader.m_Instances.size(), 2u);
  EXPECT_EQ(m_Shader.m_Parts.back(), 0);
  // Outside a scene nothing is drawn.
  renderer.EndScene();
  Device()->ClearCalls();
  renderer.DrawSource(&instance, 1);
  EXPECT_TRUE(Draws().empty());
}

// A refill of parts no draw of the frame has read yet promises the device
// not to overwrite what it still draws from (it need not wait); once the
// frame has drawn the source, a refill waits again, until the next present.
TEST_F(SourceDrawingTest, RefillsWaitForTheDeviceOnlyAfterTheFrameDrewTheSource) {
  CD3DRasterizer& renderer = StartBuffered();
  VertexBuffer* vb = nullptr;
  IndexBuffer* ib = nullptr;
  renderer.GetBufferManager()->GetBuffers(&m_Source, &vb, &ib);
  ASSERT_NE(vb, nullptr);
  ASSERT_NE(ib, nullptr);
  auto flags = [&] {
    return std::vector<uint32_t>{static_cast<null::NullVertexBuffer*>(vb)->Memory().LastLockFlags(),
                                 static_cast<null::NullIndexBuffer*>(ib)->Memory().LastLockFlags()};
  };
  const std::vector<uint32_t> free = {kLockNoOverwrite, kLockNoOverwrite}, waits = {0, 0};
  CFakeInstance instance(&m_Source);
  renderer.UpdateSourceBuffer(&m_Source, 0, 1);
  EXPECT_EQ(flags(), free);
  // Drawing the other source leaves this one free.
  CFakeInstance other(&m_Other);
  m_Other.m_Shader = &m_Shader;
  renderer.DrawSource(&other, 0);
  renderer.UpdateSourceBuffer(&m_Source, 1, 1);
  EXPECT_EQ(flags(), free);
  renderer.DrawSourceRange(&instance, 1, 0, 1);
  renderer.UpdateSourceBuffer(&m_Source, 0, 0);
  EXPECT_EQ(flags(), waits);
  renderer.EndScene();
  ASSERT_TRUE(renderer.Present());
  renderer.UpdateSourceBuffer(&m_Source, 0, 1);
  EXPECT_EQ(flags(), free);
  ASSERT_TRUE(renderer.BeginScene());
  renderer.DrawSourceTriangles(&instance, {1, 0, 0});
  renderer.UpdateSourceBuffer(&m_Source, 1, 1);
  EXPECT_EQ(flags(), waits);
}

TEST_F(SourceDrawingTest, ChosenTrianglesDrawOneGroupPerRunOfAPart) {
  CD3DRasterizer& renderer = StartBuffered();
  CFakeInstance instance(&m_Source);
  // Parts A, A, B, A: three groups.
  const std::vector<uint32_t> triangles = {0, 0, 7, 0, 1, 7, 1, 2, 7, 0, 1, 7};
  const uint64_t drawn = Device()->PrimitivesDrawn();
  renderer.DrawSourceTriangles(&instance, triangles);
  // Part A's triangles use vertices 0-3 (9-12 in the buffer); the second
  // triangle of part B uses 6, 7, 8 (15-17).
  const std::vector<std::vector<uint32_t>> expected = {{4, 9, 4, 0, 2}, {4, 15, 3, 6, 1}, {4, 10, 3, 9, 1}};
  EXPECT_EQ(Draws(), expected);
  EXPECT_EQ(Device()->PrimitivesDrawn() - drawn, 4u);
  EXPECT_EQ(m_Shader.m_Parts, (std::vector<int32_t>{0, 1, 0}));

  // The next part draw binds the source's own indices again.
  Device()->ClearCalls();
  renderer.DrawSource(&instance, 0);
  EXPECT_EQ(Device()->CountCalls("SetIndices"), 1u);
  EXPECT_EQ(Draws().size(), 1u);
  // The index buffer was made for 12 indices: the next list starts it again
  // from 0, and one after that is appended.
  Device()->ClearCalls();
  renderer.DrawSourceTriangles(&instance, {1, 0, 0});
  renderer.DrawSourceTriangles(&instance, {1, 1, 0});
  const std::vector<std::vector<uint32_t>> appended = {{4, 13, 3, 0, 1}, {4, 14, 3, 3, 1}};
  EXPECT_EQ(Draws(), appended);
  // An empty list draws nothing.
  Device()->ClearCalls();
  renderer.DrawSourceTriangles(&instance, {});
  EXPECT_TRUE(Draws().empty());
}

// A screen quad drawn between two draws of one instance (a unit drawn in
// the scene, then again under the command layer's markers) binds its own
// shader and vertices; the instance's next draw binds its source's again.
TEST_F(SourceDrawingTest, AnInstanceDrawnAfterAScreenQuadBindsItsSourceAgain) {
  CD3DRasterizer& renderer = StartBuffered();
  CFakeInstance instance(&m_Source);
  renderer.DrawSource(&instance, 0);
  CTLVertex quad[4] = {};
  for (CTLVertex& v : quad) v.diffuse = 0xFFFFFFFFu;
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  renderer.DrawPrimitives(quad, 4, indices, 2, nullptr, nullptr, 0);
  Device()->ClearCalls();
  vntest::LogCapture log;
  renderer.DrawSource(&instance, 0);
  EXPECT_FALSE(log.Contains("with stride")) << log.Text();
  EXPECT_EQ(Device()->CountCalls("SetVertexShader"), 1u);
  EXPECT_EQ(Device()->CountCalls("SetStreamSource"), 2u)
      << "released by the shader change, then the source's";
  const std::vector<std::vector<uint32_t>> expected = {{4, 9, 4, 9, 2}};
  EXPECT_EQ(Draws(), expected);
}

TEST_F(SourceDrawingTest, UnbufferedSourcesAndMissingInstancesDrawNothing) {
  CD3DRasterizer& renderer = StartBuffered();
  CFakeSource waiting;
  CFakeInstance unbuffered(&waiting), empty;
  renderer.DrawSource(&unbuffered, 0);
  renderer.DrawSourceTriangles(&unbuffered, {0, 0, 0});
  renderer.DrawSource(&empty, 0);
  renderer.DrawSource(nullptr, 0);
  renderer.DrawSourceRange(nullptr, 0, 0, 1);
  EXPECT_TRUE(Draws().empty());
  EXPECT_TRUE(m_Shader.m_Instances.empty());
}

// The fixed source shaders' per-instance and per-part steps.
class SourceShaderStepsTest : public vntest::NullRendererTest {};

TEST_F(SourceShaderStepsTest, RangeFogFollowsTheEnvironment) {
  CD3DRasterizer& renderer = Start();
  CShaderInterface* shader = renderer.GetShaderManager()->GetShader(3);
  CFakeSource source;
  CFakeInstance instance(&source);
  instance.m_WorldTransform.GetPosition()->z = 50.0f;
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    const char* name;
    bool environment;
    bool on;
    bool constant;
    float offset;
    float endElevation;
    float start;
    float end;
  } cases[] = {
      {"no environment", false, false, true, 0.0f, 0.0f, 500000.0f, 1000000.0f},
      {"fog off", true, false, true, 0.0f, 0.0f, 500000.0f, 1000000.0f},
      {"constant fog", true, true, true, 0.0f, 0.0f, 0.0f, 400.0f},
      {"constant fog with an offset", true, true, true, 0.25f, 0.0f, -400.0f / 3.0f, 400.0f},
      // Height fog: (100 - 50) x 0.01 = half strength doubles the distance.
      {"height fog half way", true, true, false, 0.0f, 100.0f, 0.0f, 800.0f},
      {"above the fog", true, true, false, 0.0f, 40.0f, 0.0f, kMax},
      // Below the start elevation the fog is at full strength.
      {"deep in the fog", true, true, false, 0.0f, 300.0f, 0.0f, 400.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFogState fog;
    fog.m_Enabled = c.on;
    fog.m_ConstantFog = c.constant;
    fog.m_VisibilityDistance = 400.0f;
    // The camera's offset, not the settings' coefficient, starts the fog.
    fog.m_OffsetCoefficient = 0.9f;
    fog.m_FogOffset = c.offset;
    fog.m_EndElevation = c.endElevation;
    fog.m_ElevationScale = 0.01f;
    CFakeEnvironment environment;
    environment.m_Fog = &fog;
    renderer.SetEnvironment(c.environment ? &environment : nullptr);
    shader->SetInstance(&instance);
    EXPECT_EQ(RS(RenderState::FogVertexMode), static_cast<uint32_t>(FogMode::Linear));
    EXPECT_EQ(RS(RenderState::RangeFogEnable), 1u);
    EXPECT_FLOAT_EQ(Bits(RS(RenderState::FogStart)), c.start);
    EXPECT_FLOAT_EQ(Bits(RS(RenderState::FogEnd)), c.end);
  }
  renderer.SetEnvironment(nullptr);
}

TEST_F(SourceShaderStepsTest, SelfLitMaterialsSwitchTheLightsOffAndBack) {
  CD3DRasterizer& renderer = Start();
  CShaderInterface* shader = renderer.GetShaderManager()->GetShader(3);
  CFakeSource source;
  CFakeInstance instance(&source);
  int lightState = 0;
  instance.m_pLightState = &lightState;
  vntest::PlainLight sun, lamp;
  sun.m_Type = kLightDirectional;
  lamp.m_Type = kLightPoint;
  sun.m_World.SetIdentity();
  lamp.m_World.SetIdentity();
  instance.m_Lights = {&sun, &lamp};
  instance.m_Colour[3] = 0.5f;
  shader->SetInstance(&instance);
  EXPECT_EQ(renderer.GetMaterial().diffuse.a, 0.5f);
  EXPECT_TRUE(State().IsLightEnabled(0));
  EXPECT_TRUE(State().IsLightEnabled(1));
  const uint32_t ambient = RS(RenderState::Ambient);

  CMaterial plain, glowing;
  glowing.m_Flags = kMaterialSelfLit;
  shader->SetPart(&instance, 0, &glowing);
  EXPECT_FALSE(State().IsLightEnabled(0));
  EXPECT_FALSE(State().IsLightEnabled(1));
  EXPECT_EQ(RS(RenderState::Ambient), 0xFFFFFFFFu);
  shader->SetPart(&instance, 1, &plain);
  EXPECT_TRUE(State().IsLightEnabled(0));
  EXPECT_TRUE(State().IsLightEnabled(1));
  EXPECT_EQ(RS(RenderState::Ambient), ambient);

  // A lightmapped source takes no lights: self-lit parts change nothing.
  source.m_SourceFlags = kSourceLightmap;
  shader->SetInstance(&instance);
  EXPECT_FALSE(State().IsLightEnabled(0));
  Device()->ClearCalls();
  shader->SetPart(&instance, 0, &glowing);
  EXPECT_EQ(Device()->CountCalls("LightEnable"), 0u);
}

}  // namespace
