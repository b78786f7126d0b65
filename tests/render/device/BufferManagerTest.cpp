// The vertex layouts and the shared buffers on the null device: what each
// packed layout stores, how lists are batched into buffers, growth and its
// limits, updates, releases and the rebuild after a lost device.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "FakeSource.h"
#include "TestSupport.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/VertexFormat.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/BufferInterface.h"
#include "render/device/BufferManager.h"

using namespace plat::gfx;
using vntest::LogCapture;

namespace {

std::vector<uint8_t> Written(const CBufferInterface& kind, const CRenderableSource& source) {
  std::vector<uint8_t> bytes(kind.GetStride(), 0xCD);
  kind.WriteVertex(source, 0, 0, bytes.data());
  return bytes;
}

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The bytes a colour input hands the shader, in (x, y, z, w) order.
std::vector<uint8_t> AsShaderSees(const std::vector<uint8_t>& bytes, size_t at) {
  return {bytes[at + 2], bytes[at + 1], bytes[at + 0], bytes[at + 3]};
}

TEST(BufferKindsTest, KindsHaveTheirFormatsStridesAndTwins) {
  const auto kinds = CreateBufferKinds();
  ASSERT_EQ(kinds.size(), 12u);
  struct Row {
    uint32_t fvf, stride;
    bool software;
  };
  const Row rows[12] = {{0x2C4, 40, false}, {0xC2, 20, false}, {0x112, 32, false}, {0x112, 32, true},
                        {0x152, 36, false}, {0x152, 36, true}, {0x212, 40, false}, {0x212, 40, true},
                        {0, 32, false},     {0, 32, true},     {0, 24, false},     {0, 24, true}};
  for (uint32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kinds[i]->GetKindId(), i);
    EXPECT_EQ(kinds[i]->GetFVF(), rows[i].fvf);
    EXPECT_EQ(kinds[i]->GetStride(), rows[i].stride);
    EXPECT_EQ(kinds[i]->IsSoftware(), rows[i].software);
    std::vector<uint32_t> tokens;
    kinds[i]->GetDeclaration(tokens, 0);
    EXPECT_EQ(tokens.empty(), rows[i].fvf != 0);
    if (!tokens.empty()) {
      std::vector<VertexElement> elements;
      ASSERT_TRUE(ParseVertexDeclaration(tokens.data(), &elements));
      uint32_t covered = 0;
      for (const VertexElement& e : elements) covered = std::max(covered, e.offset + VsdTypeSize(e.type));
      EXPECT_EQ(covered, rows[i].stride);
    }
  }
}

