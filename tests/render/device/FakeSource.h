/*
 * Generates geometry from a list of part sizes instead of loading it. The constructor turns the
 * sizes into running offsets and totals, and the section queries read those back. Positions are
 * computed from part and vertex number, while normal, colour, texture, warp and skin values are
 * one public field each, shared by all vertices, which a test may change before buffering.
 */
#pragma once
// A source of parts with computed vertices, and a shader that only names
// its buffer kind: enough to buffer, update and draw without meshes.

#include <cstdint>
#include <vector>

#include "render/device/RenderableSource.h"
#include "render/device/ShaderInterface.h"

// Vertex i of part s lies at (s * 1000 + i, 2 i, -i); its triangles are
// (i, i + 1, i + 2) within the part.
class CFakeSource : public CRenderableSource {
 public:
  struct Part {
    uint32_t vertices = 0;
    uint32_t triangles = 0;
  };
  // Parts {4, 2} and {3, 1} give first vertices 0 and 4 and first faces 0 and 2. The offsets are
  // computed only here, so changing m_Parts later leaves them out of date.
  explicit CFakeSource(std::vector<Part> parts = {{3, 1}}) : m_Parts(std::move(parts)) {
    for (const Part& part : m_Parts) {
      m_FirstVertexOf.push_back(m_VertexCount);
      m_FirstFaceOf.push_back(m_TriangleCount);
      m_VertexCount += part.vertices;
      m_TriangleCount += part.triangles;
    }
  }

  uint32_t GetSectionCount() const override { return static_cast<uint32_t>(m_Parts.size()); }
  uint32_t GetSectionFaceCount(uint32_t s) const override { return m_Parts[s].triangles; }
  uint32_t GetSectionVertexCount(uint32_t s) const override { return m_Parts[s].vertices; }
  uint32_t GetSectionFirstVertex(uint32_t s) const override { return m_FirstVertexOf[s]; }
  uint32_t GetSectionFirstFace(uint32_t s) const override { return m_FirstFaceOf[s]; }
  // Indices count from the start of the whole source and wrap within the part: with first vertex 4
  // and four vertices, triangle 3 is (7, 4, 5). A part with triangles needs at least one vertex,
  // and indices must fit in 16 bits.
  void GetSectionTriangle(uint32_t s, uint32_t i, uint16_t* out) const override {
    const uint32_t first = m_FirstVertexOf[s];
    const uint32_t count = m_Parts[s].vertices;
    for (uint32_t k = 0; k < 3; ++k) out[k] = static_cast<uint16_t>(first + (i + k) % count);
  }
  // Vertex 2 of part 1 lies at (1002, 4, -2), so a position tells which vertex it came from,
  // unless m_FixedPosition puts them all at m_Position.
  void GetVertexPosition(uint32_t s, uint32_t i, C3DVector* out) const override {
    *out = m_FixedPosition ? m_Position : C3DVector(s * 1000.0f + i, 2.0f * i, -1.0f * i);
  }
  void GetVertexNormal(uint32_t, uint32_t, C3DVector* out) const override { *out = m_Normal; }
  // The colour channel writes one 32-bit value, any other channel two floats, so out must have
  // room for the one requested.
  bool GetVertexChannel(uint32_t, uint32_t, uint32_t channel, void* out) const override {
    if (channel == kChannelColour) {
      *static_cast<uint32_t*>(out) = m_Colour;
    } else {
      const float* pair = channel == kChannelTexture0 ? m_Texture0 : m_Texture1;
      static_cast<float*>(out)[0] = pair[0];
      static_cast<float*>(out)[1] = pair[1];
    }
    return true;
  }
  void GetVertexWarp(uint32_t* out, uint32_t, uint32_t) const override { *out = m_Warp; }
  void GetVertexSkinWeights(uint32_t, uint32_t, uint32_t* weights, uint32_t* indices) const override {
    *weights = m_Weights;
    *indices = m_Indices;
  }

  std::vector<Part> m_Parts;
  std::vector<uint32_t> m_FirstVertexOf;
  std::vector<uint32_t> m_FirstFaceOf;
  C3DVector m_Position;
  bool m_FixedPosition = false;
  C3DVector m_Normal{0.0f, 0.0f, 1.0f};
  uint32_t m_Colour = 0xFF808080u;
  float m_Texture0[2] = {0.25f, 0.5f};
  float m_Texture1[2] = {0.5f, 1.0f};
  uint32_t m_Warp = 0;
  uint32_t m_Weights = 0;
  uint32_t m_Indices = 0;
};

class CKindShader : public CShaderInterface {
 public:
  // The default id 3 and the format 0x112 match those of the manager's fixed shader 3.
  explicit CKindShader(int32_t kind, int32_t id = 3) : m_Kind(kind), m_Id(id) {}
  int32_t GetId() override { return m_Id; }
  uint32_t GetVertexShader() override { return 0x112; }
  int32_t GetBufferKind() override { return m_Kind; }
  bool Create() override { return true; }
  int32_t m_Kind;
  int32_t m_Id;
};
