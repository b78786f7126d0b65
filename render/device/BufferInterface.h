#pragma once
// The vertex layouts the renderer keeps sources in. Each kind is a small
// stateless object: its format code (or, for the packed kinds, a
// vertex-shader declaration), its stride, and the writer that converts one
// vertex of a source's part into the layout. The software twins differ only
// in their index and in asking for buffers made for software vertex
// processing.

#include <cstdint>
#include <memory>
#include <vector>

class CRenderableSource;

enum BufferKindId : uint32_t {
  kBufferTL = 0,
  kBufferLine = 1,
  kBufferBasicSource = 2,
  kBufferBasicSourceSoftware = 3,
  kBufferSourceVC = 4,
  kBufferSourceVCSoftware = 5,
  kBufferSourceT2 = 6,
  kBufferSourceT2Software = 7,
  kBufferPacked32 = 8,
  kBufferPacked32Soft = 9,
  kBufferPacked24 = 10,
  kBufferPacked24Soft = 11,
  kBufferKindCount = 12,
};

class CBufferInterface {
 public:
  virtual ~CBufferInterface() = default;
  virtual uint32_t GetKindId() const = 0;
  // The fixed-function vertex format; 0 for the packed kinds.
  virtual uint32_t GetFVF() const = 0;
  virtual uint32_t GetStride() const = 0;
  // Appends the declaration tokens for the stream (packed kinds only).
  virtual void GetDeclaration(std::vector<uint32_t>& /*tokens*/, uint32_t /*stream*/) const {}
  virtual bool Reserved(uint32_t /*value*/) const { return false; }
  virtual bool IsSoftware() const { return false; }
  virtual void WriteVertex(const CRenderableSource& /*source*/, uint32_t /*part*/, uint32_t /*vertex*/,
                           uint8_t* /*destination*/) const {}
};

// The twelve kinds in index order.
std::vector<std::unique_ptr<CBufferInterface>> CreateBufferKinds();

// The packed values of the layouts, shared with tests and shaders.
// trunc((value + range) * (32767.5 / range) + 0.5); scale 0 when range <= 0.
uint16_t QuantiseToRange(float value, float range);
// trunc((n + 1) * 127.5 + 0.5)
uint8_t QuantiseNormal(float n);
