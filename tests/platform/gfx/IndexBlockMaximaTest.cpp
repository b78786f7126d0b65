// Index checks of draws from index buffers: the maxima of 256-index blocks
// must refuse every draw that reaches beyond the vertices, and no other.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gfx/Device.h"
#include "platform/gfx/IndexBlockMaxima.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/null/NullDevice.h"

namespace plat::gfx {
namespace {

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& indices, uint32_t size) {
  std::vector<uint8_t> out(indices.size() * size);
  for (size_t i = 0; i < indices.size(); ++i) std::memcpy(out.data() + i * size, &indices[i], size);
  return out;
}

TEST(IndexBlockMaximaTest, RangesAreCheckedIndexByIndexWhereABlockHoldsALargeIndex) {
  for (uint32_t size : {2u, 4u}) {
    SCOPED_TRACE(size);
    // 700 indices below 10, except 500 at index 300 (second block) and 40 at
    // index 699 (last, partial block).
    std::vector<uint32_t> indices(700);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint32_t>(i % 10);
    indices[300] = 500;
    indices[699] = 40;
    std::vector<uint8_t> bytes = Bytes(indices, size);
    IndexBlockMaxima maxima;
    maxima.Reset(static_cast<uint32_t>(bytes.size()), size);
    maxima.Update(bytes.data(), 0, static_cast<uint32_t>(bytes.size()));
    struct Case {
      uint32_t first, count;
      uint64_t limit;
      bool ok;
      uint32_t bad;
    } cases[] = {
        {0, 256, 10, true, 0},                          // a whole first block
        {256, 44, 10, true, 0},                         // the second block up to the large index
        {301, 300, 10, true, 0},                        // from just after it into the third block
        {250, 60, 10, false, 500},                      // across two blocks, over the large index
        {300, 1, 501, true, 0},                         // with enough vertices
        {300, 1, 500, false, 500},                      // one vertex short
        {690, 10, 10, false, 40},                       // the partial last block
        {690, 9, 10, true, 0},     {0, 0, 0, true, 0},  // nothing drawn
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.first);
      uint32_t bad = 0;
      EXPECT_EQ(maxima.AllBelow(bytes.data(), c.first, c.count, c.limit, &bad), c.ok);
      if (!c.ok) {
        EXPECT_EQ(bad, c.bad);
      }
    }
    // Only the locked blocks are computed again: the large index goes, and
    // a new one at index 10 arrives.
    indices[300] = 3;
    indices[10] = 900;
    bytes = Bytes(indices, size);
    maxima.Update(bytes.data(), 300 * size, size);
    EXPECT_TRUE(maxima.AllBelow(bytes.data(), 250, 60, 10, nullptr));
    // The first block was not locked, so its maximum is still the old one:
    // an update that does not name the bytes it changed is not seen.
    EXPECT_TRUE(maxima.AllBelow(bytes.data(), 0, 256, 10, nullptr));
    maxima.Update(bytes.data(), 10 * size, size);
    EXPECT_FALSE(maxima.AllBelow(bytes.data(), 0, 256, 10, nullptr));
  }
}

// Sources append their meshes to one shared index buffer with no-overwrite
// locks; each draw names only its own range.
// A null device for one test.
class NullScope : public ::testing::Test {
 protected:
  void SetUp() override {
    system = CreateGfxSystem(true);
    ASSERT_NE(system, nullptr);
    null::AsNullSystem(system)->SetRecordCalls(true);
    PresentParameters pp;
    pp.windowed = true;
    ASSERT_EQ(
        system->CreateDevice(0, DeviceType::Hal, nullptr, kCreateHardwareVertexProcessing, &pp, &device),
        kOk);
  }
  void TearDown() override {
    if (device) {
      EXPECT_EQ(device->Release(), 0u);
    }
    if (system) system->Release();
  }
  GfxSystem* system = nullptr;
  Device* device = nullptr;
};

using SharedIndexBuffer = NullScope;
using NullCallLog = NullScope;

TEST_F(SharedIndexBuffer, AppendsAreCheckedPerDraw) {
  VertexBuffer* small = nullptr;
  VertexBuffer* large = nullptr;
  IndexBuffer* ib = nullptr;
  const uint32_t fvf = 0x112, stride = 32;
  ASSERT_EQ(device->CreateVertexBuffer(4 * stride, 0, fvf, Pool::Managed, &small), kOk);
  ASSERT_EQ(device->CreateVertexBuffer(1000 * stride, 0, fvf, Pool::Managed, &large), kOk);
  ASSERT_EQ(device->CreateIndexBuffer(2000 * 2, kUsageDynamic, Format::Index16, Pool::Default, &ib), kOk);
  auto append = [&](uint32_t first, const std::vector<uint16_t>& indices) {
    uint8_t* p = nullptr;
    ASSERT_EQ(ib->Lock(first * 2, static_cast<uint32_t>(indices.size() * 2), &p, kLockNoOverwrite), kOk);
    std::memcpy(p, indices.data(), indices.size() * 2);
    ASSERT_EQ(ib->Unlock(), kOk);
  };
  append(0, {0, 1, 2, 2, 1, 3});         // a quad of the small mesh
  append(6, {0, 999, 500, 10, 20, 30});  // two triangles of the large mesh, same block
  append(300, {3, 2, 1});                // the small mesh again, in the next block
  ASSERT_EQ(device->SetVertexShader(fvf), kOk);
  ASSERT_EQ(device->SetIndices(ib, 0), kOk);
  ASSERT_EQ(device->BeginScene(), kOk);
  ASSERT_EQ(device->SetStreamSource(0, small, stride), kOk);
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 300, 1), kOk);
  // The small mesh's buffer with the large mesh's indices: refused.
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 6, 1), kErrInvalidCall);
  ASSERT_EQ(device->SetStreamSource(0, large, stride), kOk);
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 1000, 6, 2), kOk);
  // A base vertex that moves index 999 past the last vertex: refused.
  ASSERT_EQ(device->SetIndices(ib, 1), kOk);
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 1000, 6, 2), kErrInvalidCall);
  EXPECT_EQ(device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 1000, 9, 1), kOk);
  ASSERT_EQ(device->EndScene(), kOk);
  device->SetIndices(nullptr, 0);
  device->SetStreamSource(0, nullptr, 0);
  small->Release();
  large->Release();
  ib->Release();
}

TEST_F(NullCallLog, CallsKeepTheirNameAndArgumentsInOrder) {
  null::NullDevice* n = null::AsNullDevice(device);
  ASSERT_NE(n, nullptr);
  n->ClearCalls();
  Viewport vp;
  vp.x = 1;
  vp.y = 2;
  vp.width = 30;
  vp.height = 40;
  vp.maxZ = 0.5f;
  device->SetViewport(&vp);
  device->SetRenderState(RenderState::ZEnable, 0);
  device->BeginScene();
  ASSERT_EQ(n->Calls().size(), 3u);
  EXPECT_EQ(n->Calls()[0].name, "SetViewport");
  EXPECT_EQ(n->Calls()[0].args, (std::vector<uint32_t>{1, 2, 30, 40, FloatBits(0.0f), FloatBits(0.5f)}));
  EXPECT_EQ(n->Calls()[1].args, (std::vector<uint32_t>{static_cast<uint32_t>(RenderState::ZEnable), 0}));
  EXPECT_TRUE(n->Calls()[2].args.empty());
  EXPECT_EQ(n->CountCalls("SetRenderState"), 1u);
  device->EndScene();
}

}  // namespace
}  // namespace plat::gfx
