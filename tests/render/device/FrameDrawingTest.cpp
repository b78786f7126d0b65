// A frame on the null device: the 3D line batch, screen-space triangles and
// lines, the dynamic index buffers and screenshots.

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FakeEnvironment.h"
#include "NullRenderer.h"
#include "TestSupport.h"
#include "core/math/3DVector.h"
#include "core/math/Camera.h"
#include "platform/gfx/null/NullResources.h"
#include "render/device/DynamicIndexBuffer.h"
#include "render/device/LineBatch.h"
#include "render/device/ShaderInterface.h"
#include "render/device/Texture.h"

using namespace plat::gfx;

namespace {

// Reads the first count bytes of a file. A missing or shorter file yields an empty string, so a
// comparison with the expected bytes fails cleanly instead of matching padding.
std::string FileStart(const char* name, size_t count) {
  std::ifstream file(name, std::ios::binary);
  std::string bytes(count, '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(count));
  return file.gcount() == static_cast<std::streamsize>(count) ? bytes : std::string();
}

class FrameDrawingTest : public vntest::NullRendererTest {
 protected:
  // Counts the device's recorded calls of one name. The record builds up over a test, so expected
  // numbers are running totals unless ClearCalls is used first.
  size_t Draws(const char* name) const { return Device()->CountCalls(name); }
};

TEST_F(FrameDrawingTest, TheLineBatchFlushesAtItsCapacityAndAtTheSceneEnd) {
  CD3DRasterizer& renderer = Start();
  CFakeEnvironment environment;
  ASSERT_TRUE(renderer.BeginScene());
  // Without an environment nothing is queued.
  renderer.DrawLine3D(C3DVector(0, 0, 0), C3DVector(1, 1, 1), 0xFFFFFFFFu, 0xFFFFFFFFu);
  // The environment is what supplies the fog for the line ends, and this line was drawn before one
  // was set.
  EXPECT_EQ(renderer.GetLineBatch()->GetLineCount(), 0u);
  renderer.SetEnvironment(&environment);
  // Cleared so that the counts below start from the first queued line.
  Device()->ClearCalls();
  for (int i = 0; i < 1024; ++i)
    renderer.DrawLine3D(C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFF0000u, 0xFF00FF00u);
  ASSERT_EQ(Draws("DrawPrimitive"), 1u) << "the 1024th line fills the batch";
  // The third argument of DrawPrimitive is the primitive count, here the number of lines in the
  // flushed batch.
  EXPECT_EQ(Device()->LastCall("DrawPrimitive")->args[2], 1024u);
  EXPECT_EQ(renderer.GetBoundShader()->GetId(), 2);
  EXPECT_EQ(renderer.GetLineBatch()->GetLineCount(), 0u);
  // One line more starts a new batch. It stays queued without a draw until EndScene flushes the
  // remainder.
  renderer.DrawLine3D(C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFF0000u, 0xFF00FF00u);
  EXPECT_EQ(Draws("DrawPrimitive"), 1u);
  EXPECT_EQ(renderer.GetLineBatch()->GetLineCount(), 1u);
  renderer.EndScene();
  ASSERT_EQ(Draws("DrawPrimitive"), 2u);
  EXPECT_EQ(Device()->LastCall("DrawPrimitive")->args[2], 1u);
  // Outside a scene nothing is queued; a device loss drops the buffer.
  renderer.DrawLine3D(C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFF0000u, 0xFF00FF00u);
  EXPECT_EQ(renderer.GetLineBatch()->GetLineCount(), 0u);
  renderer.ReleaseDeviceObjects();
  EXPECT_EQ(renderer.GetLineBatch()->GetBuffer(), nullptr);
}

// Each end of a 3D line carries the fog factor of the environment's fog
// state in its specular alpha: depth along the camera's view over the
// visibility distance, scaled by the height layer when the fog is not
// constant.
TEST_F(FrameDrawingTest, LineEndsCarryTheEnvironmentsFogFactor) {
  CD3DRasterizer& renderer = Start();
  CCamera camera;
  camera.m_Orientation.SetIdentity();  // at the origin, looking along +x
  // The alpha is the fog factor times 255, truncated. Constant fog at depth 50 of 100 gives 0.5 *
  // 255 = 127.5, stored as 127. With the height layer the fog halves to 0.25, and 0.75 * 255 =
  // 191.25 is stored as 191. The near end has no depth and stays at 255.
  struct Case {
    const char* name;
    bool fogState, on, constant;
    uint32_t near, far;  // alpha at x = 0 and at x = 50 (z = 10)
  } cases[] = {
      {"no fog state", false, true, true, 255, 255},
      {"fog off", true, false, true, 255, 255},
      {"constant fog: half way at half the visibility", true, true, true, 255, 127},
      // The far end lies half way up a layer from z 0 to 20: half the fog.
      {"height fog", true, true, false, 255, 191},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFogState fog;
    // The fog state is filled field by field here and not through Apply, so the elevation scale,
    // the inverse of the layer's height, must be set to match the two elevations.
    fog.m_Enabled = c.on;
    fog.m_ConstantFog = c.constant;
    fog.SetVisibilityDistance(100.0f);
    fog.m_StartElevation = 0.0f;
    fog.m_EndElevation = 20.0f;
    fog.m_ElevationScale = 1.0f / 20.0f;
    fog.UpdateForCamera(camera);
    CFakeEnvironment environment;
    environment.m_Fog = c.fogState ? &fog : nullptr;
    renderer.SetEnvironment(&environment);
    ASSERT_TRUE(renderer.BeginScene());
    renderer.DrawLine3D(C3DVector(0, 0, 0), C3DVector(50, 0, 10), 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The vertices are read straight from the null device's buffer memory while the line is still
    // queued, before EndScene draws it.
    auto* buffer = static_cast<plat::gfx::null::NullVertexBuffer*>(renderer.GetLineBatch()->GetBuffer());
    ASSERT_NE(buffer, nullptr);
    ASSERT_GE(buffer->Memory().Size(), 2 * sizeof(CLineVertex));
    const auto* line = reinterpret_cast<const CLineVertex*>(buffer->Memory().Data());
    // The factor sits in the top byte, and the whole value is compared, so the colour bytes of the
    // specular must be zero.
    EXPECT_EQ(line[0].specular, c.near << 24);
    EXPECT_EQ(line[1].specular, c.far << 24);
    renderer.EndScene();
  }
  // The environments and fog states are local to the loop, so the renderer must not be left
  // pointing at the last one.
  renderer.SetEnvironment(nullptr);
}

TEST_F(FrameDrawingTest, OneVertexBelowFullAlphaMakesTheBatchTranslucent) {
  CD3DRasterizer& renderer = Start();
  // Every texel has full alpha, so any translucency below has to come from the vertices.
  std::vector<uint32_t> texels(16, 0xFF808080u);
  CTexture texture;
  texture.Create(texels.data(), 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "opaque", true);
  texture.SetFlags(0x100, 0, 0, false);
  CTexture other;
  other.Create(texels.data(), 4, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, "other", true);
  other.SetFlags(0x100, 0, 0, false);
  CTLVertex quad[4];
  for (CTLVertex& v : quad) v.diffuse = 0xFFFFFFFFu;
  // Two triangles share the diagonal from vertex 0 to vertex 2. The count passed to DrawPrimitives
  // is in triangles, not indices.
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(renderer.BeginScene());
  renderer.DrawPrimitives(quad, 4, indices, 2, &texture, nullptr, 0);
  EXPECT_EQ(renderer.GetMaterial().diffuse.a, 1.0f);
  EXPECT_EQ(RS(RenderState::ZWriteEnable), 1u);
  EXPECT_EQ(RS(RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(renderer.GetBoundShader()->GetId(), 0);
  // 0xFE is the smallest possible step below full alpha, and only one of the four vertices has it.
  quad[3].diffuse = 0xFEFFFFFFu;
  renderer.DrawPrimitives(quad, 4, indices, 2, &other, nullptr, 0);
  // The material alpha is a fixed 0.5 for a translucent batch. It does not follow the vertex
  // alpha, which would give about 0.996.
  EXPECT_EQ(renderer.GetMaterial().diffuse.a, 0.5f);
  EXPECT_EQ(RS(RenderState::ZWriteEnable), 0u);
  EXPECT_EQ(RS(RenderState::AlphaBlendEnable), 1u);
  EXPECT_EQ(RS(RenderState::CullMode), 1u);
  // A second texture binds the lightmap shader.
  renderer.DrawPrimitives(quad, 4, indices, 2, &texture, &other, 0);
  EXPECT_EQ(renderer.GetBoundShader()->GetId(), 1);
  // One draw each for the opaque, the translucent and the two-texture batch.
  EXPECT_EQ(Draws("DrawIndexedPrimitiveUP"), 3u);
  // Taken before drawing is disabled, so the difference below belongs to the suppressed batch
  // alone.
  const uint32_t triangles = renderer.m_TriangleCount;
  renderer.EnableDrawing(false);
  renderer.DrawPrimitives(quad, 4, indices, 2, &texture, nullptr, 0);
  EXPECT_EQ(Draws("DrawIndexedPrimitiveUP"), 3u);
  EXPECT_EQ(renderer.m_TriangleCount, triangles + 2) << "counted though not drawn";
  renderer.EndScene();
}

TEST_F(FrameDrawingTest, ScreenLinesAreClippedAlongTheirSlope) {
  auto V = [](float x, float y) {
    CTLVertex v;
    v.x = x;
    v.y = y;
    return v;
  };
  // Here x and y are where p must end up when it is moved along the line towards q. On the right,
  // the slope is 10 / 20, so going back 11 from x 110 to 99 takes y from 50 to 44.5. Below and
  // left, stopping at x 0 leaves y at 100, one past the limit, so the end slides on to (1, 99).
  struct Case {
    const char* name;
    CTLVertex p, q;
    float x, y;
  } cases[] = {
      {"left of the screen", V(-10, 0), V(10, 20), 0, 10},
      {"above", V(20, -10), V(30, 10), 25, 0},
      {"right", V(110, 50), V(90, 40), 99, 44.5f},
      {"below and left: both edges in turn", V(-20, 120), V(20, 80), 1, 99},
      {"vertical, above", V(5, -30), V(5, 10), 5, 0},
      {"horizontal, left", V(-30, 7), V(10, 7), 0, 7},
      {"inside", V(3, 4), V(10, 7), 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clip moves its first argument in place and handles that one end only, so it works on a
    // copy of the constant case.
    CTLVertex p = c.p;
    // The limits are the last valid coordinates and not the screen's size: an end may lie exactly
    // on 99.
    ClipScreenLineEnd(p, c.q, 99, 99);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
  }
  CD3DRasterizer& renderer = Start();
  CTLVertex line[2] = {V(-10, 0), V(10, 20)};
  // One line takes two indices, and the last argument of DrawLines counts lines.
  const uint16_t indices[2] = {0, 1};
  renderer.DrawLines(line, 2, indices, 1);
  EXPECT_EQ(Draws("DrawIndexedPrimitiveUP"), 0u) << "outside a scene";
  ASSERT_TRUE(renderer.BeginScene());
  renderer.DrawLines(line, 2, indices, 1);
  ASSERT_EQ(Draws("DrawIndexedPrimitiveUP"), 1u);
  EXPECT_EQ(line[0].x, -10.0f) << "the caller's vertices stay";
  renderer.EndScene();
}

TEST_F(FrameDrawingTest, IndexBuffersAppendUntilFullOrANewFrame) {
  CD3DRasterizer& renderer = Start();
  CDynamicIndexBuffer* buffer = renderer.GetIndexBuffer(false);
  plat::gfx::Device* device = renderer.GetDevice();
  // Starts at a value no request here returns, so the 0 checked below must have been written by
  // Lock.
  uint32_t first = 99;
  ASSERT_NE(buffer->Lock(device, 30, &first), nullptr);
  buffer->Unlock();
  EXPECT_EQ(first, 0u);
  ASSERT_NE(buffer->Lock(device, 12, &first), nullptr);
  buffer->Unlock();
  EXPECT_EQ(first, 0u) << "the buffer is made for the first request";
  EXPECT_EQ(buffer->GetCapacity(), 30u);
  ASSERT_NE(buffer->Lock(device, 12, &first), nullptr);
  buffer->Unlock();
  // The previous 12 indices are kept and the new ones go behind them.
  EXPECT_EQ(first, 12u);
  ASSERT_NE(buffer->Lock(device, 12, &first), nullptr);
  buffer->Unlock();
  // 24 of the 30 indices are taken, and 12 more would end at 36, so the buffer wraps.
  EXPECT_EQ(first, 0u) << "full: from the start with discard";
  // Without the mark the next 6 indices would fit behind the 12 just written and start at 12.
  buffer->MarkDiscard();
  ASSERT_NE(buffer->Lock(device, 6, &first), nullptr);
  buffer->Unlock();
  EXPECT_EQ(first, 0u);
  // A larger request makes a larger buffer.
  ASSERT_NE(buffer->Lock(device, 60, &first), nullptr);
  buffer->Unlock();
  // The capacity becomes the size of the larger request, with no rounding up.
  EXPECT_EQ(buffer->GetCapacity(), 60u);
  ASSERT_TRUE(renderer.BeginScene());
  ASSERT_NE(buffer->Lock(device, 6, &first), nullptr);
  buffer->Unlock();
  EXPECT_EQ(first, 0u) << "every frame starts with discard";
  renderer.EndScene();
}

TEST_F(FrameDrawingTest, TheScreenshotNameChoosesTheFileFormat) {
  vntest::ScopedTempDir folder;
  CD3DRasterizer& renderer = Start();
  // The extension is matched without regard to case. DDS gives a DDS file, while bmp and a name
  // without an extension both give a bitmap.
  struct Case {
    const char* name;
    const char* magic;
  } cases[] = {
      {"Scr00001.DDS", "DDS "},
      {"Scr00002.dds", "DDS "},
      {"Scr00003.bmp", "BM"},
      {"shot", "BM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.Clear(true, true, 0xFF336699u);
    renderer.RequestScreenshot(c.name);
    // The request only records the name. The file is there once Present has run, so its contents
    // are checked after it.
    EXPECT_TRUE(renderer.Present());
    EXPECT_EQ(FileStart(c.name, std::string(c.magic).size()), c.magic);
    // Present clears the name, so a single request does not write the file again on the next
    // frame.
    EXPECT_TRUE(renderer.GetScreenshotName().empty());
  }
}

}  // namespace
