/*
 * Reads and writes a mesh's skin block, inverts its bind poses and packs the bones of the sections
 * into palettes. Read accepts two layouts and checks counts, parents, weight runs and bone
 * numbers, because the accessors and the pose pass index without checks of their own. It ends by
 * building the inverse bind poses; palettes are a separate step that must precede any palette
 * lookup. Write produces the current layout whichever one was read.
 */
#include "render/scene/SkinData.h"

#include "render/scene/UnitDirectionTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "core/files/ByteFields.h"

namespace {

// The reader refuses codes beyond the table, so every code here has an entry.
C3DVector TableNormal(uint16_t code) {
  return code < kUnitDirectionCount ? GetUnitDirectionTable()[code] : C3DVector(0.0f, 0.0f, 0.0f);
}

constexpr size_t kBoneBytes = sizeof(SkinBone);
// Two bytes of bone, two of normal code, twelve of position and four of weight, as Read takes
// them.
constexpr size_t kOlderWeightBytes = 20;

}  // namespace

size_t CSkinData::GetSerializedSize() const {
  if (m_Version != kCurrentVersion) {
    // The 18 is four header words plus the one index entry beyond the vertex count. Two bones,
    // three vertices and four weights take 18 + 232 + 6 + 80 = 336 bytes.
    return 18 + kBoneBytes * m_Bones.size() + 2 * size_t(m_VertexCount) +
           kOlderWeightBytes * m_Weights.size();
  }
  return GetWrittenSize();
}

size_t CSkinData::GetWrittenSize() const {
  // One header word more than the older layout, for the version. The same two bones, three
  // vertices and four weights take 22 + 232 + 6 + 128 = 388 bytes.
  return 22 + kBoneBytes * m_Bones.size() + 2 * size_t(m_VertexCount) + sizeof(SkinWeight) * m_Weights.size();
}

void CSkinData::Write(std::vector<uint8_t>& out) {
  // Set so that GetSerializedSize agrees with the bytes just written, even for data read from the
  // older layout.
  m_Version = kCurrentVersion;
  bytefields::PutU32(out, kCurrentVersion);
  bytefields::PutU32(out, uint32_t(m_Bones.size()));
  bytefields::PutU32(out, m_Reserved);
  bytefields::PutU32(out, m_VertexCount);
  bytefields::PutU32(out, uint32_t(m_Weights.size()));
  bytefields::PutBytes(out, m_Bones.data(), kBoneBytes * m_Bones.size());
  for (uint32_t v = 0; v <= m_VertexCount; ++v) {
    // Entries absent from the index are written as the weight total, which gives those vertices
    // empty runs.
    bytefields::PutU16(out, v < m_WeightIndex.size() ? m_WeightIndex[v] : uint16_t(m_Weights.size()));
  }
  for (const SkinWeight& w : m_Weights) {
    SkinWeight stored = w;
    stored.m_Unused = 0;
    bytefields::PutBytes(out, &stored, sizeof(stored));
  }
}