TEST(BufferKindsTest, PackedLayoutAQuantisesAndFillsMissingSkinAndWarp) {
  const auto kinds = CreateBufferKinds();
  CFakeSource source;
  source.m_FixedPosition = true;
  source.m_Position = C3DVector(-10.0f, 0.0f, 10.0f);
  source.m_Normal = C3DVector(-1.0f, 0.0f, 1.0f);
  source.m_PositionRange = 10.0f;
  source.m_Decompress[3] = 1.0f;
  source.m_Indices = 0x00030201u;  // ignored without a skin palette record
  source.m_Weights = 0x00004080u;
  source.m_Warp = 0x11223344u;  // ignored without a warp record
  std::vector<uint8_t> a = Written(*kinds[kBufferPacked32], source);
  // Position -R, 0, +R: 0, 32768, 65535 as u16 (bytes 0-5), 0 at 6-7.
  std::vector<uint8_t> raw(a.begin(), a.begin() + 20);
  for (size_t g = 0; g < 20; g += 4) std::swap(raw[g], raw[g + 2]);
  uint16_t words[4];
  std::memcpy(words, raw.data(), 8);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 32768u);
  EXPECT_EQ(words[2], 65535u);
  EXPECT_EQ(words[3], 0u);
  // Normal -1, 0, 1 and the 128s; the shader sees them in written order.
  EXPECT_EQ(AsShaderSees(a, 12), (std::vector<uint8_t>{0, 128, 255, 128}));
  EXPECT_EQ(AsShaderSees(a, 16), (std::vector<uint8_t>{128, 128, 128, 128}));
  EXPECT_EQ(U32(a, 20), 0x00FF0000u);
  EXPECT_EQ(U32(a, 24), 0u);
  EXPECT_EQ(U32(a, 28), 0u);

  // With the records the source's words are stored as returned.
  CSkinPaletteRecord palette;
  CSpaceWarpRecord warp;
  source.m_SkinPalette = &palette;
  source.m_SpaceWarp = &warp;
  a = Written(*kinds[kBufferPacked32], source);
  EXPECT_EQ(U32(a, 20), 0x00030201u);
  EXPECT_EQ(U32(a, 24), 0x00004080u);
  EXPECT_EQ(U32(a, 28), 0x11223344u);
  // A skinned vertex without bones (both words 0) still takes the neutral
  // indices; one wholly on the first palette slot (indices 0) keeps them.
  source.m_Indices = 0;
  a = Written(*kinds[kBufferPacked32], source);
  EXPECT_EQ(U32(a, 20), 0u);
  EXPECT_EQ(U32(a, 24), 0x00004080u);
  source.m_Weights = 0;
  a = Written(*kinds[kBufferPacked32], source);
  EXPECT_EQ(U32(a, 20), 0x00FF0000u);
  EXPECT_EQ(U32(a, 24), 0u);

  // A position range of 0 quantises every position to 0.
  source.m_PositionRange = 0.0f;
  a = Written(*kinds[kBufferPacked32], source);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(a[i], 0u) << i;
}

TEST(BufferKindsTest, PackedLayoutBStoresTheSecondPairOnlyWithALightmap) {
  const auto kinds = CreateBufferKinds();
  CFakeSource source;
  source.m_FixedPosition = true;
  source.m_Position = C3DVector(1.5f, -2.0f, 3.0f);
  source.m_Decompress[3] = 1.0f;
  source.m_Colour = 0x80402010u;
  source.m_Texture1[0] = 0.5f;
  source.m_Texture1[1] = 1.0f;
  std::vector<uint8_t> b = Written(*kinds[kBufferPacked24], source);
  float position[3];
  std::memcpy(position, b.data(), 12);
  EXPECT_EQ(position[0], 1.5f);
  EXPECT_EQ(position[1], -2.0f);
  EXPECT_EQ(position[2], 3.0f);
  EXPECT_EQ(AsShaderSees(b, 12), (std::vector<uint8_t>{128, 128, 255, 128}));
  EXPECT_EQ(U32(b, 20), 0x80402010u);

  source.m_SourceFlags = kSourceLightmap;
  b = Written(*kinds[kBufferPacked24], source);
  // u 0.5 -> 32768, v 1.0 -> 65535, as the shader reads the group.
  const std::vector<uint8_t> seen = AsShaderSees(b, 20);
  EXPECT_EQ(seen[0] | (seen[1] << 8), 32768);
  EXPECT_EQ(seen[2] | (seen[3] << 8), 65535);
}

TEST(BufferKindsTest, FixedLayoutsPlaceColourAndPairs) {
  const auto kinds = CreateBufferKinds();
  CFakeSource source;
  source.m_Colour = 0xAABBCCDDu;
  std::vector<uint8_t> vc = Written(*kinds[kBufferSourceVC], source);
  EXPECT_EQ(U32(vc, 24), 0xAABBCCDDu);
  float pair[2];
  std::memcpy(pair, vc.data() + 28, 8);
  EXPECT_EQ(pair[0], 0.25f);
  EXPECT_EQ(pair[1], 0.5f);
  std::vector<uint8_t> t2 = Written(*kinds[kBufferSourceT2], source);
  std::memcpy(pair, t2.data() + 32, 8);
  EXPECT_EQ(pair[0], 0.5f);
  EXPECT_EQ(pair[1], 1.0f);
}

class BufferManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_System = null::CreateNullGfxSystem();
    PresentParameters pp;
    pp.windowed = true;
    ASSERT_EQ(
        m_System->CreateDevice(0, DeviceType::Hal, nullptr, kCreateMixedVertexProcessing, &pp, &m_Device),
        kOk);
    m_Manager = std::make_unique<CBufferManager>();
    m_Manager->SetDevice(m_Device);
    m_Manager->SetFailureFlag(&m_Failed);
    m_Manager->CreateKinds();
  }
  void TearDown() override {
    m_Manager.reset();
    if (m_Device != nullptr) m_Device->Release();
    if (m_System != nullptr) m_System->Release();
  }

  // Sources wait as the renderer leaves them after choosing their shader.
  void Queue(const std::vector<CFakeSource*>& sources, CShaderInterface* shader) {
    std::vector<CRenderableSource*> list;
    for (CFakeSource* source : sources) {
      source->m_Shader = shader;
      source->m_VertexBufferEntry = kSourceWaitingForBuffer;
      list.push_back(source);
    }
    m_Manager->QueueSources(list);
  }

  // The index buffer's triangles of a source, as stored.
  std::vector<uint16_t> Indices(const CRenderableSource& source) {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    m_Manager->GetBuffers(&source, &vb, &ib);
    std::vector<uint16_t> out(source.m_TriangleCount * 3);
    uint8_t* data = nullptr;
    EXPECT_EQ(ib->Lock(source.m_FirstTriangle * 6, source.m_TriangleCount * 6, &data, 0), kOk);
    std::memcpy(out.data(), data, out.size() * 2);
    ib->Unlock();
    return out;
  }

  C3DVector Position(const CRenderableSource& source, uint32_t vertex) {
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    m_Manager->GetBuffers(&source, &vb, &ib);
    uint8_t* data = nullptr;
    EXPECT_EQ(vb->Lock(vertex * 32, 32, &data, 0), kOk);
    C3DVector p;
    std::memcpy(&p, data, 12);
    vb->Unlock();
    return p;
  }

  // A source for the test that outlives the manager, which still reaches
  // the sources it holds when it is destroyed.
  CFakeSource& Source(std::vector<CFakeSource::Part> parts = {{3, 1}}) {
    m_Sources.push_back(std::make_unique<CFakeSource>(std::move(parts)));
    return *m_Sources.back();
  }

  GfxSystem* m_System = nullptr;
  Device* m_Device = nullptr;
  std::vector<std::unique_ptr<CFakeSource>> m_Sources;
  std::unique_ptr<CBufferManager> m_Manager;
  bool m_Failed = false;
  CKindShader m_Basic{kBufferBasicSource};
};

TEST_F(BufferManagerTest, GrowingStopsBelowTheVertexLimit) {
  int32_t vb = -1, ib = -1;
  uint32_t firstVertex = 9, firstTriangle = 9;
  ASSERT_TRUE(
      m_Manager->Allocate(kBufferBasicSource, 100, 65000, &vb, &ib, &firstVertex, &firstTriangle, false));
  EXPECT_EQ(vb, 0);
  // 65,000 + 600 is not below 65,535: a second vertex buffer; the index
  // buffer still grows.
  ASSERT_TRUE(
      m_Manager->Allocate(kBufferBasicSource, 100, 600, &vb, &ib, &firstVertex, &firstTriangle, false));
  EXPECT_EQ(vb, 1);
  EXPECT_EQ(firstVertex, 0u);
  EXPECT_EQ(ib, 0);
  EXPECT_EQ(firstTriangle, 100u);
  // 500 more fit the first vertex buffer again after its 65,000.
  ASSERT_TRUE(
      m_Manager->Allocate(kBufferBasicSource, 10, 500, &vb, &ib, &firstVertex, &firstTriangle, false));
  EXPECT_EQ(vb, 0);
  EXPECT_EQ(firstVertex, 65000u);
  // The default pool never grows a managed buffer.
  ASSERT_TRUE(m_Manager->Allocate(kBufferBasicSource, 10, 5, &vb, &ib, &firstVertex, &firstTriangle, true));
  EXPECT_EQ(vb, 2);
  EXPECT_EQ(ib, 1);
  const auto* record = m_Manager->GetKindRecord(kBufferBasicSource);
  EXPECT_EQ(record->m_VertexBuffers[0].m_Used, 65500u);
  EXPECT_EQ(record->m_VertexBuffers[2].m_Managed, 0u);
  VertexBufferDesc desc;
  ASSERT_EQ(static_cast<VertexBuffer*>(record->m_VertexBuffers[0].m_Buffer)->GetDesc(&desc), kOk);
  EXPECT_EQ(desc.size, 65500u * 32);
  EXPECT_EQ(desc.fvf, 0x112u);
}

