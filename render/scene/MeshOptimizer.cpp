// The vertex-buffer optimiser of the source mesh and the per-vertex reads
// that fill the buffers from its section table.
//
// Faces are grouped by draw state (material, then the face key of every data
// layer), each group is cut into spatially compact sections, sections are cut
// again under the bone limit, equal corners become one section vertex, and
// the triangle-order module orders each section for the vertex cache. The
// faces are then physically reordered so that every section is a contiguous
// run of faces, which is what the section table records.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "core/text/KeyValueParser.h"
#include "platform/tristrip/TriStrip.h"
#include "render/device/Texture.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/UnitDirectionTable.h"

namespace {

// A face with this material number has no material. The optimiser ranks such faces 0, in front of
// the others, and ReorderMaterials leaves the number as it is.
constexpr uint32_t kNoMaterial = 0xFFFFFFFF;
// Joints of this type keep material numbers inside their payload, so ReorderMaterials has to
// rewrite them along with the faces.
constexpr uint32_t kMaterialReferenceJoint = 50001;
// Counts the section vertices of the whole mesh, not of one section: the section table stores its
// indices as 16-bit numbers that run on from section to section, so 65535 is the highest usable
// one.
constexpr size_t kMaxSectionVertices = 65536;
constexpr size_t kLayerChannelBytes = 8;
// Faces are joined into one cluster when their boxes, grown by this much on
// every side, overlap.
constexpr float kClusterGrowth = 1.01f;

// An axis-aligned box that starts inside out, so the first point added sets both corners. An empty
// box must not be added to another: its FLT_MAX corners would be taken as points and stretch the
// target over everything.
struct Bounds {
  C3DVector lo{FLT_MAX, FLT_MAX, FLT_MAX};
  C3DVector hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};

  void Add(const C3DVector& p) {
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  void Add(const Bounds& b) {
    Add(b.lo);
    Add(b.hi);
  }
  // Boxes that only touch overlap.
  bool Overlaps(const Bounds& b) const {
    for (int k = 0; k < 3; ++k) {
      if (lo[k] > b.hi[k] || b.lo[k] > hi[k]) return false;
    }
    return true;
  }
  // Negative extents count as 0, which gives an empty box no volume. A flat box has none either;
  // the clusters compared by volume avoid that because their boxes were grown first.
  float Volume() const {
    float v = 1.0f;
    for (int k = 0; k < 3; ++k) v *= std::max(0.0f, hi[k] - lo[k]);
    return v;
  }
  float Extent(int k) const { return hi[k] - lo[k]; }
};

struct Cluster {
  Bounds box;
  std::vector<uint32_t> faces;
};

}  // namespace

// --- Data layers --------------------------------------------------------

bool CMeshDataLayer::CornersMatch(uint32_t face1, uint32_t corner1, uint32_t face2, uint32_t corner2) const {
  // Compares element numbers, not the data behind them: two elements holding equal bytes still
  // count as different. A face or corner out of range matches nothing, itself included.
  if (face1 >= m_Faces.size() || face2 >= m_Faces.size() || corner1 > 2 || corner2 > 2) return false;
  return m_Faces[face1].m_Elements[corner1] == m_Faces[face2].m_Elements[corner2];
}

// Interpolates the layer's first two floats at a barycentric place: u weighs the second corner, v
// the third, and the first takes the rest. The result stays (0, 0) when the face is unknown, the
// elements are too small or an element lies outside the data.
void CMeshDataLayer::SampleUV(uint32_t face, float u, float v, float out[2]) const {
  out[0] = out[1] = 0.0f;
  if (face >= m_Faces.size() || m_ElementSize < 8) return;
  float e[3][2];
  for (int c = 0; c < 3; ++c) {
    const size_t at = size_t(m_Faces[face].m_Elements[c]) * m_ElementSize;
    if (at + 8 > m_Data.size()) return;
    std::memcpy(e[c], m_Data.data() + at, 8);
  }
  // p and q lie on the edges from the first and third corner towards the second, and k is the way
  // from p to q. With u = 0.5 and v = 0.25, k is 0.5 and the corner weights come to 0.25, 0.5 and
  // 0.25. At u = 1 both points are the second corner, so k = 0 avoids the division by zero.
  const float k = u < 1.0f ? v / (1.0f - u) : 0.0f;
  for (int i = 0; i < 2; ++i) {
    const float p = e[0][i] + (e[1][i] - e[0][i]) * u;
    const float q = e[2][i] + (e[1][i] - e[2][i]) * u;
    out[i] = p + (q - p) * k;
  }
}

// --- Joints and texture classes -----------------------------------------

void CShadedMesh::FindJointsByName(const char* key, std::vector<uint32_t>& out) const {
  // Matches are appended in joint order and earlier contents of the list are kept, so a caller
  // that wants only these joints passes an empty list.
  for (uint32_t j = 0; j < m_Joints.size(); ++j) {
    const char* text = GetJointData(j);
    if (text != nullptr && key != nullptr && HasKey(text, key)) out.push_back(j);
  }
}

void CShadedMesh::FindJointsByTypeAndName(const char* key, uint32_t type, std::vector<uint32_t>& out) const {
  for (uint32_t j = 0; j < m_Joints.size(); ++j) {
    if (m_Joints[j].m_Type != type) continue;
    const char* text = GetJointData(j);
    if (text != nullptr && key != nullptr && HasKey(text, key)) out.push_back(j);
  }
}

// The result is a sort key: the optimiser orders materials by ascending class, and equal classes
// keep their order. The tests run from special to general, so their sequence matters.
uint32_t CShadedMesh::GetMaterialDrawClass(const CTexture* texture) {
  if (texture == nullptr) return 0;
  const uint32_t format = texture->GetRenderWord() & kRenderClassMask;
  const bool alpha = (texture->GetRenderWord() & kRenderHasAlpha) != 0;
  const uint32_t blend = texture->GetFlags() & kTextureBlendModeMask;
  // Class 0x200 is kept out of the plain opaque class even without alpha or a blend mode, so that
  // it reaches its own case below and is ordered by its option.
  if (!alpha && blend == 0 && format != 0x200) return 1;
  if (format == 0x400) return 2;
  if (format == 0x100) return 3;
  if (format == 0x200) return 4 + texture->GetOption();
  if (blend == 0) return format == 0x300 ? 1000 : 6;
  return 4 + texture->GetOption();
}