size_t CSkinData::Read(const uint8_t* data, size_t size) {
  *this = CSkinData();
  bytefields::Cursor in(data, size);
  // The older layout has no version word, so its first word is already the bone count. m_Version
  // then holds that count, and GetSerializedSize merely tests whether it differs from
  // kCurrentVersion.
  const uint32_t first = in.U32();
  const bool current = first == kCurrentVersion;
  const uint32_t boneCount = current ? in.U32() : first;
  m_Version = first;
  m_Reserved = in.U32();
  m_VertexCount = in.U32();
  const uint32_t weightCount = in.U32();
  const size_t weightBytes = current ? sizeof(SkinWeight) : kOlderWeightBytes;
  // Resets everything, so a refused block never leaves half-read bones or weights behind.
  const auto fail = [this]() {
    *this = CSkinData();
    return size_t(0);
  };
  // Every count is checked against the bytes before anything is allocated.
  if (!in.Ok() || boneCount > in.Left() / kBoneBytes) return fail();
  const size_t boneBytes = kBoneBytes * boneCount;
  // Dividing the bytes left, not multiplying the count, avoids overflow, and each subtraction uses
  // sizes already known to fit. With 300 bytes left and 2 bones, 68 remain, so at most 34 index
  // entries pass.
  if (size_t(m_VertexCount) + 1 > (in.Left() - boneBytes) / 2) return fail();
  const size_t indexBytes = 2 * (size_t(m_VertexCount) + 1);
  if (weightCount > (in.Left() - boneBytes - indexBytes) / weightBytes) return fail();

  m_Bones.resize(boneCount);
  in.Bytes(m_Bones.data(), boneBytes);
  for (uint32_t b = 0; b < boneCount; ++b) {
    SkinBone& bone = m_Bones[b];
    // Guarantees a terminator, since GetName hands this array out as a C string.
    bone.m_Name[sizeof(bone.m_Name) - 1] = '\0';
    // Bone 0 is the one root; every other bone hangs from an earlier one.
    const bool sound = b == 0 ? bone.m_Parent == -1 : bone.m_Parent >= 0 && uint32_t(bone.m_Parent) < b;
    if (!sound) return fail();
  }
  m_WeightIndex.resize(size_t(m_VertexCount) + 1);
  uint16_t previous = 0;
  for (uint16_t& entry : m_WeightIndex) {
    entry = in.U16();
    // Rising entries within the total keep each run's length non-negative and its weights in
    // bounds. Entries 0, 2, 2, 5 give vertex 0 two weights, vertex 1 none and vertex 2 three.
    if (entry < previous || entry > weightCount) return fail();
    previous = entry;
  }
  m_Weights.resize(weightCount);
  for (SkinWeight& w : m_Weights) {
    if (current) {
      in.Bytes(&w, sizeof(w));
    } else {
      w.m_Bone = in.U16();
      const uint16_t code = in.U16();
      if (code >= kUnitNormalCount) return fail();
      const C3DVector normal = TableNormal(code);
      w.m_Normal[0] = normal.x;
      w.m_Normal[1] = normal.y;
      w.m_Normal[2] = normal.z;
      for (float& p : w.m_Position) p = in.F32();
      w.m_Weight = in.F32();
    }
    w.m_Unused = 0;
    if (w.m_Bone >= boneCount) return fail();
  }
  // Catches a read past the end before any derived data is built.
  if (!in.Ok()) return fail();
  BuildInverseBindPoses();
  return in.Position();
}

void CSkinData::BuildInverseBindPoses() {
  // The bind world poses are kept aside so that a child of a bone whose pose
  // cannot be inverted still gets its parent's true pose.
  std::vector<COrientation> world(m_Bones.size());
  m_InverseBindPoses.assign(m_Bones.size(), COrientation());
  // One forward pass is enough because a parent's world pose is finished before its children need
  // it.
  for (size_t b = 0; b < m_Bones.size(); ++b) {
    const int32_t parent = m_Bones[b].m_Parent;
    world[b] = parent >= 0 && size_t(parent) < b ? world[size_t(parent)].Compose(m_Bones[b].m_Transform)
                                                 : m_Bones[b].m_Transform;
    const CMatrix4x4 m = world[b].ToMatrix4x4();
    const double det = Determinant4x4(m);
    // Only an exact zero counts as not invertible; the bone then keeps its own world pose in place
    // of an inverse.
    if (det == 0.0) {
      m_InverseBindPoses[b] = world[b];
      continue;
    }
    // The inverse is the adjugate divided by the determinant: for a uniform scale of 2 the
    // determinant is 8, and a diagonal entry of 4 becomes 0.5.
    CMatrix4x4 inverse = m.Adjugate();
    for (auto& row : inverse.m) {
      for (float& e : row) e = float(double(e) / det);
    }
    m_InverseBindPoses[b].SetFromMatrix4x4(inverse);
  }
}

