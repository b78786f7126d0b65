/*
 * Gives every triangle of an instance and its attached instances a place in a shared set of
 * lightmaps. UnwrapMeshUVs drives it: Pack gathers the instance tree, projects each triangle along
 * its nearest direction, grows flat charts over neighbouring triangles, cuts those that are too
 * large, and hands all charts to the packer at once. The packed corners then return to the
 * triangles and are written into the meshes' lightmap coordinate sets. Until packing, chart
 * coordinates are lengths in world space. A chart's triangle list and the matching list of face
 * numbers must keep the same order, since packed results are matched by position.
 */
#include "render/effects/lighting/LightmapUnwrapper.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <list>

#include "core/diag/DebugLog.h"
#include "core/math/ConvexPolyhedron.h"
#include "core/math/Geometry.h"
#include "platform/debug/Debug.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

namespace {

// Charts stop growing at this many triangles (a member's last edges may add
// two more).
constexpr size_t kMostChartTriangles = 400;
// A neighbour whose projection crosses a member's by more than this stays
// out of the chart.
constexpr float kOverlapTolerance = 0.05f;

// The order settles ties, because AssignProjections replaces its choice only for a strictly larger
// dot product. A normal halfway between +x and +y therefore goes to +x.
const C3DVector kDefaultDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

// The 2D bounding box of a triangle's corners (z 0).
CBox TriangleBox(const UnwrapTriangle& t) {
  CBox box;
  box.min.Set(FLT_MAX, FLT_MAX, 0.0f);
  box.max.Set(-FLT_MAX, -FLT_MAX, 0.0f);
  for (const auto& c : t.corners) {
    box.min.x = std::min(box.min.x, c[0]);
    box.min.y = std::min(box.min.y, c[1]);
    box.max.x = std::max(box.max.x, c[0]);
    box.max.y = std::max(box.max.y, c[1]);
  }
  return box;
}

void GrowBox(CBox& box, const CBox& other) {
  box.min.x = std::min(box.min.x, other.min.x);
  box.min.y = std::min(box.min.y, other.min.y);
  box.max.x = std::max(box.max.x, other.max.x);
  box.max.y = std::max(box.max.y, other.max.y);
}

// Not usable on a box that holds nothing: with the inverted start values the extents overflow and
// the product is infinite, not zero. Callers test for an empty set first.
float Area2D(const CBox& box) {
  return (box.max.x - box.min.x) * (box.max.y - box.min.y);
}

// Shared borders count as inside, so a triangle that itself defines the edge of the outer box
// still passes.
bool Inside2D(const CBox& inner, const CBox& outer) {
  return inner.min.x >= outer.min.x && inner.max.x <= outer.max.x && inner.min.y >= outer.min.y &&
         inner.max.y <= outer.max.y;
}

// Meaningful only for triangles projected along the same direction and not yet turned by
// FitChartRectangle. BuildCharts ensures both by comparing directions first and testing only
// triangles without a chart.
bool ProjectionsCross(const UnwrapTriangle& a, const UnwrapTriangle& b) {
  C3DVector pa[3], pb[3];
  for (int c = 0; c < 3; ++c) {
    pa[c].Set(a.corners[c][0], a.corners[c][1], 0.0f);
    pb[c].Set(b.corners[c][0], b.corners[c][1], 0.0f);
  }
  return TrianglesCross2D(pa, pb, kOverlapTolerance);
}

}  // namespace

CLightmapUnwrapper::CLightmapUnwrapper(float texelSize, uint32_t maxTextureSize, uint8_t flags,
                                       const C3DVector* directions, uint32_t count)
    : m_TexelSize(texelSize), m_MaxTextureSize(maxTextureSize), m_Flags(flags),
      m_Result(std::make_unique<LightmapAtlas>()) {
  if (directions == nullptr || count == 0) {
    directions = kDefaultDirections;
    count = 6;
  }
  for (uint32_t k = 0; k < count; ++k) {
    // The frame's first axis is the direction; a point's chart coordinates
    // are its second and third local coordinates.
    COrientation frame;
    frame.LookAt(directions[k], false);
    // The turn leaves rounding in the first axis; the direction itself keeps
    // a normal exactly between two directions a tie.
    frame.rows[0] = Normalized(directions[k]);
    m_Frames.push_back(frame);
  }
}