// Derives the texture flags from the textures the faces really use, then does the same for the
// children. It has to run again after faces change material or textures are replaced, since the
// flags are stored and not computed on reading.
uint32_t CShadedMesh::ClassifyTextures() {
  // Face materials are numbered in the root's table, so a child must look its textures up there
  // and not in its own arrays.
  const CShadedMesh* root = m_Root != nullptr ? m_Root : this;
  bool flagged = false;
  bool allClass200 = true;
  for (uint32_t f = 0; f < m_FaceCount && f < m_Faces.size(); ++f) {
    const uint32_t m = m_Faces[f].m_Material;
    const CTexture* texture =
        m < root->m_MaterialCount && m < root->m_DrawTextures.size() ? root->m_DrawTextures[m] : nullptr;
    if (texture == nullptr) {
      // A face without a texture breaks the "all faces are class 0x200" property, but has no say
      // in the flagged one. A mesh with no faces keeps allClass200 true.
      allClass200 = false;
      continue;
    }
    if ((texture->GetRenderWord() & kRenderClass3) != 0) flagged = true;
    if ((texture->GetRenderWord() & kRenderClassMask) != 0x200) allClass200 = false;
  }
  const auto setFlag = [this](uint32_t flag, bool on) { m_Flags = on ? m_Flags | flag : m_Flags & ~flag; };
  setFlag(meshflags::kFlaggedTexture, flagged);
  setFlag(meshflags::kAllClass200, allClass200);
  // The tree flag covers this mesh and everything below it. Each child is classified before its
  // flag is read, so the result travels up from the leaves.
  bool tree = flagged;
  for (CShadedMesh* child : m_Children) {
    if (child == nullptr) continue;
    child->ClassifyTextures();
    tree = tree || (child->m_Flags & meshflags::kTreeFlaggedTexture) != 0;
  }
  setFlag(meshflags::kTreeFlaggedTexture, tree);
  // The source flags mirror the two per-mesh results, not the tree flag. Both are set or cleared
  // explicitly, so a second run leaves no stale bit.
  m_SourceFlags =
      flagged ? m_SourceFlags | kSourceAlwaysTransparent : m_SourceFlags & ~kSourceAlwaysTransparent;
  m_SourceFlags =
      allClass200 ? m_SourceFlags | kSourceOpacityKeepsOpaque : m_SourceFlags & ~kSourceOpacityKeepsOpaque;
  return m_Flags;
}

void CShadedMesh::RemoveLayer(uint32_t layer, bool recursive) {
  // The slot is emptied and not erased, because layers are addressed by their index and later ones
  // must keep theirs. Only empty slots at the end are dropped. Hence a null entry in m_DataLayers
  // is normal and every loop over the layers has to test for it.
  if (layer < m_DataLayers.size()) m_DataLayers[layer].reset();
  while (!m_DataLayers.empty() && !m_DataLayers.back()) m_DataLayers.pop_back();
  if (!recursive) return;
  for (CShadedMesh* child : m_Children) {
    if (child != nullptr) child->RemoveLayer(layer, true);
  }
}

void CShadedMesh::CreateVertexSet(uint32_t index, uint32_t floats, bool recursive) {
  // Slots skipped by a high index stay null. A layer already at the index is replaced and its
  // contents are lost.
  if (m_DataLayers.size() <= index) m_DataLayers.resize(size_t(index) + 1);
  m_DataLayers[index] = std::make_unique<CMeshDataLayer>(CMeshDataLayer::kKindFloat, floats, m_FaceCount);
  if (!recursive) return;
  for (CShadedMesh* child : m_Children) {
    if (child != nullptr) child->CreateVertexSet(index, floats, true);
  }
}

namespace {
// Lowers the caller's running minimum over the lightmap coordinates, u and v alike, of this mesh
// and all its descendants. Elements that reach past the end of the data are passed over.
void SmallestLightmapCoordinate(const CShadedMesh& mesh, float& smallest) {
  if (const CMeshDataLayer* set = mesh.GetLightmapSet(); set != nullptr && set->m_ElementSize >= 8) {
    for (const MeshLayerFace& face : set->m_Faces) {
      for (uint16_t element : face.m_Elements) {
        const size_t at = size_t(element) * set->m_ElementSize;
        if (at + 8 > set->m_Data.size()) continue;
        float uv[2];
        std::memcpy(uv, set->m_Data.data() + at, 8);
        smallest = std::min(smallest, std::min(uv[0], uv[1]));
      }
    }
  }
  for (const CShadedMesh* child : mesh.m_Children) {
    if (child != nullptr) SmallestLightmapCoordinate(*child, smallest);
  }
}
}  // namespace

uint32_t CShadedMesh::GetLightmapSize() const {
  float smallest = FLT_MAX;
  SmallestLightmapCoordinate(*this, smallest);
  // Without any lightmap coordinate, or with one at or below zero, no size can be derived and 256
  // is used.
  if (!(smallest > 0.0f) || smallest == FLT_MAX) return 256;
  // A stray tiny coordinate must not ask the bake for a texture of
  // gigabytes: the edge stays within what a texture may have.
  const float edge = std::floor(1.0f / (2.0f * smallest) + 0.5f);
  return uint32_t(std::clamp(edge, 1.0f, 4096.0f));
}

// --- Corner equality -----------------------------------------------------

bool CShadedMesh::CornersMatch(uint32_t face1, uint32_t corner1, uint32_t face2, uint32_t corner2) const {
  if (face1 >= m_Faces.size() || face2 >= m_Faces.size() || face1 >= m_FaceIndices.size() ||
      face2 >= m_FaceIndices.size() || corner1 > 2 || corner2 > 2) {
    return false;
  }
  const MeshCorner& a = m_Faces[face1].m_Corners[corner1];
  const MeshCorner& b = m_Faces[face2].m_Corners[corner2];
  if (m_FaceIndices[face1].m_Vertices[corner1] != m_FaceIndices[face2].m_Vertices[corner2] ||
      a.m_TexCoord != b.m_TexCoord || a.m_Normal != b.m_Normal || a.m_Colour != b.m_Colour) {
    return false;
  }
  for (const auto& layer : m_DataLayers) {
    if (layer && !layer->CornersMatch(face1, corner1, face2, corner2)) return false;
  }
  return true;
}

// --- Spatial sections ----------------------------------------------------

