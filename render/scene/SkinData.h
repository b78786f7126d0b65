#pragma once
// The skin of a skinned mesh: its bones with their bind poses, the bone
// weights of every vertex (positions and normals in the bone's own space),
// the inverse bind poses derived from the bones, and the bone palettes of the
// mesh's sections that the vertex shaders index.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"
#include "core/math/Matrix4x4.h"
#include "core/math/Orientation.h"

// One bone, laid out as the mesh file stores it.
struct SkinBone {
  COrientation m_Transform;  // bind pose relative to the parent bone
  int32_t m_Parent = -1;     // -1 for the root
  char m_Name[60] = {};
  uint32_t m_Id = 0;
};
static_assert(sizeof(COrientation) == 48 && sizeof(SkinBone) == 116,
              "bone records are read as they are stored");

struct SkinWeight {
  uint16_t m_Bone = 0;
  uint16_t m_Unused = 0;
  float m_Normal[3] = {};    // in the bone's space
  float m_Position[3] = {};  // in the bone's space
  float m_Weight = 0.0f;
};
static_assert(sizeof(SkinWeight) == 32, "weight records are read as they are stored");

// The older skin layout stores normals as codes into the unit-direction
// table; a code at or above the count is refused.
inline constexpr uint32_t kUnitNormalCount = 5120;

class CSkinData {
 public:
  static constexpr uint32_t kCurrentVersion = 100;

  uint32_t m_Version = kCurrentVersion;
  std::vector<SkinBone> m_Bones;
  std::vector<COrientation> m_InverseBindPoses;
  uint32_t m_Reserved = 0;
  uint32_t m_VertexCount = 0;
  std::vector<uint16_t> m_WeightIndex;  // m_VertexCount + 1 entries
  std::vector<SkinWeight> m_Weights;
  uint32_t m_PaletteSize = 0;
  std::vector<std::vector<int32_t>> m_Palettes;
  std::vector<uint32_t> m_SectionPalettes;

  // Bytes of the stored layout that matches m_Version.
  size_t GetSerializedSize() const;
  // Bytes of the current layout, the one Write produces.
  size_t GetWrittenSize() const;
  // Appends the current layout; the data counts as current afterwards.
  void Write(std::vector<uint8_t>& out);
  // Reads either layout from data[0, size) and builds the inverse bind poses.
  // Answers the bytes taken, or 0 (the data left empty) when the block does
  // not fit or contradicts itself (a bone whose parent is not an earlier
  // bone, a second root, a weight of a bone that does not exist, weight runs
  // that go backwards or past the weights, a normal code beyond the table).
  size_t Read(const uint8_t* data, size_t size);

  // The first bone with the query's id and exactly its name, or -1.
  int32_t FindBone(const SkinBone& query) const;
  uint32_t GetWeightCount(uint32_t vertex) const { return m_WeightIndex[vertex + 1] - m_WeightIndex[vertex]; }
  const SkinWeight& GetWeight(uint32_t vertex, uint32_t k) const {
    return m_Weights[m_WeightIndex[vertex] + k];
  }
  uint32_t GetPaletteSize() const { return m_PaletteSize; }
  const std::vector<int32_t>& GetPalette(uint32_t section) const {
    return m_Palettes[m_SectionPalettes[section]];
  }
  uint32_t GetSectionPalette(uint32_t section) const { return m_SectionPalettes[section]; }
  // The bone's place in the section's palette, or -1.
  int32_t FindInPalette(int32_t bone, uint32_t section) const;

  void BuildInverseBindPoses();
  // Gathers the sections into palettes of at most limit bones: each section's
  // bones (ascending) join the first palette that can take them all, else
  // start a palette of their own. Every palette holds limit entries, its
  // bones ascending, the rest -1.
  void BuildPalettes(const std::vector<std::vector<int32_t>>& sectionBones, uint32_t limit);
};

// The determinant in double precision.
double Determinant4x4(const CMatrix4x4& m);