TEST_F(BufferManagerTest, GrowingKeepsWhatTheBufferHeld) {
  CFakeSource& first = Source({{4, 2}});
  Queue({&first}, &m_Basic);
  m_Manager->ProcessQueues();
  CFakeSource& second = Source({{3, 1}});
  second.m_SourceFlags = 0;
  Queue({&second}, &m_Basic);
  m_Manager->ProcessQueues();
  // The two queued separately share the grown buffer.
  EXPECT_EQ(second.m_VertexBufferEntry, first.m_VertexBufferEntry);
  EXPECT_EQ(second.m_FirstVertex, 4u);
  EXPECT_EQ(second.m_FirstTriangle, 2u);
  EXPECT_EQ(Position(first, 3).x, 3.0f);
  EXPECT_EQ(Position(second, 4 + 2).y, 4.0f);
  EXPECT_EQ(Indices(first), (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(Indices(second), (std::vector<uint16_t>{4, 5, 6}));
}

TEST_F(BufferManagerTest, ListsAreBatchedWithinTheIndexLimits) {
  // Two lists within 21,845 triangles and 65,535 vertices share one buffer;
  // the second list starts where the first ends.
  CFakeSource& a = Source({{3, 1}, {5, 2}});
  CFakeSource& b = Source({{4, 2}});
  CFakeSource& c = Source({{6, 3}});
  Queue({&a, &b}, &m_Basic);
  Queue({&c}, &m_Basic);
  m_Manager->ProcessQueues();
  EXPECT_EQ(m_Manager->GetKindRecord(kBufferBasicSource)->m_VertexBuffers.size(), 1u);
  EXPECT_EQ(c.m_VertexBufferEntry, 0);
  EXPECT_EQ(c.m_FirstVertex, 12u);
  EXPECT_EQ(c.m_FirstTriangle, 5u);
  // Indices address the whole buffer: part 1 of a starts at vertex 3.
  EXPECT_EQ(Indices(a), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 4, 5, 6}));
  EXPECT_EQ(Indices(c), (std::vector<uint16_t>{12, 13, 14, 13, 14, 15, 14, 15, 16}));
  EXPECT_EQ(Position(c, 12 + 1).y, 2.0f);
  EXPECT_EQ(Position(a, 3 + 4).x, 1004.0f);

  // A list beyond 65,535 vertices splits at a source boundary; a single
  // source larger than that forms a batch of its own.
  CFakeSource& big1 = Source({{40000, 1}});
  CFakeSource& big2 = Source({{30000, 1}});
  CFakeSource& huge = Source({{70000, 1}});
  Queue({&big1, &big2, &huge}, &m_Basic);
  m_Manager->ProcessQueues();
  EXPECT_NE(big1.m_VertexBufferEntry, big2.m_VertexBufferEntry);
  EXPECT_NE(big2.m_VertexBufferEntry, huge.m_VertexBufferEntry);
  EXPECT_EQ(big2.m_FirstVertex, 0u);
  EXPECT_EQ(huge.m_FirstVertex, 0u);

  // Lists whose triangles together pass 21,845 do not share.
  CFakeSource& many = Source({{3, 20000}});
  CFakeSource& more = Source({{3, 2000}});
  Queue({&many}, &m_Basic);
  Queue({&more}, &m_Basic);
  m_Manager->ProcessQueues();
  EXPECT_NE(many.m_IndexBufferEntry, more.m_IndexBufferEntry);
  EXPECT_FALSE(m_Failed);
}