void CShadedMesh::BuildSpatialSections(const std::vector<uint32_t>& faces, uint32_t faceLimit,
                                       const C3DVector& splitSize,
                                       std::vector<std::vector<uint32_t>>& out) const {
  // Works on faces of one draw state and appends its sections to out. Each input face ends up in
  // exactly one of them: it gets one bin, clusters are only merged or divided whole face by whole
  // face, and nothing is dropped.
  const C3DVector* positions = GetPositions();
  if (positions == nullptr) return;
  const auto vertex = [&](uint32_t f, int c) -> const C3DVector& {
    return positions[m_FaceIndices[f].m_Vertices[c]];
  };
  const auto faceBox = [&](uint32_t f) {
    Bounds b;
    for (int c = 0; c < 3; ++c) b.Add(vertex(f, c));
    return b;
  };
  const auto centroid = [&](uint32_t f) {
    return (vertex(f, 0) + vertex(f, 1) + vertex(f, 2)) * (1.0f / 3.0f);
  };

  // Designer split boxes take their faces first; the rest form the last bin.
  std::vector<uint32_t> splitJoints;
  FindJointsByName("sectionSplit", splitJoints);
  std::vector<std::vector<uint32_t>> bins(splitJoints.size() + 1);
  for (uint32_t f : faces) {
    size_t bin = splitJoints.size();
    // The first box that the face touches wins, so the joint order decides where split boxes
    // overlap each other.
    for (size_t s = 0; s < splitJoints.size() && bin == splitJoints.size(); ++s) {
      const CXFormBlob& joint = m_Joints[splitJoints[s]];
      if (joint.m_Type != kJointBox || joint.GetPayloadSize() < 24) continue;
      // Adding the two payload corners as points sorts them per axis, so the box is right
      // whichever corner is stored first.
      Bounds split;
      split.Add(C3DVector(bytefields::F32(joint.GetPayload()), bytefields::F32(joint.GetPayload() + 4),
                          bytefields::F32(joint.GetPayload() + 8)));
      split.Add(C3DVector(bytefields::F32(joint.GetPayload() + 12), bytefields::F32(joint.GetPayload() + 16),
                          bytefields::F32(joint.GetPayload() + 20)));
      // The face is moved into the joint's own space, by its offset from the joint's position
      // along the three rotation rows, so that a turned split box can be tested as an axis-aligned
      // one. The test uses the face's box, so a face can be taken when only its box touches.
      Bounds local;
      for (int c = 0; c < 3; ++c) {
        const C3DVector d = vertex(f, c) - joint.m_Position;
        local.Add(C3DVector(d.Dot(C3DVector(joint.m_Rotation[0], joint.m_Rotation[1], joint.m_Rotation[2])),
                            d.Dot(C3DVector(joint.m_Rotation[3], joint.m_Rotation[4], joint.m_Rotation[5])),
                            d.Dot(C3DVector(joint.m_Rotation[6], joint.m_Rotation[7], joint.m_Rotation[8]))));
      }
      if (local.Overlaps(split)) bin = s;
    }
    bins[bin].push_back(f);
  }

  // A limit of 0 is raised to 1, since twice the limit is the bound above which a cluster must be
  // divided.
  const uint32_t limit = std::max<uint32_t>(faceLimit, 1);
  // The face count is tested first and holds for any cluster: with a limit of 16000, 32000 faces
  // may stay together and 32001 may not. The size test spares clusters of fewer than five faces,
  // so a few large triangles are not cut into single-face sections.
  const auto needsSplit = [&](const Cluster& c) {
    if (c.faces.size() > 2 * size_t(limit)) return true;
    if (c.faces.size() < 5) return false;
    for (int k = 0; k < 3; ++k) {
      if (c.box.Extent(k) > splitSize[k]) return true;
    }
    return false;
  };

  for (const std::vector<uint32_t>& bin : bins) {
    // Clusters of faces whose grown boxes overlap, transitively.
    std::vector<Cluster> clusters;
    for (uint32_t f : bin) {
      Cluster current;
      current.box = faceBox(f);
      const C3DVector grow(kClusterGrowth, kClusterGrowth, kClusterGrowth);
      current.box.lo = current.box.lo - grow;
      current.box.hi = current.box.hi + grow;
      current.faces.push_back(f);
      // Each merge enlarges the box, which may then reach a cluster it missed before, so the
      // search starts again until nothing overlaps. That keeps the boxes in the list free of
      // overlap with one another. The hit's faces and box must be taken before the erase, which
      // invalidates it.
      for (;;) {
        auto hit = std::find_if(clusters.begin(), clusters.end(),
                                [&](const Cluster& c) { return c.box.Overlaps(current.box); });
        if (hit == clusters.end()) break;
        std::vector<uint32_t> merged = std::move(hit->faces);
        merged.insert(merged.end(), current.faces.begin(), current.faces.end());
        current.faces = std::move(merged);
        current.box.Add(hit->box);
        clusters.erase(hit);
      }
      clusters.push_back(std::move(current));
    }

    // Clusters under the face limit join the cluster they enlarge least.
    for (size_t i = 0; i < clusters.size();) {
      if (clusters[i].faces.size() >= limit || clusters.size() < 2) {
        ++i;
        continue;
      }
      size_t best = SIZE_MAX;
      float bestGrowth = FLT_MAX;
      for (size_t j = 0; j < clusters.size(); ++j) {
        if (j == i) continue;
        Bounds joined = clusters[j].box;
        joined.Add(clusters[i].box);
        // Only the volume added to the receiving cluster counts, so a small cluster lying inside a
        // big one joins it at no cost. The grown boxes have an extent of at least 2.02 on each
        // axis, so flat geometry still gives usable volumes.
        const float growth = joined.Volume() - clusters[j].box.Volume();
        // The first candidate is accepted whatever its growth, so best is a valid index even if
        // the volumes are too large to compare below FLT_MAX.
        if (best == SIZE_MAX || growth < bestGrowth) {
          best = j;
          bestGrowth = growth;
        }
      }
      Cluster& target = clusters[best];
      target.box.Add(clusters[i].box);
      target.faces.insert(target.faces.end(), clusters[i].faces.begin(), clusters[i].faces.end());
      clusters.erase(clusters.begin() + std::ptrdiff_t(i));
    }

    // Clusters over the face limit or the split size are halved at the mean
    // of their vertices along their longest centroid axis.
    std::vector<Cluster> kept, pieces;
    for (Cluster& cluster : clusters) {
      if (!needsSplit(cluster)) {
        kept.push_back(std::move(cluster));
        continue;
      }
      std::vector<Cluster> stack;
      stack.push_back(std::move(cluster));
      // The halves are tested and divided again until they pass needsSplit. Their boxes are
      // rebuilt from the faces without the growth margin, so a half is measured slightly tighter
      // than the cluster it came from.
      while (!stack.empty()) {
        Cluster piece = std::move(stack.back());
        stack.pop_back();
        if (!needsSplit(piece)) {
          pieces.push_back(std::move(piece));
          continue;
        }
        Bounds centres;
        C3DVector sum;
        for (uint32_t f : piece.faces) {
          centres.Add(centroid(f));
          sum = sum + vertex(f, 0) + vertex(f, 1) + vertex(f, 2);
        }
        const float ex = centres.Extent(0), ey = centres.Extent(1), ez = centres.Extent(2);
        const int axis = ex >= ey && ex >= ez ? 0 : (ey >= ex && ey >= ez ? 1 : 2);
        // The mean follows the mass of the faces and not the middle of the box: five centroids at
        // 0, 0, 0, 0 and 10 are cut at 2, giving four faces and one.
        const float at = sum[axis] / (3.0f * float(piece.faces.size()));
        Cluster upper, lower;
        for (uint32_t f : piece.faces) {
          Cluster& half = centroid(f)[axis] > at ? upper : lower;
          half.faces.push_back(f);
          half.box.Add(faceBox(f));
        }
        // When all centroids fall on one side, for example because they coincide, no cut is
        // possible. The piece is kept whole despite its size; pushing it back would loop forever.
        if (upper.faces.empty() || lower.faces.empty()) {
          pieces.push_back(std::move(piece));
          continue;
        }
        // The lower half is pushed last and so handled first, which puts the pieces out in
        // ascending order along the cut axis.
        stack.push_back(std::move(upper));
        stack.push_back(std::move(lower));
      }
    }
    for (Cluster& c : kept) out.push_back(std::move(c.faces));
    for (Cluster& c : pieces) out.push_back(std::move(c.faces));
  }
}