// Replaces the previous result, so a reference from an earlier call dies here. The list of
// instances grows while it is walked by index, which reaches attachments at any depth without
// recursion.
const LightmapAtlas& CLightmapUnwrapper::Pack(CMeshInstance* root) {
  m_Result = std::make_unique<LightmapAtlas>();
  if (root == nullptr) return *m_Result;
  std::vector<CMeshInstance*> instances{root};
  for (size_t i = 0; i < instances.size(); ++i) {
    for (const CMeshInstance::AttachedEntry& entry : instances[i]->m_Attached)
      if (entry.m_pInstance != nullptr) instances.push_back(entry.m_pInstance);
  }
  for (CMeshInstance* instance : instances) BuildInstanceCharts(instance);

  // Chart addresses are taken only after every instance has been built. Adding another instance or
  // chart could move the vectors' contents and leave these pointers dangling.
  std::vector<LightmapChart*> all;
  for (LightmapInstanceCharts& charts : m_Result->instances)
    for (LightmapChart& chart : charts.charts) all.push_back(&chart);
  m_Packer.PackLightmaps(all, m_Flags, m_TexelSize, m_MaxTextureSize, m_Result->lightmaps);

  // The packed corners go back to the instances' triangles.
  for (LightmapInstanceCharts& charts : m_Result->instances) {
    for (size_t c = 0; c < charts.charts.size(); ++c) {
      const LightmapChart& chart = charts.charts[c];
      for (size_t k = 0; k < chart.triangles.size() && k < charts.chartTriangles[c].size(); ++k) {
        UnwrapTriangle& t = charts.triangles[charts.chartTriangles[c][k]];
        const LightmapTriangle& packed = chart.triangles[k];
        // A negative index from the packer becomes 0xFFFF, the mark of a triangle without a
        // lightmap.
        t.lightmapIndex = packed.lightmapIndex < 0 ? 0xFFFF : uint16_t(packed.lightmapIndex);
        for (int corner = 0; corner < 3; ++corner) {
          t.corners[corner][0] = packed.u[corner];
          t.corners[corner][1] = packed.v[corner];
        }
      }
    }
  }
  return *m_Result;
}

// An instance without a mesh still gets an entry, with no triangles, and UnwrapMeshUVs skips it
// later. The adjacency has to exist before BuildCharts asks for the faces across edges.
void CLightmapUnwrapper::BuildInstanceCharts(CMeshInstance* instance) {
  LightmapInstanceCharts& charts = m_Result->instances.emplace_back();
  charts.instance = instance;
  CShadedMesh* mesh = instance != nullptr ? instance->m_pSourceMesh : nullptr;
  if (mesh == nullptr) return;
  charts.triangles.resize(mesh->m_FaceCount);
  mesh->BuildMeshAdjacency();
  AssignProjections(charts);
  std::vector<uint32_t> list(mesh->m_FaceCount);
  for (uint32_t t = 0; t < mesh->m_FaceCount; ++t) list[t] = t;
  BuildCharts(charts, list);
}

// Works on world positions, so an instance's scale counts towards the size of its charts and a
// texel covers the same world length on every instance.
void CLightmapUnwrapper::AssignProjections(LightmapInstanceCharts& charts) {
  CMeshInstance* instance = charts.instance;
  const CShadedMesh* mesh = instance->m_pSourceMesh;
  const C3DVector* positions = mesh->GetPositions();
  const COrientation& world = instance->GetWorldTransform();
  const uint32_t faces = std::min<uint32_t>(uint32_t(charts.triangles.size()), uint32_t(mesh->m_FaceIndices.size()));
  for (uint32_t f = 0; f < faces; ++f) {
    UnwrapTriangle& t = charts.triangles[f];
    C3DVector p[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = mesh->m_FaceIndices[f].m_Vertices[c];
      p[c] = positions != nullptr && v < mesh->m_VertexCount ? world.TransformPoint(positions[v]) : C3DVector();
    }
    // The mesh's own face normal (its front is where the corners run
    // clockwise).
    C3DVector n = CSimpleMesh::FaceNormal(p[0], p[1], p[2]);
    // A triangle with almost no area has no usable normal. It is given +x so that it still gets a
    // direction and ends up in some chart.
    if (n.Length() < 0.000001f)
      n.Set(1.0f, 0.0f, 0.0f);
    else
      n.Normalize();
    // Below any dot product of two unit vectors, so the first direction is accepted even when it
    // faces the opposite way.
    float best = -2.0f;
    for (uint32_t k = 0; k < m_Frames.size(); ++k) {
      const float dot = m_Frames[k].rows[0].Dot(n);
      if (dot > best) {
        best = dot;
        t.direction = uint16_t(k);
      }
    }
    for (int c = 0; c < 3; ++c) {
      const C3DVector local = m_Frames[t.direction].InverseTransformPoint(p[c]);
      t.corners[c][0] = local.y;
      t.corners[c][1] = local.z;
    }
  }
}

