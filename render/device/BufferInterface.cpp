/*
 * Turns the vertices of a renderable source into the byte layouts of vertex buffers.
 * CreateBufferKinds makes one object per layout, which states an id, a stride and an FVF code or,
 * where that is 0, a declaration; the source-fed ones fill one vertex per WriteVertex call. A
 * writer's offsets, its stride and its FVF code or declaration describe the same bytes and must
 * change together.
 */
#include "render/device/BufferInterface.h"

#include <cstring>

#include "platform/gfx/Types.h"
#include "render/device/RenderableSource.h"

using plat::gfx::VsdReg;
using plat::gfx::VsdStream;
using plat::gfx::VsdType;

// Maps -range..range onto 0..65535, rounding by the added half: with range 2, -2 gives 0, 0 gives
// 32768 and 2 gives 65535. A range of 0 or less makes the scale 0, so the result is 0. Nothing
// clamps here; value must lie within the range.
uint16_t QuantiseToRange(float value, float range) {
  const float scale = range > 0.0f ? 32767.5f / range : 0.0f;
  return static_cast<uint16_t>(static_cast<int32_t>((value + range) * scale + 0.5f));
}

// Maps -1..1 onto 0..255: -1 gives 0, 0 gives 128, 1 gives 255.
uint8_t QuantiseNormal(float n) {
  return static_cast<uint8_t>(static_cast<int32_t>((n + 1.0f) * 127.5f + 0.5f));
}