// --- Bone limit ----------------------------------------------------------

void CShadedMesh::SplitSectionByBones(const std::vector<uint32_t>& faces, uint32_t limit,
                                      std::vector<std::vector<uint32_t>>& out) const {
  if (!m_Skin) {
    out.push_back(faces);
    return;
  }
  const CSkinData& skin = *m_Skin;
  const size_t n = faces.size();
  // Bones of every face, ascending; a vertex without influences counts as
  // bone 0.
  std::vector<std::vector<int32_t>> faceBones(n);
  for (size_t i = 0; i < n; ++i) {
    std::vector<int32_t>& bones = faceBones[i];
    for (uint16_t v : m_FaceIndices[faces[i]].m_Vertices) {
      uint32_t count = 0;
      // The weight index is checked before use because entries v and v + 1 bound the influences of
      // vertex v. A vertex with an unusable range is treated as one without influences.
      if (v < skin.m_VertexCount && size_t(v) + 1 < skin.m_WeightIndex.size() &&
          skin.m_WeightIndex[v + 1] <= skin.m_Weights.size() &&
          skin.m_WeightIndex[v] <= skin.m_WeightIndex[v + 1]) {
        count = skin.GetWeightCount(v);
      }
      if (count == 0) bones.push_back(0);
      for (uint32_t k = 0; k < count; ++k) bones.push_back(skin.GetWeight(v, k).m_Bone);
    }
    // The set operations below need sorted lists without duplicates. No list is empty, as each
    // vertex contributes at least one bone.
    std::sort(bones.begin(), bones.end());
    bones.erase(std::unique(bones.begin(), bones.end()), bones.end());
  }
  const float boneCount = float(skin.m_Bones.size());
  std::vector<int32_t> fresh;
  // Price of adding a face to the section's bone set: 0 if it brings no new bone, FLT_MAX if it
  // would go over the limit, otherwise the number of new bones plus a fraction below 1. With 50
  // bones, a new bone 40 costs 1.2 and a new bone 10 costs 1.8, while two new bones cost at least
  // 2, so the fraction only settles ties.
  const auto cost = [&](size_t i, const std::vector<int32_t>& set) {
    fresh.clear();
    std::set_difference(faceBones[i].begin(), faceBones[i].end(), set.begin(), set.end(),
                        std::back_inserter(fresh));
    if (fresh.empty()) return 0.0f;
    if (set.size() + fresh.size() > limit) return FLT_MAX;
    // Among faces that add as many bones, the one with the higher new bone
    // comes first.
    const float r =
        boneCount > 0.0f ? std::clamp((boneCount - float(fresh.back())) / boneCount, 0.0f, 0.9999f) : 0.0f;
    return float(fresh.size()) + r;
  };

  std::vector<char> taken(n, 0);
  size_t remaining = n;
  std::vector<int32_t> set, joined;
  while (remaining != 0) {
    std::vector<uint32_t> section;
    set.clear();
    for (;;) {
      size_t best = SIZE_MAX;
      float bestCost = FLT_MAX;
      for (size_t i = 0; i < n; ++i) {
        if (taken[i] != 0) continue;
        const float c = cost(i, set);
        // The strict comparison never picks a face priced FLT_MAX, and of equally priced faces it
        // takes the earliest, so the result is repeatable. Nothing is cheaper than 0, so the scan
        // may stop there.
        if (c < bestCost) {
          best = i;
          bestCost = c;
          if (c == 0.0f) break;
        }
      }
      // Either no faces are left or none fits; the section is then closed and the next begins with
      // an empty bone set.
      if (best == SIZE_MAX) break;
      taken[best] = 1;
      --remaining;
      section.push_back(faces[best]);
      joined.clear();
      std::set_union(set.begin(), set.end(), faceBones[best].begin(), faceBones[best].end(),
                     std::back_inserter(joined));
      set.swap(joined);
    }
    if (section.empty()) {
      // A face whose own vertices use more bones than the limit fits no
      // section: it goes alone, over the limit, rather than stall the split.
      const size_t i = size_t(std::find(taken.begin(), taken.end(), 0) - taken.begin());
      taken[i] = 1;
      --remaining;
      section.push_back(faces[i]);
      DebugPrintf("Bone Split: Face %u uses %u bones, more than the limit of %u\n", faces[i],
                  uint32_t(faceBones[i].size()), limit);
    }
    out.push_back(std::move(section));
  }
}

