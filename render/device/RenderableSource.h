#pragma once
// A drawable resource as the renderer sees it: its shader, where its vertices
// and triangles lie in the shared buffers, how its packed vertices are
// decoded, and the geometry queries the buffers are filled from. Meshes,
// terrain and imposters derive from it; the source owns these fields, the
// renderer writes the first seven when it buffers the source.
//
// The class lives with the renderer because the renderer's buffers and
// shaders read it; the scene's header render/scene/RenderableSource.h is
// the one scene code includes.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CMaterial;
class CShaderInterface;
class CTexture;

inline constexpr int32_t kSourceNotBuffered = -2;
inline constexpr int32_t kSourceWaitingForBuffer = -1;

// Source flag bits.
inline constexpr uint32_t kSourceRefraction = 0x1;
inline constexpr uint32_t kSourceLightmap = 0x2;
inline constexpr uint32_t kSourceVertexColour = 0x4;
inline constexpr uint32_t kSourceAlwaysTransparent = 0x10;
inline constexpr uint32_t kSourceOpacityKeepsOpaque = 0x20;
inline constexpr uint32_t kSourceDefaultPool = 0x40;
inline constexpr uint32_t kSourceMesh = 0x80;

// Attribute channels of a vertex.
inline constexpr uint32_t kChannelTexture0 = 0;  // two floats
inline constexpr uint32_t kChannelColour = 1;    // u32
inline constexpr uint32_t kChannelTexture1 = 2;  // two floats

// How a skinned source's bones are divided among its parts.
struct CSkinPaletteRecord {
  uint32_t m_MaxBonesPerVertex = 0;
  // Bone slots of one sub-palette.
  uint32_t m_BoneCount = 0;
  // The sub-palette of each part.
  std::vector<int32_t> m_PartPalette;
  // Per sub-palette, m_BoneCount joint indices (-1 = no bone).
  std::vector<std::vector<int32_t>> m_Palettes;

  int32_t GetPartPalette(uint32_t part) const {
    return part < m_PartPalette.size() ? m_PartPalette[part] : 0;
  }
};

// The wave warp of a source: factors, its own clock and two reference
// vectors the wind turns.
struct CSpaceWarpRecord {
  float m_Speed = 0.0f;
  float m_Amplitude = 0.0f;
  float m_Rate = 0.0f;
  float m_Fourth = 0.0f;
  float m_Refraction = 0.0f;
  double m_LastUpdate = 0.0;
  float m_Phase[2] = {0.0f, 0.0f};
  C3DVector m_Reference[2];
};

// A number of its own for every source object, a copy included; the sort
// key is made from it so that it does not depend on where the object lives.
class CSourceId {
 public:
  CSourceId() : m_Value(Next()) {}
  CSourceId(const CSourceId&) : m_Value(Next()) {}
  CSourceId& operator=(const CSourceId&) { return *this; }
  uint32_t Get() const { return m_Value; }

 private:
  static uint32_t Next();
  uint32_t m_Value;
};

class CRenderableSource {
 public:
  CRenderableSource() = default;
  CRenderableSource(const CRenderableSource&) = default;
  CRenderableSource& operator=(const CRenderableSource&) = default;
  // A buffered source asks the current renderer to forget it.
  virtual ~CRenderableSource();