// Splits the listed triangles into charts. Each one without a chart seeds a growth over its
// neighbours of equal direction; the group is then fitted to a rectangle and halved until it fits.
// Every listed triangle ends in exactly one chart, because whatever a growth leaves out becomes a
// seed itself later.
void CLightmapUnwrapper::BuildCharts(LightmapInstanceCharts& charts, const std::vector<uint32_t>& triangles) {
  const CShadedMesh* mesh = charts.instance->m_pSourceMesh;
  // Longest side a chart may have, in world units. With a 256 texel limit, a fraction of 0.5 and
  // texels of 0.25 units it would be 32.
  const float most = float(m_MaxTextureSize) * m_ChartFraction * m_TexelSize;
  // Stamps replace clearing a visited flag per growth. If base is 10, the seeds grow under 11, 12
  // and so on: a stamp below 10 means the triangle is not in this list, the current stamp means it
  // was already looked at, and one in between leaves it open to this growth.
  const uint32_t base = ++m_Stamp;
  for (uint32_t t : triangles) charts.triangles[t].stamp = base;

  std::vector<uint32_t> members;
  std::vector<std::vector<uint32_t>> work;
  for (uint32_t s : triangles) {
    if (charts.triangles[s].chart != -1) continue;
    // Grow.
    const uint32_t stamp = ++m_Stamp;
    charts.triangles[s].stamp = stamp;
    members.assign(1, s);
    const uint16_t direction = charts.triangles[s].direction;
    // The member list doubles as the queue, so the chart spreads outwards from its seed in rings.
    for (size_t i = 0; i < members.size(); ++i) {
      const uint32_t f = members[i];
      for (uint32_t edge = 0; edge < 3; ++edge) {
        const int32_t across = mesh->GetFaceAcross(f, edge);
        if (across < 0 || uint32_t(across) >= charts.triangles.size()) continue;
        UnwrapTriangle& n = charts.triangles[uint32_t(across)];
        if (n.stamp < base || n.stamp == stamp || n.chart != -1) continue;
        // Stamped before the tests below, so a rejected neighbour is not tried again from another
        // edge in this growth. Its chart stays -1, which leaves it to a later seed.
        n.stamp = stamp;
        if (n.direction != direction) continue;
        bool crosses = false;
        // Neighbours that share a direction can still overlap once flattened, as on a spiral ramp,
        // and would then share texels. The test therefore runs against every member, not just the
        // one across the edge.
        for (uint32_t m : members) {
          if (ProjectionsCross(n, charts.triangles[m])) {
            crosses = true;
            break;
          }
        }
        if (crosses) {
          plat::debug::OutputDebugString("Triangles Intersect!\n");
          continue;
        }
        members.push_back(uint32_t(across));
      }
      if (members.size() >= kMostChartTriangles) break;
    }

    // Fit and cut.
    work.assign(1, members);
    while (!work.empty()) {
      std::vector<uint32_t> set = std::move(work.back());
      work.pop_back();
      // Turns the set's corners in place. A piece that comes back after a cut is turned again from
      // where it lies, which is harmless because a rotation keeps its shape and size.
      const CBox box = FitChartRectangle(charts, set);
      const float ex = box.max.x - box.min.x, ey = box.max.y - box.min.y;
      bool cut = false;
      // The inverted box of a degenerate set has negative extents, so it passes as fitting and is
      // accepted without a cut.
      if (!(ex < most && ey < most)) {
        // On each axis too long: the box less a slab of 0.95 M at its top,
        // and at its bottom.
        std::vector<CBox> candidates;
        for (int axis = 0; axis < 2; ++axis) {
          if ((axis == 0 ? ex : ey) < most) continue;
          // With a limit of 100 and a box from 0 to 150, low keeps 0 to 55 and high keeps 95 to
          // 150. Triangles wholly inside go to one part and the rest, about 95 long, to the other;
          // the spare 5 percent leaves room for triangles that stick out over the line.
          CBox low = box, high = box;
          low.max[axis] -= 0.95f * most;
          high.min[axis] += 0.95f * most;
          candidates.push_back(low);
          candidates.push_back(high);
        }
        float bestScore = FLT_MAX;
        std::vector<uint32_t> bestA, bestB;
        for (const CBox& candidate : candidates) {
          std::vector<uint32_t> a, b;
          CBox boxA, boxB;
          for (uint32_t t : set) {
            const CBox tb = TriangleBox(charts.triangles[t]);
            std::vector<uint32_t>& part = Inside2D(tb, candidate) ? a : b;
            CBox& partBox = &part == &a ? boxA : boxB;
            if (part.empty())
              partBox = tb;
            else
              GrowBox(partBox, tb);
            part.push_back(t);
          }
          // The smaller total area of the two parts' boxes wins, as it wastes the least lightmap
          // space. On equal scores the earlier candidate stays.
          const float score = (a.empty() ? 0.0f : Area2D(boxA)) + (b.empty() ? 0.0f : Area2D(boxB));
          if (score < bestScore) {
            bestScore = score;
            bestA = std::move(a);
            bestB = std::move(b);
          }
        }
        // Both parts must hold something, so every cut yields smaller sets and the loop ends. A
        // set that cannot be divided, such as one huge triangle, is accepted although it exceeds
        // the limit.
        if (!bestA.empty() && !bestB.empty()) {
          work.push_back(std::move(bestA));
          work.push_back(std::move(bestB));
          cut = true;
        }
      }
      if (cut) continue;

      // Accepted: the chart's rectangle starts at the origin.
      const int32_t index = int32_t(charts.charts.size());
      LightmapChart& chart = charts.charts.emplace_back();
      // FitChartRectangle returns an inverted box when it found no hull and has zeroed the
      // corners. Such a chart becomes a rectangle of no size at the origin.
      const bool empty = box.min.x > box.max.x;
      const float dx = empty ? 0.0f : box.min.x, dy = empty ? 0.0f : box.min.y;
      chart.boxMax[0] = empty ? 0.0f : ex;
      chart.boxMax[1] = empty ? 0.0f : ey;
      for (uint32_t t : set) {
        UnwrapTriangle& triangle = charts.triangles[t];
        // Takes the triangle out of reach of later seeds and growths.
        triangle.chart = index;
        LightmapTriangle packed;
        for (int c = 0; c < 3; ++c) {
          triangle.corners[c][0] -= dx;
          triangle.corners[c][1] -= dy;
          packed.u[c] = triangle.corners[c][0];
          packed.v[c] = triangle.corners[c][1];
        }
        chart.triangles.push_back(packed);
      }
      // Kept parallel to the chart's own triangles, in the same order, so that Pack can carry the
      // packed corners back.
      charts.chartTriangles.push_back(set);
    }
  }
}