// --- The optimiser -------------------------------------------------------

void CShadedMesh::OptimizeForVertexBuffers(uint32_t faceLimit, bool sortMaterials, const C3DVector& splitSize,
                                           uint32_t boneLimit, std::vector<uint32_t>* permutation) {
  const uint32_t F = m_FaceCount;
  if (F == 0 || m_Faces.size() < F || m_FaceIndices.size() < F || GetPositions() == nullptr) return;
  for (uint32_t f = 0; f < F; ++f) {
    for (uint16_t v : m_FaceIndices[f].m_Vertices) {
      if (v >= m_VertexCount) return;
    }
  }

  // Material order: by draw class of the texture (stable, so that a rebuilt
  // mesh gives the same bytes), faces without material in front.
  const CShadedMesh* root = m_Root != nullptr ? m_Root : this;
  const uint32_t materials = root->m_MaterialCount;
  std::vector<uint32_t> materialOrder(materials);
  std::iota(materialOrder.begin(), materialOrder.end(), 0u);
  if (sortMaterials) {
    std::vector<uint32_t> drawClass(materials);
    for (uint32_t m = 0; m < materials; ++m) {
      drawClass[m] =
          GetMaterialDrawClass(m < root->m_DrawTextures.size() ? root->m_DrawTextures[m] : nullptr);
    }
    std::stable_sort(materialOrder.begin(), materialOrder.end(),
                     [&](uint32_t a, uint32_t b) { return drawClass[a] < drawClass[b]; });
  }
  std::vector<uint32_t> rank(materials);
  // The inverse of materialOrder, shifted by one to leave 0 for faces without material. Draw
  // classes 4, 1, 1 give the order 1, 2, 0 and the ranks 3, 1, 2. Numbers beyond the table sort
  // last.
  for (uint32_t i = 0; i < materials; ++i) rank[materialOrder[i]] = i + 1;
  const auto faceRank = [&](uint32_t f) {
    const uint32_t m = m_Faces[f].m_Material;
    if (m == kNoMaterial) return 0u;
    return m < materials ? rank[m] : materials + 1;
  };
  // Only layers that cover every face can take part, as the comparisons below index them by face
  // without a check.
  std::vector<const CMeshDataLayer*> layers;
  for (const auto& layer : m_DataLayers) {
    if (layer && layer->m_Faces.size() >= F) layers.push_back(layer.get());
  }

  // Groups of equal draw state.
  std::vector<uint32_t> sorted(F);
  std::iota(sorted.begin(), sorted.end(), 0u);
  std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
    const uint32_t ra = faceRank(a), rb = faceRank(b);
    if (ra != rb) return ra < rb;
    for (const CMeshDataLayer* layer : layers) {
      if (layer->m_Faces[a].m_Key != layer->m_Faces[b].m_Key)
        return layer->m_Faces[a].m_Key < layer->m_Faces[b].m_Key;
    }
    return false;
  });
  // Must look at the same layer keys as the sort above: groups are found as runs of neighbours,
  // and a key left out of the sort would break one state into several groups.
  const auto sameState = [&](uint32_t a, uint32_t b) {
    if (m_Faces[a].m_Material != m_Faces[b].m_Material) return false;
    for (const CMeshDataLayer* layer : layers) {
      if (layer->m_Faces[a].m_Key != layer->m_Faces[b].m_Key) return false;
    }
    return true;
  };

  std::vector<std::vector<uint32_t>> sections;
  std::vector<std::vector<uint32_t>> spatial;
  for (size_t start = 0; start < F;) {
    size_t end = start + 1;
    while (end < F && sameState(sorted[start], sorted[end])) ++end;
    const std::vector<uint32_t> group(sorted.begin() + std::ptrdiff_t(start),
                                      sorted.begin() + std::ptrdiff_t(end));
    // BuildSpatialSections appends, so the list is emptied for each group. Sections never span two
    // groups, which is what lets each be drawn with one state.
    spatial.clear();
    BuildSpatialSections(group, faceLimit, splitSize, spatial);
    const size_t groupStart = sections.size();
    for (const std::vector<uint32_t>& section : spatial) {
      if (!m_Skin) {
        sections.push_back(section);
        continue;
      }
      SplitSectionByBones(section, boneLimit, sections);
      DebugPrintf("Num Bone Splits: %d, Num Bones: %d\n", int(sections.size() - groupStart),
                  int(m_Skin->m_Bones.size()));
    }
    start = end;
  }

  // Section vertices and the cache order of every section.
  auto table = std::make_unique<CVertexSectionTable>();
  std::vector<uint32_t> newOrder;
  newOrder.reserve(F);
  // Old face number to new position, the inverse of newOrder, filled section by section.
  std::vector<uint32_t> newPosition(F, 0);
  std::vector<uint32_t> corners;  // old face x 3 + corner, one per section vertex
  std::vector<uint16_t> local;    // three per face of the section
  std::unordered_map<uint64_t, uint32_t> firstWithHash;
  std::vector<uint32_t> nextWithHash;
  std::unordered_map<uint32_t, uint16_t> vertexOf;
  plat::tristrip::PrimitiveGroup group;
  // Covers just what CornersMatch compares, so equal corners always meet in the same chain.
  // Different corners may share a hash too; CornersMatch tells those apart.
  const auto cornerHash = [&](uint32_t f, uint32_t c) {
    const MeshCorner& corner = m_Faces[f].m_Corners[c];
    uint64_t h = m_FaceIndices[f].m_Vertices[c];
    for (uint64_t word :
         {uint64_t(corner.m_TexCoord), uint64_t(corner.m_Normal), uint64_t(corner.m_Colour)}) {
      h = h * 0x9E3779B97F4A7C15ull + word;
    }
    for (const auto& layer : m_DataLayers) {
      if (layer)
        h = h * 0x9E3779B97F4A7C15ull +
            (f < layer->m_Faces.size() ? layer->m_Faces[f].m_Elements[c] : 0xFFFFu);
    }
    return h;
  };
  for (const std::vector<uint32_t>& section : sections) {
    // Equal corners share a vertex: the first of them in section order
    // stands for the rest.
    corners.clear();
    local.clear();
    firstWithHash.clear();
    nextWithHash.clear();
    for (uint32_t f : section) {
      for (uint32_t c = 0; c < 3; ++c) {
        const uint64_t h = cornerHash(f, c);
        const auto found = firstWithHash.find(h);
        uint32_t match = found == firstWithHash.end() ? UINT32_MAX : found->second;
        // Corners with the same hash form a chain through nextWithHash, newest first. The walk
        // ends at the corner that really matches or at UINT32_MAX, which means a new vertex is
        // needed.
        while (match != UINT32_MAX && !CornersMatch(corners[match] / 3, corners[match] % 3, f, c)) {
          match = nextWithHash[match];
        }
        if (match == UINT32_MAX) {
          // Checked before the vertex is added, so the highest number given out is 65535. Giving
          // up here is clean for the faces: nothing has been reordered yet, and the mesh is left
          // without a table instead of with a partial one.
          if (table->m_Vertices.size() + corners.size() >= kMaxSectionVertices) {
            DebugPrintf(
                "Optimizing Mesh: %s needs more than %u section vertices; it keeps no section table\n",
                m_FileName.empty() ? m_Name : m_FileName.c_str(), uint32_t(kMaxSectionVertices));
            SetSectionTable(nullptr);
            return;
          }
          match = uint32_t(corners.size());
          corners.push_back(f * 3 + c);
          nextWithHash.push_back(found == firstWithHash.end() ? UINT32_MAX : found->second);
          firstWithHash[h] = match;
        }
        local.push_back(uint16_t(match));
      }
    }
    plat::tristrip::GenerateLists(local.data(), local.size(), group);
    table->m_FirstFaces.push_back(uint32_t(newOrder.size()));
    table->m_FirstVertices.push_back(uint32_t(table->m_Vertices.size()));
    // The positions of the whole section have to be known before the vertices are numbered below,
    // since a vertex may be represented by a corner of any face in the section.
    for (uint32_t t : group.m_Triangles) {
      newPosition[section[t]] = uint32_t(newOrder.size());
      newOrder.push_back(section[t]);
    }
    // Numbers the vertices in the order in which the new index list first uses them, so they are
    // also fetched nearly in sequence. A reference is new face x 3 + corner: corner 2 of old face
    // 5, moved to position 40, becomes 122.
    vertexOf.clear();
    for (uint16_t index : group.m_Indices) {
      const uint32_t reference = newPosition[corners[index] / 3] * 3 + corners[index] % 3;
      auto [at, added] = vertexOf.try_emplace(reference, uint16_t(table->m_Vertices.size()));
      if (added) table->m_Vertices.push_back(reference);
      table->m_Indices.push_back(at->second);
    }
  }
  // A closing entry in both lists, so that the size of section s is entry s + 1 minus entry s, for
  // the last section as well.
  table->m_FirstFaces.push_back(uint32_t(newOrder.size()));
  table->m_FirstVertices.push_back(uint32_t(table->m_Vertices.size()));
  SetSectionTable(std::move(table));
  // The table already speaks of the new face numbers, so the faces must be moved now; until then
  // its references point at the wrong faces.
  ReorderFaces(newOrder);
  // Only the root starts the renumbering, because it owns the material tables and ReorderMaterials
  // passes the order down to all children.
  if (sortMaterials && m_Parent == nullptr) ReorderMaterials(materialOrder);
  // Palettes made for the old sections are made again for the new ones.
  if (m_Skin && m_Skin->m_PaletteSize != 0) BuildBonePalettes(m_Skin->m_PaletteSize);
  if (permutation != nullptr) *permutation = std::move(newOrder);
}