namespace {

void Put(uint8_t* at, const void* data, size_t size) {
  std::memcpy(at, data, size);
}

void PutU16(uint8_t* at, uint16_t value) {
  Put(at, &value, 2);
}

void PutU32(uint8_t* at, uint32_t value) {
  Put(at, &value, 4);
}

// A colour input hands the shader a group's bytes 2, 1, 0, 3 as x, y, z, w;
// exchanging the first and third byte gives it the bytes in written order.
void SwapForColourInput(uint8_t* group) {
  // Written bytes 10, 20, 30, 40 are stored as 30, 20, 10, 40 and so arrive as x = 10, y = 20, z =
  // 30, w = 40.
  std::swap(group[0], group[2]);
}

struct Float2 {
  float u = 0.0f, v = 0.0f;
};

// The pair stays 0, 0 if the source writes nothing. The same source call also fills colour words,
// so channel must be one that yields two floats.
Float2 Channel2(const CRenderableSource& source, uint32_t part, uint32_t vertex, uint32_t channel) {
  Float2 value;
  source.GetVertexChannel(part, vertex, channel, &value);
  return value;
}

// Fills the first 24 bytes with plain floats; the unpacked writers continue at offset 24.
void WritePositionNormal(const CRenderableSource& source, uint32_t part, uint32_t vertex, uint8_t* at) {
  C3DVector p, n;
  source.GetVertexPosition(part, vertex, &p);
  source.GetVertexNormal(part, vertex, &n);
  const float words[6] = {p.x, p.y, p.z, n.x, n.y, n.z};
  Put(at, words, sizeof(words));
}

void WriteQuantisedNormal(const CRenderableSource& source, uint32_t part, uint32_t vertex, uint8_t* at) {
  C3DVector n;
  source.GetVertexNormal(part, vertex, &n);
  at[0] = QuantiseNormal(n.x);
  at[1] = QuantiseNormal(n.y);
  at[2] = QuantiseNormal(n.z);
  // Padding, at the value QuantiseNormal gives for 0.
  at[3] = 128;
}

template <uint32_t Id, uint32_t Fvf, uint32_t Stride>
class CScreenKind : public CBufferInterface {
 public:
  uint32_t GetKindId() const override { return Id; }
  uint32_t GetFVF() const override { return Fvf; }
  uint32_t GetStride() const override { return Stride; }
};

class CBasicSourceBuffer : public CBufferInterface {
 public:
  uint32_t GetKindId() const override { return kBufferBasicSource; }
  uint32_t GetFVF() const override { return 0x112; }
  uint32_t GetStride() const override { return 32; }
  void WriteVertex(const CRenderableSource& source, uint32_t part, uint32_t vertex,
                   uint8_t* at) const override {
    WritePositionNormal(source, part, vertex, at);
    const Float2 t = Channel2(source, part, vertex, kChannelTexture0);
    Put(at + 24, &t, 8);
  }
};

class CSourceVCBuffer : public CBufferInterface {
 public:
  uint32_t GetKindId() const override { return kBufferSourceVC; }
  uint32_t GetFVF() const override { return 0x152; }
  uint32_t GetStride() const override { return 36; }
  void WriteVertex(const CRenderableSource& source, uint32_t part, uint32_t vertex,
                   uint8_t* at) const override {
    WritePositionNormal(source, part, vertex, at);
    uint32_t colour = 0;
    source.GetVertexChannel(part, vertex, kChannelColour, &colour);
    // The colour sits between normal and texture pair: 24 + 4 + 8 = 36 bytes, the stride.
    PutU32(at + 24, colour);
    const Float2 t = Channel2(source, part, vertex, kChannelTexture0);
    Put(at + 28, &t, 8);
  }
};

// Carries two texture pairs and no colour: 24 + 8 + 8 = 40 bytes.
class CSourceVCBufferT2 : public CBufferInterface {
 public:
  uint32_t GetKindId() const override { return kBufferSourceT2; }
  uint32_t GetFVF() const override { return 0x212; }
  uint32_t GetStride() const override { return 40; }
  void WriteVertex(const CRenderableSource& source, uint32_t part, uint32_t vertex,
                   uint8_t* at) const override {
    WritePositionNormal(source, part, vertex, at);
    const Float2 t0 = Channel2(source, part, vertex, kChannelTexture0);
    const Float2 t1 = Channel2(source, part, vertex, kChannelTexture1);
    Put(at + 24, &t0, 8);
    Put(at + 32, &t1, 8);
  }
};

class CPackedBuffer32 : public CBufferInterface {
 public:
  uint32_t GetKindId() const override { return kBufferPacked32; }
  uint32_t GetFVF() const override { return 0; }
  uint32_t GetStride() const override { return 32; }
  void GetDeclaration(std::vector<uint32_t>& tokens, uint32_t stream) const override {
    tokens.push_back(VsdStream(stream));
    // Each register takes the next four bytes in list order, so the eight cover the 32-byte
    // stride: register 2 reads the texture pair at offset 8, register 3 the normal at 12, and 11,
    // 12 and 15 the index, weight and warp words.
    for (uint32_t reg : {0u, 1u, 2u, 3u, 4u, 11u, 12u, 15u}) tokens.push_back(VsdReg(reg, VsdType::D3DColor));
    tokens.push_back(plat::gfx::kVsdEnd);
  }
  void WriteVertex(const CRenderableSource& source, uint32_t part, uint32_t vertex,
                   uint8_t* at) const override {
    const float range = source.m_PositionRange;
    const float textureRange = source.m_Decompress[3];
    C3DVector p;
    source.GetVertexPosition(part, vertex, &p);
    PutU16(at + 0, QuantiseToRange(p.x, range));
    PutU16(at + 2, QuantiseToRange(p.y, range));
    PutU16(at + 4, QuantiseToRange(p.z, range));
    PutU16(at + 6, 0);
    const Float2 t = Channel2(source, part, vertex, kChannelTexture0);
    PutU16(at + 8, QuantiseToRange(t.u, textureRange));
    PutU16(at + 10, QuantiseToRange(t.v, textureRange));
    WriteQuantisedNormal(source, part, vertex, at + 12);
    at[16] = at[17] = at[18] = at[19] = 128;
    uint32_t indices = 0, weights = 0;
    if (source.m_SkinPalette != nullptr) source.GetVertexSkinWeights(part, vertex, &weights, &indices);
    // A vertex without bones has no weight: an index word of 0 alone is a
    // vertex wholly on the first palette slot, which must keep its weight.
    if (weights == 0) {
      // Byte 2 of a colour input arrives as x, so this word reads as full value in x and 0
      // elsewhere, which sets it apart from a plain 0.
      indices = 0x00FF0000u;
      weights = 0;
    }
    PutU32(at + 20, indices);
    PutU32(at + 24, weights);
    uint32_t warp = 0;
    if (source.m_SpaceWarp != nullptr) source.GetVertexWarp(&warp, part, vertex);
    PutU32(at + 28, warp);
    // Swaps the five groups at offsets 0 to 16 once they are filled. The index, weight and warp
    // words from offset 20 on keep their byte order.
    for (uint32_t group = 0; group < 20; group += 4) SwapForColourInput(at + group);
  }
};

class CPackedBuffer24 : public CBufferInterface {
 public:
  uint32_t GetKindId() const override { return kBufferPacked24; }
  uint32_t GetFVF() const override { return 0; }
  uint32_t GetStride() const override { return 24; }
  void GetDeclaration(std::vector<uint32_t>& tokens, uint32_t stream) const override {
    tokens.push_back(VsdStream(stream));
    // Offsets follow this order, not the register numbers: position at 0, normal at 12, texture
    // pair at 16, last group at 20. Registers 2 and 3 mean the same as in the 32-byte layout,
    // though their places are exchanged.
    tokens.push_back(VsdReg(0, VsdType::Float3));
    tokens.push_back(VsdReg(3, VsdType::D3DColor));
    tokens.push_back(VsdReg(2, VsdType::D3DColor));
    tokens.push_back(VsdReg(14, VsdType::D3DColor));
    tokens.push_back(plat::gfx::kVsdEnd);
  }
  void WriteVertex(const CRenderableSource& source, uint32_t part, uint32_t vertex,
                   uint8_t* at) const override {
    C3DVector p;
    source.GetVertexPosition(part, vertex, &p);
    const float position[3] = {p.x, p.y, p.z};
    Put(at, position, 12);
    WriteQuantisedNormal(source, part, vertex, at + 12);
    const float textureRange = source.m_Decompress[3];
    const Float2 t = Channel2(source, part, vertex, kChannelTexture0);
    PutU16(at + 16, QuantiseToRange(t.u, textureRange));
    PutU16(at + 18, QuantiseToRange(t.v, textureRange));
    SwapForColourInput(at + 12);
    SwapForColourInput(at + 16);
    if ((source.m_SourceFlags & kSourceLightmap) != 0) {
      const Float2 t1 = Channel2(source, part, vertex, kChannelTexture1);
      // Unlike the first pair, this one is expected in 0..1: 0.5 gives 32768 and 1 gives 65535.
      PutU16(at + 20, static_cast<uint16_t>(static_cast<int32_t>(t1.u * 65535.0f + 0.5f)));
      PutU16(at + 22, static_cast<uint16_t>(static_cast<int32_t>(t1.v * 65535.0f + 0.5f)));
      SwapForColourInput(at + 20);
    } else {
      uint32_t colour = 0;
      source.GetVertexChannel(part, vertex, kChannelColour, &colour);
      // Shares offset 20 and register 14 with the lightmap pair, but stays unswapped as a whole
      // colour word.
      PutU32(at + 20, colour);
    }
  }
};

// The software twin of a kind: the next index, buffers for software vertex
// processing.
template <class Hardware>
class CSoftwareTwin : public Hardware {
 public:
  // Layout and writer are inherited, so a twin produces the same vertex bytes. The id after a
  // twinned kind must stay free for it.
  uint32_t GetKindId() const override { return Hardware::GetKindId() + 1; }
  bool IsSoftware() const override { return true; }
};

}  // namespace