// Finds the smallest rectangle around the set and turns the corners to match it. A smallest
// enclosing rectangle has a side along an edge of the convex hull, so it is enough to try the hull
// edges' angles. The returned box is measured after the turn and need not start at the origin.
CBox CLightmapUnwrapper::FitChartRectangle(LightmapInstanceCharts& charts, const std::vector<uint32_t>& triangles) {
  std::vector<float> points;
  points.reserve(triangles.size() * 6);
  for (uint32_t t : triangles) {
    for (const auto& c : charts.triangles[t].corners) {
      points.push_back(c[0]);
      points.push_back(c[1]);
    }
  }
  std::list<int> hullList;
  CBox empty;
  empty.min.Set(FLT_MAX, FLT_MAX, 0.0f);
  empty.max.Set(-FLT_MAX, -FLT_MAX, 0.0f);
  if (points.empty() || !ComputeConvexHull2D(points.data(), uint32_t(points.size() / 2), hullList)) {
    DebugPrintf("Degenerate Triangles, set of %d starting at face %d!\n", int(triangles.size()),
                triangles.empty() ? -1 : int(triangles.front()));
    for (uint32_t t : triangles)
      for (auto& c : charts.triangles[t].corners) c[0] = c[1] = 0.0f;
    return empty;
  }
  std::vector<std::pair<float, float>> hull;
  for (int i : hullList) hull.emplace_back(points[size_t(i) * 2], points[size_t(i) * 2 + 1]);

  auto boxOf = [&hull](float cosine, float sine) {
    CBox box;
    box.min.Set(FLT_MAX, FLT_MAX, 0.0f);
    box.max.Set(-FLT_MAX, -FLT_MAX, 0.0f);
    for (const auto& [x, y] : hull) {
      const float rx = x * cosine - y * sine, ry = x * sine + y * cosine;
      box.min.x = std::min(box.min.x, rx);
      box.min.y = std::min(box.min.y, ry);
      box.max.x = std::max(box.max.x, rx);
      box.max.y = std::max(box.max.y, ry);
    }
    return box;
  };
  // The unturned position is the starting candidate, so corners are rotated only for a strictly
  // smaller area.
  CBox best = boxOf(1.0f, 0.0f);
  float bestArea = Area2D(best);
  bool rotated = false;
  float bestCos = 1.0f, bestSin = 0.0f;
  for (size_t i = 0; i + 1 < hull.size(); ++i) {
    const float ex = hull[i + 1].first - hull[i].first, ey = hull[i + 1].second - hull[i].second;
    // Edges shorter than about 0.03 units are passed over, since their angle is mostly rounding.
    if (ex * ex + ey * ey < 0.001f) continue;
    // An edge (1, 1) has an angle of 45 degrees; turned by -45 it becomes (1.414, 0).
    const float a = std::atan2(ey, ex);
    // Turned by -a: the edge lies along x.
    const float cosine = std::cos(-a), sine = std::sin(-a);
    const CBox box = boxOf(cosine, sine);
    const float area = Area2D(box);
    if (area < bestArea) {
      bestArea = area;
      best = box;
      bestCos = cosine;
      bestSin = sine;
      rotated = true;
    }
  }
  if (rotated) {
    // Uses the same formula as boxOf, on all corners and not just those on the hull; otherwise the
    // returned box would not enclose the triangles.
    for (uint32_t t : triangles) {
      for (auto& c : charts.triangles[t].corners) {
        const float x = c[0], y = c[1];
        c[0] = x * bestCos - y * bestSin;
        c[1] = x * bestSin + y * bestCos;
      }
    }
  }
  return best;
}