// Optimises the whole tree from the root, even when called on a child. With a buffer it also
// writes one record per mesh: the permutation's length, the old face numbers in new order, and the
// section table.
void CShadedMesh::ReoptimizeTree(std::vector<uint8_t>* buffer) {
  CShadedMesh* root = m_Root != nullptr ? m_Root : this;
  const size_t slash = root->m_FileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? root->m_FileName : root->m_FileName.substr(slash + 1);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // FLT_MAX turns the size test off, leaving only the face count. Meshes with "terrain" in their
  // file name, in any case and without the folder, are cut to a quarter of the root's extent per
  // axis.
  C3DVector split(FLT_MAX, FLT_MAX, FLT_MAX);
  if (name.find("terrain") != std::string::npos)
    split = (root->m_Bounds.max - root->m_Bounds.min) * (1.0f / 4.0f);
  // The stack visits the last child first: for children A and B the order is root, B with its
  // descendants, then A. The records carry no mesh name, so whoever reads the buffer must walk the
  // tree the same way.
  std::vector<CShadedMesh*> stack{root};
  std::vector<uint32_t> permutation;
  while (!stack.empty()) {
    CShadedMesh* mesh = stack.back();
    stack.pop_back();
    for (CShadedMesh* child : mesh->m_Children) {
      if (child != nullptr) stack.push_back(child);
    }
    // The optimiser leaves the vector alone when it gives up. Cleared, it then writes a length of
    // 0, and an empty table follows, so each mesh still has its record.
    permutation.clear();
    mesh->OptimizeForVertexBuffers(16000, false, split, 12, &permutation);
    if (buffer == nullptr) continue;
    bytefields::PutU32(*buffer, uint32_t(permutation.size()));
    for (uint32_t old : permutation) bytefields::PutU32(*buffer, old);
    if (mesh->m_SectionTable) {
      mesh->m_SectionTable->Write(*buffer);
    } else {
      CVertexSectionTable().Write(*buffer);
    }
  }
}

// --- Reordering ----------------------------------------------------------