// A mesh that several instances share waits in each of their lists: it
// takes one place, inside the batch that was locked for it, and the sources
// beside it keep theirs.
TEST_F(BufferManagerTest, ASourceWaitingInTwoListsTakesOnePlace) {
  CFakeSource& before = Source({{4, 2}});
  CFakeSource& shared = Source({{3, 1}});
  CFakeSource& after = Source({{5, 2}});
  Queue({&before, &shared}, &m_Basic);
  Queue({&after, &shared}, &m_Basic);
  m_Manager->ProcessQueues();
  EXPECT_FALSE(m_Failed);
  EXPECT_EQ(shared.m_FirstVertex, 4u);
  EXPECT_EQ(shared.m_FirstTriangle, 2u);
  EXPECT_EQ(after.m_FirstVertex, 7u);
  EXPECT_EQ(after.m_FirstTriangle, 3u);
  VertexBufferDesc desc;
  const auto* record = m_Manager->GetKindRecord(kBufferBasicSource);
  ASSERT_EQ(static_cast<VertexBuffer*>(record->m_VertexBuffers[0].m_Buffer)->GetDesc(&desc), kOk);
  EXPECT_EQ(desc.size, 12u * 32);
  EXPECT_EQ(Indices(shared), (std::vector<uint16_t>{4, 5, 6}));
  EXPECT_EQ(Indices(after), (std::vector<uint16_t>{7, 8, 9, 8, 9, 10}));
  EXPECT_EQ(Position(shared, 4 + 2).y, 4.0f);
}

TEST_F(BufferManagerTest, ListsOfTheDefaultPoolGetBuffersOfTheirOwn) {
  CFakeSource& managed = Source();
  CFakeSource& pooled = Source();
  pooled.m_SourceFlags = kSourceDefaultPool;
  Queue({&managed}, &m_Basic);
  Queue({&pooled}, &m_Basic);
  m_Manager->ProcessQueues();
  const auto* record = m_Manager->GetKindRecord(kBufferBasicSource);
  ASSERT_EQ(record->m_VertexBuffers.size(), 2u);
  EXPECT_EQ(record->m_VertexBuffers[pooled.m_VertexBufferEntry].m_Managed, 0u);
  EXPECT_EQ(record->m_VertexBuffers[managed.m_VertexBufferEntry].m_Managed, 1u);
}

TEST_F(BufferManagerTest, AFailedBufferLeavesTheSourcesWaitingAndSetsTheFlag) {
  m_Manager->SetDevice(nullptr);
  CFakeSource& source = Source();
  Queue({&source}, &m_Basic);
  LogCapture log;
  m_Manager->ProcessQueues();
  EXPECT_TRUE(m_Failed);
  EXPECT_EQ(source.m_VertexBufferEntry, kSourceWaitingForBuffer);
  EXPECT_TRUE(log.Contains("Not Enough Video Memory for Vertex Buffer!"));
}