// First fit in section order. With limit 4, sections {0,1,2}, {3,4} and {2,5} give palettes
// {0,1,2,5} and {3,4}, and the sections map to 0, 1 and 0.
void CSkinData::BuildPalettes(const std::vector<std::vector<int32_t>>& sectionBones, uint32_t limit) {
  std::vector<std::vector<int32_t>> groups;
  m_SectionPalettes.clear();
  std::vector<int32_t> merged;
  for (const std::vector<int32_t>& bones : sectionBones) {
    // One past the last group stands for "none fits" until the loop finds a taker.
    uint32_t taker = uint32_t(groups.size());
    for (uint32_t g = 0; g < groups.size(); ++g) {
      merged.clear();
      // set_union needs both inputs ascending and keeps the result so, which lets the group take
      // part in the next union.
      std::set_union(groups[g].begin(), groups[g].end(), bones.begin(), bones.end(),
                     std::back_inserter(merged));
      if (merged.size() <= limit) {
        groups[g] = merged;
        taker = g;
        break;
      }
    }
    // A section over the limit always ends up here, and no non-empty or empty section can join its
    // group later, as the union would stay over the limit.
    if (taker == groups.size()) groups.push_back(bones);
    m_SectionPalettes.push_back(taker);
  }
  m_PaletteSize = limit;
  m_Palettes.assign(groups.size(), std::vector<int32_t>(limit, -1));
  for (size_t g = 0; g < groups.size(); ++g) {
    // A section with more bones than a palette holds keeps the first ones.
    std::copy_n(groups[g].begin(), std::min<size_t>(limit, groups[g].size()), m_Palettes[g].begin());
  }
}

int32_t CSkinData::FindBone(const SkinBone& query) const {
  for (size_t b = 0; b < m_Bones.size(); ++b) {
    // The compare is bounded by the array size, so a query name that fills the whole array is
    // still handled.
    if (m_Bones[b].m_Id == query.m_Id &&
        std::strncmp(m_Bones[b].m_Name, query.m_Name, sizeof(query.m_Name)) == 0)
      return int32_t(b);
  }
  return -1;
}

// Pass a real bone number: -1 would match an unused palette entry. Bones cut from an oversized
// section are reported as -1.
int32_t CSkinData::FindInPalette(int32_t bone, uint32_t section) const {
  if (section >= m_SectionPalettes.size() || m_SectionPalettes[section] >= m_Palettes.size()) return -1;
  const std::vector<int32_t>& palette = m_Palettes[m_SectionPalettes[section]];
  for (size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == bone) return int32_t(i);
  }
  return -1;
}

// BuildInverseBindPoses compares the result with exactly zero, so the terms are widened to double
// before any product is formed.
double Determinant4x4(const CMatrix4x4& matrix) {
  double a[4][4];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) a[i][j] = matrix.m[i][j];
  }
  // Cofactor expansion along the first row, through the 2x2 minors of the
  // lower two rows.
  const double s0 = a[2][0] * a[3][1] - a[2][1] * a[3][0];
  const double s1 = a[2][0] * a[3][2] - a[2][2] * a[3][0];
  const double s2 = a[2][0] * a[3][3] - a[2][3] * a[3][0];
  const double s3 = a[2][1] * a[3][2] - a[2][2] * a[3][1];
  const double s4 = a[2][1] * a[3][3] - a[2][3] * a[3][1];
  const double s5 = a[2][2] * a[3][3] - a[2][3] * a[3][2];
  // Each c is the 3x3 minor left when the first row and one column are removed, built from row 1
  // and the 2x2 minors; the signs alternate in the final sum.
  const double c0 = a[1][1] * s5 - a[1][2] * s4 + a[1][3] * s3;
  const double c1 = a[1][0] * s5 - a[1][2] * s2 + a[1][3] * s1;
  const double c2 = a[1][0] * s4 - a[1][1] * s2 + a[1][3] * s0;
  const double c3 = a[1][0] * s3 - a[1][1] * s1 + a[1][2] * s0;
  return a[0][0] * c0 - a[0][1] * c1 + a[0][2] * c2 - a[0][3] * c3;
}