void CShadedMesh::ReorderFaces(const std::vector<uint32_t>& order) {
  const uint32_t F = m_FaceCount;
  if (order.size() != F) return;
  // The inverse map, for data that names faces. The order 2, 0, 1 makes old face 2 the new 0, 0
  // the new 1 and 1 the new 2. The whole order is checked before anything moves, so a bad one
  // changes nothing.
  std::vector<uint32_t> newNumber(F, UINT32_MAX);
  for (uint32_t i = 0; i < F; ++i) {
    if (order[i] >= F || newNumber[order[i]] != UINT32_MAX) return;  // not a permutation
    newNumber[order[i]] = i;
  }
  const auto permute = [&](auto& array, size_t base) {
    // Optional arrays that are absent or too short are left alone.
    if (array.size() < base + F) return;
    using T = typename std::decay_t<decltype(array)>::value_type;
    std::vector<T> old(array.begin() + std::ptrdiff_t(base), array.begin() + std::ptrdiff_t(base + F));
    for (uint32_t i = 0; i < F; ++i) array[base + i] = old[order[i]];
  };
  // Every frame's face normals follow, not only the current frame's.
  for (size_t frame = 0; frame * F < m_AllFaceNormals.size(); ++frame) permute(m_AllFaceNormals, frame * F);
  permute(m_FaceIndices, 0);
  permute(m_Faces, 0);
  permute(m_SmoothingMasks, 0);
  for (auto& layer : m_DataLayers) {
    if (layer) permute(layer->m_Faces, 0);
  }
  // These references pack face x 4 + corner, unlike the section table's factor of 3. With the
  // order 2, 0, 1, reference 9 (face 2, corner 1) becomes 1.
  for (uint32_t& reference : m_CornerReferences) {
    if (reference / 4 < F) reference = newNumber[reference / 4] * 4 + reference % 4;
  }
  // A chart holds the same faces under their new numbers.
  if (m_FaceCharts && m_FaceCharts->m_FaceCount == F) {
    permute(m_FaceCharts->m_FaceCharts, 0);
    for (std::vector<uint32_t>& chart : m_FaceCharts->m_ChartFaces) {
      for (uint32_t& face : chart) {
        if (face < F) face = newNumber[face];
      }
    }
  }
}

// order[i] is the old number of the material that moves to slot i. The root moves its tables; each
// mesh then renumbers its own faces and joints, and the same order goes on to the children.
void CShadedMesh::ReorderMaterials(const std::vector<uint32_t>& order) {
  const uint32_t materials = m_Root != nullptr ? m_Root->m_MaterialCount : m_MaterialCount;
  if (order.size() != materials) return;
  std::vector<uint32_t> newNumber(materials, UINT32_MAX);
  for (uint32_t i = 0; i < materials; ++i) {
    if (order[i] >= materials || newNumber[order[i]] != UINT32_MAX) return;
    newNumber[order[i]] = i;
  }
  // Only a mesh without a parent holds the tables that the numbers refer to. The materials are
  // refreshed from the textures after these have moved.
  if (m_Parent == nullptr) {
    const auto permute = [&](auto& table) {
      if (table.size() != materials) return;
      auto old = table;
      for (uint32_t i = 0; i < materials; ++i) table[i] = old[order[i]];
    };
    permute(m_Textures);
    permute(m_TextureCoverage);
    CopyTexturesToMaterials();
  }
  for (MeshFace& face : m_Faces) {
    if (face.m_Material < materials) face.m_Material = newNumber[face.m_Material];
  }
  for (CXFormBlob& joint : m_Joints) {
    // 76 bytes are 19 words, enough to read the count in word 16 and the material in word 17. The
    // list of further materials starts at word 19.
    if (joint.m_Type != kMaterialReferenceJoint || joint.GetPayloadSize() < 76) continue;
    std::vector<uint8_t> payload(joint.GetPayload(), joint.GetPayload() + joint.GetPayloadSize());
    const auto word = [&](size_t w) -> uint32_t {
      uint32_t v;
      std::memcpy(&v, payload.data() + 4 * w, 4);
      return v;
    };
    const auto renumber = [&](size_t w) {
      const uint32_t m = word(w);
      if (m >= materials) return;
      std::memcpy(payload.data() + 4 * w, &newNumber[m], 4);
    };
    renumber(17);
    const size_t words = payload.size() / 4;
    const uint32_t count = word(16);
    // The stored count is also held to the words present. A count of 2 renumbers words 19 and 20,
    // if the payload reaches that far; word 18 stays as it is.
    for (size_t k = 0; k < count && 19 + k < words; ++k) renumber(19 + k);
    joint.SetPayload(payload.data(), uint32_t(payload.size()));
  }
  for (CShadedMesh* child : m_Children) {
    if (child != nullptr) child->ReorderMaterials(order);
  }
}

// --- Per-vertex reads ----------------------------------------------------

uint32_t CShadedMesh::GetSectionFaceCount(uint32_t s) const {
  return s < GetSectionCount() ? m_SectionTable->m_FirstFaces[s + 1] - m_SectionTable->m_FirstFaces[s] : 0;
}

uint32_t CShadedMesh::GetSectionVertexCount(uint32_t s) const {
  return s < GetSectionCount() ? m_SectionTable->m_FirstVertices[s + 1] - m_SectionTable->m_FirstVertices[s]
                               : 0;
}

uint32_t CShadedMesh::GetSectionFirstVertex(uint32_t s) const {
  return s < GetSectionCount() ? m_SectionTable->m_FirstVertices[s] : 0;
}

uint32_t CShadedMesh::GetSectionFirstFace(uint32_t s) const {
  return s < GetSectionCount() ? m_SectionTable->m_FirstFaces[s] : 0;
}

// The three numbers count through the whole mesh. The per-vertex reads below take a number within
// the section, so subtract GetSectionFirstVertex first. Out of range, out3 is left unwritten.
void CShadedMesh::GetSectionTriangle(uint32_t s, uint32_t i, uint16_t* out3) const {
  if (i >= GetSectionFaceCount(s)) return;
  const size_t at = 3 * (size_t(m_SectionTable->m_FirstFaces[s]) + i);
  if (at + 3 > m_SectionTable->m_Indices.size()) return;
  for (int c = 0; c < 3; ++c) out3[c] = m_SectionTable->m_Indices[at + size_t(c)];
}

// The table's face numbers can be used directly on m_FaceIndices because the faces were physically
// reordered. The factor 0.3333 puts the centre a hair nearer the origin than the true mean: a sum
// of 9 gives 2.9997.
void CShadedMesh::GetSectionFaceCenter(uint32_t s, uint32_t i, C3DVector* out) const {
  if (i >= GetSectionFaceCount(s)) return;
  const uint32_t face = m_SectionTable->m_FirstFaces[s] + i;
  const C3DVector* positions = GetPositions();
  if (positions == nullptr || face >= m_FaceIndices.size()) return;
  C3DVector sum;
  for (uint16_t v : m_FaceIndices[face].m_Vertices) {
    if (v < m_VertexCount) sum = sum + positions[v];
  }
  *out = sum * 0.3333f;
}

// Unpacks a section vertex into the face and corner that stand for it; the reads below go through
// here. True means the face is valid in both m_Faces and m_FaceIndices.
bool CShadedMesh::GetSectionCorner(uint32_t s, uint32_t i, uint32_t& face, uint32_t& corner) const {
  if (i >= GetSectionVertexCount(s)) return false;
  const size_t at = size_t(m_SectionTable->m_FirstVertices[s]) + i;
  if (at >= m_SectionTable->m_Vertices.size()) return false;
  face = m_SectionTable->m_Vertices[at] / 3;
  corner = m_SectionTable->m_Vertices[at] % 3;
  return face < m_Faces.size() && face < m_FaceIndices.size();
}