// The caller owns the kinds. The two screen kinds have no twin; each source-fed kind is followed
// directly by its own, in step with the id being one higher.
std::vector<std::unique_ptr<CBufferInterface>> CreateBufferKinds() {
  std::vector<std::unique_ptr<CBufferInterface>> kinds;
  kinds.push_back(std::make_unique<CScreenKind<kBufferTL, 0x2C4, 40>>());
  kinds.push_back(std::make_unique<CScreenKind<kBufferLine, 0xC2, 20>>());
  kinds.push_back(std::make_unique<CBasicSourceBuffer>());
  kinds.push_back(std::make_unique<CSoftwareTwin<CBasicSourceBuffer>>());
  kinds.push_back(std::make_unique<CSourceVCBuffer>());
  kinds.push_back(std::make_unique<CSoftwareTwin<CSourceVCBuffer>>());
  kinds.push_back(std::make_unique<CSourceVCBufferT2>());
  kinds.push_back(std::make_unique<CSoftwareTwin<CSourceVCBufferT2>>());
  kinds.push_back(std::make_unique<CPackedBuffer32>());
  kinds.push_back(std::make_unique<CSoftwareTwin<CPackedBuffer32>>());
  kinds.push_back(std::make_unique<CPackedBuffer24>());
  kinds.push_back(std::make_unique<CSoftwareTwin<CPackedBuffer24>>());
  return kinds;
}
