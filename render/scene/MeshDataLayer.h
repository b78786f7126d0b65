#pragma once
// One extra per-corner channel of a source mesh (lightmap coordinates): a
// table of elements and, per face, the elements of its three corners, with
// its stored form. Welding and measuring are in MeshDataLayerWeld.cpp.

#include <cstddef>
#include <cstdint>
#include <vector>

struct MeshLayerFace {
  uint16_t m_Key = 0xFFFF;
  uint16_t m_Elements[3] = {};
};
static_assert(sizeof(MeshLayerFace) == 8, "face records are stored as they are");

class CMeshDataLayer {
 public:
  static constexpr uint32_t kKindFloat = 0;
  static constexpr uint32_t kKindByte = 1;

  CMeshDataLayer() = default;
  // A layer of three zeroed elements per face, each face using its own.
  CMeshDataLayer(uint32_t kind, uint32_t components, uint32_t faceCount);

  uint32_t m_CornerCount = 0;  // elements
  uint32_t m_FaceCount = 0;
  uint32_t m_Kind = kKindFloat;
  uint32_t m_ElementSize = 0;
  float m_Range = 0.0f;
  float m_InverseRange = 0.0f;
  // The lightmap coordinate set keeps the number of lightmaps its faces'
  // keys index; other layers leave it 0.
  uint32_t m_LightmapCount = 0;
  std::vector<uint8_t> m_Data;  // m_CornerCount x m_ElementSize
  std::vector<MeshLayerFace> m_Faces;

  uint32_t GetComponentCount() const { return m_Kind == kKindByte ? m_ElementSize : m_ElementSize / 4; }
  // True when both corners use the same element.
  bool CornersMatch(uint32_t face1, uint32_t corner1, uint32_t face2, uint32_t corner2) const;
  // The two-float value at (u, v) inside the face; (0, 0) when an element
  // holds fewer than two floats.
  void SampleUV(uint32_t face, float u, float v, float out[2]) const;

  // Merges two-float elements closer than the tolerance into the first of
  // them and points the faces at the nearest kept element; answers the
  // number removed (0 for any other layer).
  uint32_t WeldElements(float tolerance);
  // Range: the largest absolute component of a float layer, at least 1.
  void MeasureRange();

  // Stored form: corner count, face count, kind, element size, range,
  // inverse range, lightmap count, the elements, then the face records.
  size_t GetSerializedSize() const { return 28 + m_Data.size() + 8 * m_Faces.size(); }
  void Write(std::vector<uint8_t>& out) const;
  // Answers the bytes taken, or 0 (the layer left empty) when the stored form
  // does not fit or a face names an element that does not exist.
  size_t Read(const uint8_t* data, size_t size);
};