void CShadedMesh::GetVertexPosition(uint32_t s, uint32_t i, C3DVector* out) const {
  uint32_t face = 0, corner = 0;
  const C3DVector* positions = GetPositions();
  if (!GetSectionCorner(s, i, face, corner) || positions == nullptr) return;
  const uint16_t v = m_FaceIndices[face].m_Vertices[corner];
  if (v < m_VertexCount) *out = positions[v];
}

// The corner names a light group, the group has a direction code, and the code picks a unit vector
// from the shared table. A missing or invalid code gives the zero vector, while an unknown section
// vertex leaves out unwritten.
void CShadedMesh::GetVertexNormal(uint32_t s, uint32_t i, C3DVector* out) const {
  uint32_t face = 0, corner = 0;
  if (!GetSectionCorner(s, i, face, corner)) return;
  const uint32_t group = m_Faces[face].m_Corners[corner].m_Normal;
  const uint16_t* codes = GetLightNormalCodes();
  if (codes == nullptr || group >= m_LightGroups.size() || codes[group] >= kUnitDirectionCount) {
    *out = C3DVector();
    return;
  }
  *out = GetUnitDirectionTable()[codes[group]];
}

// Writes at most 8 bytes to out: two floats for texture coordinates, 4 bytes for a colour, and up
// to 8 for a layer. The two named channels are tested first; any other number is an index into
// m_DataLayers. On false nothing has been written.
bool CShadedMesh::GetVertexChannel(uint32_t s, uint32_t i, uint32_t channel, void* out) const {
  uint32_t face = 0, corner = 0;
  if (!GetSectionCorner(s, i, face, corner)) return false;
  const MeshCorner& record = m_Faces[face].m_Corners[corner];
  if (channel == kChannelTexture0) {
    const MeshTexCoord t =
        record.m_TexCoord < m_TexCoords.size() ? m_TexCoords[record.m_TexCoord] : MeshTexCoord();
    const float uv[2] = {t.u, t.v};
    std::memcpy(out, uv, sizeof(uv));
    return true;
  }
  if (channel == kChannelColour) {
    std::memcpy(out, &record.m_Colour, 4);
    return true;
  }
  if (channel >= m_DataLayers.size() || !m_DataLayers[channel]) return false;
  const CMeshDataLayer& layer = *m_DataLayers[channel];
  if (face >= layer.m_Faces.size()) return false;
  const size_t at = size_t(layer.m_Faces[face].m_Elements[corner]) * layer.m_ElementSize;
  if (at + layer.m_ElementSize > layer.m_Data.size()) return false;
  // The buffers read a layer channel as two floats; a wider element (from a
  // file) must not write past them.
  std::memcpy(out, layer.m_Data.data() + at, std::min<size_t>(layer.m_ElementSize, kLayerChannelBytes));
  return true;
}

void CShadedMesh::GetVertexWarp(uint32_t* out, uint32_t s, uint32_t i) const {
  *out = 0;
  uint32_t face = 0, corner = 0;
  if (!GetSectionCorner(s, i, face, corner)) return;
  const uint16_t v = m_FaceIndices[face].m_Vertices[corner];
  if (v < m_WarpWords.size()) *out = m_WarpWords[v];
}

// Packs up to four influences into two words, one byte each. On a mesh without skin neither word
// is written; otherwise both start at 0, which is also the result for a vertex without influences.
void CShadedMesh::GetVertexSkinWeights(uint32_t s, uint32_t i, uint32_t* weights, uint32_t* indices) const {
  if (!m_Skin) return;
  *weights = 0;
  *indices = 0;
  uint32_t face = 0, corner = 0;
  if (!GetSectionCorner(s, i, face, corner)) return;
  const CSkinData& skin = *m_Skin;
  const uint16_t v = m_FaceIndices[face].m_Vertices[corner];
  if (v >= skin.m_VertexCount || size_t(v) + 1 >= skin.m_WeightIndex.size() ||
      skin.m_WeightIndex[v + 1] > skin.m_Weights.size() ||
      skin.m_WeightIndex[v] > skin.m_WeightIndex[v + 1]) {
    return;
  }
  // Influences after the fourth are dropped, and the kept ones are scaled by their own sum so that
  // they still add up to the full weight.
  const uint32_t count = std::min<uint32_t>(4, skin.GetWeightCount(v));
  if (count == 0) return;
  // Influence k goes to byte 2, 1, 0, 3: colour-word order, so that the
  // shader sees the first influence as x.
  static constexpr uint32_t kShift[4] = {16, 8, 0, 24};
  float sum = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    const SkinWeight& w = skin.GetWeight(v, k);
    sum += w.m_Weight;
    // Bones are numbered by their place in this section's palette, stored times three, so the byte
    // holds slots up to 85. A bone absent from the palette falls back to 0. The palettes must
    // therefore belong to the current sections, which is why the optimiser rebuilds them.
    const int32_t slot = skin.FindInPalette(w.m_Bone, s);
    *indices |= uint32_t(uint8_t(slot < 0 ? 0 : 3 * slot)) << kShift[k];
  }
  // Avoids dividing by zero. The indices are already filled in by then, but the weights remain 0.
  if (sum == 0.0f) return;
  int32_t bytes[4] = {};
  int32_t total = 0;
  for (uint32_t k = 0; k < count; ++k) {
    bytes[k] = int32_t(std::clamp(skin.GetWeight(v, k).m_Weight / sum * 255.0f, 0.0f, 255.0f));
    total += bytes[k];
  }
  // Rounding down loses a little, and the last influence takes the rest so the bytes add up to
  // 255. Two equal weights give 127 and 127, corrected to 127 and 128, and the word 0x007F8000.
  if (total < 255) bytes[count - 1] += 255 - total;
  // Negative weights clamped to 0 can leave the others too large. Weights 2, 2 and -3 give 255,
  // 255 and 0; the first then loses the excess of 255.
  if (total >= 256) bytes[0] -= total - 255;
  for (uint32_t k = 0; k < count; ++k) *weights |= uint32_t(std::clamp(bytes[k], 0, 255)) << kShift[k];
}