// Unwraps the whole tree and stores the outcome in its meshes. The atlas belongs to the local
// unwrapper, so everything needed from it is copied before returning.
void UnwrapMeshUVs(CMeshInstance* root, const LightmapBakeParams& params) {
  if (root == nullptr || root->m_pSourceMesh == nullptr) return;
  CLightmapUnwrapper unwrapper(params.texelSize, params.maxTextureSize, params.flags);
  const LightmapAtlas& atlas = unwrapper.Pack(root);
  root->m_pSourceMesh->CreateVertexSet(CShadedMesh::kLightmapSet, 2, true);
  for (const LightmapInstanceCharts& charts : atlas.instances) {
    CShadedMesh* mesh = charts.instance->m_pSourceMesh;
    if (mesh == nullptr) continue;
    // An attached instance's mesh without a set gets one like the root's.
    CMeshDataLayer* set = mesh->GetLightmapSet();
    // A set made for another number of faces cannot be matched triangle by triangle, so it is
    // replaced as well.
    if (set == nullptr || set->m_FaceCount != mesh->m_FaceCount) {
      mesh->CreateVertexSet(CShadedMesh::kLightmapSet, 2, false);
      set = mesh->GetLightmapSet();
    }
    // The count of the whole atlas, not of this mesh, because the face keys index the list shared
    // by the tree.
    set->m_LightmapCount = uint32_t(atlas.lightmaps.size());
    for (uint32_t t = 0; t < charts.triangles.size() && t < set->m_Faces.size(); ++t) {
      const UnwrapTriangle& triangle = charts.triangles[t];
      set->m_Faces[t].m_Key = triangle.lightmapIndex;
      for (int c = 0; c < 3; ++c) {
        const size_t at = size_t(set->m_Faces[t].m_Elements[c]) * set->m_ElementSize;
        // Copies u and v, two floats of 4 bytes each. An element that would reach past the data is
        // left out.
        if (at + 8 <= set->m_Data.size()) std::memcpy(set->m_Data.data() + at, triangle.corners[c], 8);
      }
    }
    // Welding waits until all corners are written. Were elements merged earlier, a later
    // triangle's corner could overwrite one that another triangle uses.
    set->WeldElements(0.001f);
    set->MeasureRange();
  }
  root->m_pSourceMesh->ReoptimizeTree(nullptr);
}