  // Geometry queries (s = part, i = index within the part). The base has no
  // parts.
  // A skinned source divides its palette into sub-palettes of at most that
  // many bones.
  virtual void BuildBonePalettes(uint32_t /*boneLimit*/) {}
  virtual uint32_t GetSectionCount() const { return 0; }
  virtual uint32_t GetSectionId(uint32_t i) const { return i; }
  virtual uint32_t GetSectionFaceCount(uint32_t /*s*/) const { return 0; }
  virtual uint32_t GetSectionVertexCount(uint32_t /*s*/) const { return 0; }
  virtual uint32_t GetSectionFirstVertex(uint32_t /*s*/) const { return 0; }
  virtual uint32_t GetSectionFirstFace(uint32_t /*s*/) const { return 0; }
  // The three vertex indices of a triangle, relative to the source.
  virtual void GetSectionTriangle(uint32_t /*s*/, uint32_t /*i*/, uint16_t* /*out3*/) const {}
  virtual void GetSectionFaceCenter(uint32_t /*s*/, uint32_t /*i*/, C3DVector* /*out*/) const {}
  // A box, in the source's own frame, around everything part s draws; false
  // when the source does not know one.
  virtual bool GetSectionBounds(uint32_t /*s*/, CBox& /*out*/) const { return false; }
  virtual void GetVertexPosition(uint32_t /*s*/, uint32_t /*i*/, C3DVector* /*out*/) const {}
  virtual void GetVertexNormal(uint32_t /*s*/, uint32_t /*i*/, C3DVector* /*out*/) const {}
  // Channel 0 and 2: two floats; channel 1: a u32 colour.
  virtual bool GetVertexChannel(uint32_t /*s*/, uint32_t /*i*/, uint32_t /*channel*/, void* /*out*/) const {
    return false;
  }
  virtual void GetVertexWarp(uint32_t* out, uint32_t /*s*/, uint32_t /*i*/) const { *out = 0; }
  virtual void GetVertexSkinWeights(uint32_t /*s*/, uint32_t /*i*/, uint32_t* /*weights*/,
                                    uint32_t* /*indices*/) const {}
  // Materials (the textures of the parts).
  virtual uint32_t GetTextureCount() const { return 0; }
  virtual CTexture* GetTexture(uint32_t /*n*/) const { return nullptr; }
  // The material record of material n (texture transform, reflection,
  // refraction), null when the source has none.
  virtual const CMaterial* GetMaterial(uint32_t /*n*/) const { return nullptr; }

  // Groups drawables by source for batched drawing: equal keys mean the
  // same source. It mixes the source's own number with whether it has data
  // and with its buffer, so a source that gains data or buffers changes key.
  uint32_t GetSortKey() const;
  uint32_t GetSourceId() const { return m_SourceId.Get(); }

  CShaderInterface* m_Shader = nullptr;
  int32_t m_VertexBufferEntry = kSourceNotBuffered;  // -1 waiting, else the entry
  int32_t m_IndexBufferEntry = kSourceNotBuffered;
  uint32_t m_FirstVertex = 0;
  uint32_t m_FirstTriangle = 0;
  uint32_t m_VertexCount = 0;
  uint32_t m_TriangleCount = 0;
  // Counts the buffer manager's writes of the source's vertices (the build,
  // a rebuild after a lost device, part and vertex updates), so that a
  // source whose vertices change with time can tell whether its buffers
  // still hold what it last had written.
  uint32_t m_BufferWrites = 0;
  // The rasterizer's frame (its presents so far, plus one) in which a draw
  // last read the source's buffers; 0 before the first. Parts of a source
  // no draw of the frame has read yet are written without waiting for the
  // device.
  uint32_t m_DrawnInFrame = 0;
  // Packed positions scale back by these; the fourth is the texture range.
  float m_Decompress[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const CSkinPaletteRecord* m_SkinPalette = nullptr;
  CSpaceWarpRecord* m_SpaceWarp = nullptr;
  // The render flags (kSource... bits): bit 0 refraction candidate, bit 1
  // lightmap, bit 2 vertex colour, 0x10 always transparent, 0x20 opacity
  // keeps it opaque, bit 6 wants default-pool buffers, 0x80 a source mesh.
  uint32_t m_SourceFlags = 0;
  float m_PositionRange = 0.0f;

  // The vertex data; null until loaded.
  const void* m_pData = nullptr;
  // Filled by the subclasses (counts, quantisation, skin and warp blocks).
  uint32_t m_Words[10] = {};
  // Bounding sphere and box in the source's frame.
  C3DVector m_Centre;
  CBox m_Bounds;
  // Radius about the source's own origin.
  float m_OriginRadius = 0.0f;
  float m_Radius = 0.0f;
  // How an instance's fade is shaped: 1 nearest, 2 floor, 3 ceiling, else
  // kept as it is.
  uint32_t m_FadeMode = 0;

 private:
  CSourceId m_SourceId;
};