TEST_F(BufferManagerTest, AfterAResetEverySourceWaitsAndIsRebuiltInTheSameGroups) {
  CKindShader vc{kBufferSourceVC, 4};
  CFakeSource& a = Source();
  CFakeSource& b = Source();
  CFakeSource& c = Source();
  CFakeSource& d = Source();
  Queue({&a, &b}, &m_Basic);
  Queue({&c}, &vc);
  Queue({&d}, &m_Basic);
  m_Manager->ProcessQueues();
  m_Manager->ReleaseAll(true);
  for (CFakeSource* s : {&a, &b, &c, &d}) {
    EXPECT_EQ(s->m_VertexBufferEntry, kSourceWaitingForBuffer);
    EXPECT_EQ(s->m_FirstVertex, 0u);
  }
  EXPECT_TRUE(m_Manager->GetBufferedSources().empty());
  EXPECT_TRUE(m_Manager->GetKindRecord(kBufferBasicSource)->m_VertexBuffers.empty());
  // One list per (shader, vertex buffer): a, b and d shared a buffer.
  EXPECT_EQ(m_Manager->GetQueuedListCount(), 2u);
  m_Manager->ProcessQueues();
  for (CFakeSource* s : {&a, &b, &c, &d}) EXPECT_EQ(s->m_VertexBufferEntry, 0);
  EXPECT_EQ(m_Manager->GetKindRecord(kBufferBasicSource)->m_VertexBuffers.size(), 1u);
  EXPECT_EQ(m_Manager->GetKindRecord(kBufferBasicSource)->m_VertexBuffers[0].m_Used, 9u);
  EXPECT_EQ(Indices(b), (std::vector<uint16_t>{static_cast<uint16_t>(b.m_FirstVertex),
                                               static_cast<uint16_t>(b.m_FirstVertex + 1),
                                               static_cast<uint16_t>(b.m_FirstVertex + 2)}));

  // Without rebuilding every source is detached.
  m_Manager->ReleaseAll(false);
  for (CFakeSource* s : {&a, &b, &c, &d}) EXPECT_EQ(s->m_VertexBufferEntry, kSourceNotBuffered);
  EXPECT_EQ(m_Manager->GetQueuedListCount(), 0u);
}

TEST_F(BufferManagerTest, ReleasingASourceForgetsItWhereverItIs) {
  CFakeSource& buffered = Source();
  CFakeSource& waiting = Source();
  CFakeSource& other = Source();
  Queue({&buffered}, &m_Basic);
  m_Manager->ProcessQueues();
  Queue({&waiting, &other}, &m_Basic);
  m_Manager->ReleaseSource(&waiting);
  EXPECT_EQ(waiting.m_VertexBufferEntry, kSourceNotBuffered);
  m_Manager->ReleaseSource(&buffered);
  EXPECT_EQ(buffered.m_VertexBufferEntry, kSourceNotBuffered);
  EXPECT_EQ(m_Manager->GetKindRecord(kBufferBasicSource)->m_VertexBuffers[0].m_Used, 3u);
  m_Manager->ProcessQueues();
  // The released waiting source left the queue: only other was built.
  EXPECT_EQ(waiting.m_VertexBufferEntry, kSourceNotBuffered);
  EXPECT_EQ(other.m_VertexBufferEntry, 0);
  EXPECT_EQ(m_Manager->GetBufferedSources().size(), 1u);
}

TEST_F(BufferManagerTest, UpdatesRewriteOnlyTheirRange) {
  CFakeSource& source = Source({{3, 1}, {4, 2}, {3, 1}});
  CFakeSource& neighbour = Source();
  Queue({&neighbour, &source}, &m_Basic);
  m_Manager->ProcessQueues();
  source.m_FixedPosition = true;
  source.m_Position = C3DVector(7.0f, 7.0f, 7.0f);
  m_Manager->UpdateVertices(&source, 1, 1, 2);
  const uint32_t base = source.m_FirstVertex;
  EXPECT_EQ(Position(source, base + 3).x, 1000.0f);  // part 1 vertex 0 untouched
  EXPECT_EQ(Position(source, base + 4).x, 7.0f);
  EXPECT_EQ(Position(source, base + 5).x, 7.0f);
  EXPECT_EQ(Position(source, base + 6).x, 1003.0f);
  m_Manager->UpdateParts(&source, 1, 2);
  EXPECT_EQ(Position(source, base + 0).x, 0.0f);
  EXPECT_EQ(Position(source, base + 3).x, 7.0f);
  EXPECT_EQ(Position(source, base + 9).x, 7.0f);
  EXPECT_EQ(Position(neighbour, 2).x, 2.0f);
  EXPECT_EQ(Indices(source)[3], base + 3);
}

}  // namespace
