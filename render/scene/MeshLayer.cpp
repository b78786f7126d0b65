/*
 * Cuts decals and projected textures out of the meshes they fall on and keeps the pieces in layers
 * that belong to mesh instances. A projection queries the octree, gathers the shown instances with
 * their attachments, finds or builds one layer per instance, and then clips the instance's faces
 * into that layer. The pieces are stored as polygons, which are ranges in a shared vertex array,
 * with face weights, texture coordinates and a colour per vertex. Layers come from a caller's list
 * or from a recycling pool whose cursor also sets how faded a pooled layer is. One static scratch
 * object serves every projection, so projections must not overlap.
 */
#include "render/scene/MeshLayer.h"

#include <algorithm>
#include <cmath>

#include "core/math/Camera.h"
#include "core/math/ConvexPolyhedron.h"
#include "core/math/Geometry.h"
#include "core/spatial/SpacialHeirarchy.h"
#include "core/spatial/SpacialQuery.h"
#include "platform/debug/Debug.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SimpleMesh.h"

namespace {

// The ring of pooled layers: made on first use and never freed one by one
// (instances still holding pooled layers may outlive static destruction).
std::vector<std::unique_ptr<CMeshLayer>>& Pool() {
  static auto* const pool = new std::vector<std::unique_ptr<CMeshLayer>>();
  return *pool;
}
// Index of the pooled layer that is handed out next. GetFade measures a layer's age against it, so
// moving it changes the fade of the pooled layers as well as the order of reuse.
uint32_t s_PoolNext = 0;

// Work kept between projections so that a projection allocates only while
// its scratch grows.
struct ProjectionWork {
  // Filled while gathering. The clip methods leave found, instances, layers and faces alone, which
  // lets a projection pass them a reference into faces.
  BoundedObjectList found;
  std::vector<CMeshInstance*> instances;
  // Per layer of the projection: the faces to cut.
  std::vector<CMeshLayer*> layers;
  // Runs parallel to layers but may be longer, because old entries are kept for their storage.
  // Entries past layers.size() are left over from earlier projections and must not be read.
  std::vector<std::vector<uint32_t>> faces;
  // The clip methods overwrite points and planes on every call, so nothing in them lasts from one
  // layer to the next.
  std::vector<C3DVector> points;
  std::vector<C4DVector> planes;
};

ProjectionWork& Work() {
  static ProjectionWork work;
  return work;
}

// Estimates a length without a square root: the largest component plus a quarter of the other two.
// For (3, 4, 0) it gives 4 + 0.25 * 3 = 4.75, where the true length is 5.
float ApproxLen(const C3DVector& v) {
  const float a = std::fabs(v.x), b = std::fabs(v.y), c = std::fabs(v.z);
  const float largest = std::max(a, std::max(b, c));
  return largest + 0.25f * (a + b + c - largest);
}

// A point is in front of the plane when its dot product with x, y, z plus w is positive. Normal
// (0, 0, 1) through (0, 0, 5) gives w = -5, so a point at z = 7 scores 2. The clip volumes here
// keep what is behind their planes. The normal need not have length 1 as long as just the sign is
// used.
C4DVector PlaneThrough(const C3DVector& normal, const C3DVector& point) {
  return C4DVector(normal.x, normal.y, normal.z, -normal.Dot(point));
}

// (a, b): the weights of the face's second and third corners at p.
void Barycentric(const TMatrix& inverse, const C3DVector& p0, const C3DVector& p, float& a, float& b) {
  // Multiplies the offset from p0 as a row vector by the inverse basis and drops the third
  // component. The first corner's weight is not stored, as it is 1 - a - b; at p0 itself both
  // results are 0.
  const C3DVector d = p - p0;
  a = d.x * inverse.m[0][0] + d.y * inverse.m[1][0] + d.z * inverse.m[2][0];
  b = d.x * inverse.m[0][1] + d.y * inverse.m[1][1] + d.z * inverse.m[2][1];
}

// The instance and its attached instances that show, depth first.
void CollectShown(CMeshInstance* instance, std::vector<CMeshInstance*>& out) {
  // A hidden or fully transparent instance also cuts off everything attached to it. The negated
  // comparison turns away a NaN opacity too, and the null test lets empty attachment entries be
  // passed in unchecked.
  if (instance == nullptr || instance->m_bHidden != 0 || !(instance->GetOpacity() > 0.0f)) return;
  out.push_back(instance);
  for (const CMeshInstance::AttachedEntry& entry : instance->m_Attached) CollectShown(entry.m_pInstance, out);
}

// Takes the smaller of the declared count and the index array's size, so a face number below the
// result is valid for both.
uint32_t FaceCount(const CMeshInstance& instance) {
  const CShadedMesh* mesh = instance.m_pSourceMesh;
  if (mesh == nullptr) return 0;
  return std::min<uint32_t>(mesh->m_FaceCount, uint32_t(mesh->m_FaceIndices.size()));
}

// The faces of the instance a projection cuts: all of them, once per
// projection (an instance met through several objects, its sections, is cut
// once).
void AddFaces(const CMeshInstance& instance, std::vector<uint32_t>& faces) {
  const uint32_t count = FaceCount(instance);
  // A list of the right length is taken as already filled. This works because ProjectionSlot
  // empties the list when its layer joins the projection, and the list is filled whole or not at
  // all.
  if (faces.size() == count) return;
  faces.clear();
  for (uint32_t f = 0; f < count; ++f) faces.push_back(f);
}

// The index of the layer of the projection that the instance owns.
size_t ProjectionSlot(ProjectionWork& work, CMeshLayer* layer) {
  // A linear search keeps layers in the order they were met. The face list is emptied only when a
  // layer is new to this projection; doing so on a later meeting would discard the faces already
  // gathered.
  for (size_t i = 0; i < work.layers.size(); ++i)
    if (work.layers[i] == layer) return i;
  work.layers.push_back(layer);
  if (work.faces.size() < work.layers.size()) work.faces.resize(work.layers.size());
  work.faces[work.layers.size() - 1].clear();
  return work.layers.size() - 1;
}

// Point in the 2D frame of the flattened quad, as homogeneous coordinates
// (x, y, 1) for the bilinear solve.
struct QuadFrame {
  C3DVector origin, x, y;
  // Measures p along the two axes, so any offset along the quad's normal drops out. A point above
  // or below the quad gets the same coordinates as the point directly under it.
  C3DVector To2D(const C3DVector& p) const {
    const C3DVector d = p - origin;
    return C3DVector(d.Dot(x), d.Dot(y), 1.0f);
  }
};

// Builds x along the given edge and y at right angles to it within the quad's plane. When two
// corners coincide or the normal is parallel to the edge, the length is near zero and a fixed axis
// replaces a division by it.
QuadFrame MakeFrame(const C3DVector& origin, const C3DVector& along, const C3DVector& normal) {
  QuadFrame frame;
  frame.origin = origin;
  frame.x = along;
  const float length = frame.x.Length();
  frame.x = length > 1e-12f ? frame.x * (1.0f / length) : C3DVector(1.0f, 0.0f, 0.0f);
  frame.y = CrossProduct(normal, frame.x);
  const float ly = frame.y.Length();
  frame.y = ly > 1e-12f ? frame.y * (1.0f / ly) : C3DVector(0.0f, 1.0f, 0.0f);
  return frame;
}

// Texture coordinates of the quad's corners: c0 (1, 1), c1 (0, 1),
// c2 (0, 0), c3 (1, 0).
constexpr float kCornerUV[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};

}  // namespace

// Reset tests m_pOwner before it writes it, so the member must already hold a value when this body
// runs.
CMeshLayer::CMeshLayer() {
  Reset();
}

// Detaches the layer from its owner, so the instance does not keep a pointer to a destroyed layer.
CMeshLayer::~CMeshLayer() {
  Clear();
}

// Hands out pooled layers in a ring, taking back the one given out longest ago even if an instance
// still shows it. Clear removes it from that instance first. The caller gets a borrowed pointer
// that the pool still owns, and its content lasts until the ring comes round again.
CMeshLayer* CMeshLayer::AllocateFromPool() {
  auto& pool = Pool();
  if (pool.empty()) {
    pool.reserve(kMeshLayerPoolSize);
    for (uint32_t i = 0; i < kMeshLayerPoolSize; ++i) pool.push_back(std::make_unique<CMeshLayer>());
  }
  const uint32_t index = s_PoolNext % kMeshLayerPoolSize;
  CMeshLayer* layer = pool[index].get();
  layer->m_Flags |= kMeshLayerPooled;
  layer->Clear();
  layer->m_PoolIndex = int32_t(index);
  s_PoolNext = (index + 1) % kMeshLayerPoolSize;
  return layer;
}

// Attaches the layer to a new owner with no polygons. Clear has to run first, while m_pOwner still
// names the old owner. m_Flags and m_PoolIndex are left as they are, so a pooled layer goes on
// fading after a rebuild. Texture and owner may both be null.
void CMeshLayer::Build(CMeshInstance* owner, int32_t id, CTexture* texture, float strength, float size) {
  Clear();
  m_pOwner = owner;
  m_Id = id;
  m_pTexture = texture;
  m_Strength = strength;
  m_Size = size;
  if (texture != nullptr) texture->SetFlags(512, 0, 0, 0);
  if (owner != nullptr) owner->AddLayer(this);
}

void CMeshLayer::Clear() {
  // The owner must be told before the pointer is dropped. m_Flags, m_PoolIndex, m_Id and m_Size
  // survive a Clear; Reset is the one that puts them back.
  if (m_pOwner != nullptr) m_pOwner->RemoveLayer(this);
  m_pOwner = nullptr;
  m_pTexture = nullptr;
  m_Polygons.clear();
  m_Vertices.clear();
  m_FlagByte = 0;
}

void CMeshLayer::Reset() {
  if (m_pOwner != nullptr) m_pOwner->RemoveLayer(this);
  m_pOwner = nullptr;
  m_pTexture = nullptr;
  m_PoolIndex = -1;
  m_Id = -1;
  m_Size = -1.0f;
  m_Polygons.clear();
  m_Vertices.clear();
  m_Flags = kMeshLayerInitialFlags;
}

uint32_t CMeshLayer::AddVertex(const MeshLayerVertex& vertex) {
  m_Vertices.push_back(vertex);
  return uint32_t(m_Vertices.size() - 1);
}

// The range is half open: end is one past the last vertex. Vertices are added first and the
// polygon afterwards, and RemovePolygon relies on polygons being stored in the order of their
// vertices.
void CMeshLayer::AddPolygon(uint32_t face, uint32_t first, uint32_t end) {
  m_Polygons.push_back({face, first, end});
}

// Removes a polygon with its vertices and closes the gap. With ranges 0-3, 3-7 and 7-10, removing
// index 1 erases four vertices and the last range becomes 3-6. An index out of range is ignored.
void CMeshLayer::RemovePolygon(uint32_t index) {
  if (index >= m_Polygons.size()) return;
  const MeshLayerPolygon removed = m_Polygons[index];
  // Clamping to the array, and end to no less than first, keeps the erase valid for a damaged
  // range. Such a range removes fewer vertices or none.
  const uint32_t first = std::min<uint32_t>(removed.first, uint32_t(m_Vertices.size()));
  const uint32_t end = std::clamp<uint32_t>(removed.end, first, uint32_t(m_Vertices.size()));
  const uint32_t count = end - first;
  m_Vertices.erase(m_Vertices.begin() + first, m_Vertices.begin() + end);
  m_Polygons.erase(m_Polygons.begin() + index);
  for (size_t i = index; i < m_Polygons.size(); ++i) {
    m_Polygons[i].first -= std::min(count, m_Polygons[i].first);
    m_Polygons[i].end -= std::min(count, m_Polygons[i].end);
  }
}

// A pooled layer fades as the ring's cursor comes closer to it; any other layer follows its
// owner's opacity alone. With index 5 and the cursor at 6, the age factor is 0.99 and full opacity
// gives 252. When the cursor is back at 5 the factor is 0, so the layer has vanished just before
// it is reused. The 0.01 step is tied to the ring's length and must change with it.
uint8_t CMeshLayer::GetFade() const {
  const float opacity = m_pOwner != nullptr ? std::clamp(m_pOwner->GetOpacity(), 0.0f, 1.0f) : 1.0f;
  if ((m_Flags & kMeshLayerPooled) == 0 || m_PoolIndex < 0) return uint8_t(255.0f * opacity);
  const int32_t next = int32_t(s_PoolNext);
  const float age =
      next <= m_PoolIndex ? float(m_PoolIndex - next) * 0.01f : 1.0f - float(next - m_PoolIndex) * 0.01f;
  const float alpha = opacity * age * 255.0f;
  return alpha <= 0.0f ? 0 : alpha >= 255.0f ? 255 : uint8_t(alpha);
}

// A layer not registered on its own counts as visible. A registered one is visible only if Render
// stamped it with this same frame number.
bool CMeshLayer::IsVisibleIn(const CRenderContext& context) const {
  if ((m_Flags & kBoundedRegistered) == 0) return true;
  return m_LastView == context.GetFrameNumber();
}

void CMeshLayer::Render(CRenderContext* context) {
  if (context != nullptr) m_LastView = context->GetFrameNumber();
}

// Gathers first and clips last, so an instance reached through several objects is cut once. With a
// list, the caller owns the layers; without one they come from the pool.
void CMeshLayer::ProjectQuad(const C3DVector corners[4], const C3DVector& direction, float depth,
                             CSpacialHeirarchy* octree, uint32_t mask, CTexture* texture,
                             MeshLayerList* list) {
  if (octree == nullptr) return;
  ProjectionWork& work = Work();
  // The box takes in the corners pushed both ways along direction, since the clip volume reaches
  // to both sides of the quad. It matches the depth of the clipping caps when direction has length
  // 1.
  CBox box(corners[0], corners[0]);
  for (int i = 0; i < 4; ++i) {
    box.ExtendToPoint(corners[i]);
    box.ExtendToPoint(corners[i] + direction * depth);
    box.ExtendToPoint(corners[i] - direction * depth);
  }
  // The layer's size is the longer of the quad's two diagonals, estimated.
  const float size = std::max(ApproxLen(corners[2] - corners[0]), ApproxLen(corners[3] - corners[1]));
  work.found.clear();
  octree->QueryBox(box, &work.found, mask, 0);
  work.layers.clear();
  for (CBoundedObject* object : work.found) {
    if (object == nullptr || object->m_RenderInstance == nullptr || (object->m_Flags & kBoundedNoDecals) != 0)
      continue;
    work.instances.clear();
    CollectShown(object->m_RenderInstance, work.instances);
    for (CMeshInstance* instance : work.instances) {
      CMeshLayer* layer = nullptr;
      for (CMeshLayer* made : work.layers)
        if (made->m_pOwner == instance) layer = made;
      // A layer left in the list by an earlier call is extended with new polygons. It skips Build,
      // so it keeps the texture and size it was first made with.
      if (layer == nullptr && list != nullptr) {
        for (const auto& kept : *list)
          if (kept->m_pOwner == instance) layer = kept.get();
      }
      if (layer == nullptr) {
        if (list != nullptr) {
          list->push_back(std::make_unique<CMeshLayer>());
          layer = list->back().get();
        } else {
          layer = AllocateFromPool();
        }
        layer->Build(instance, -1, texture, 1.0f, size);
      }
      const size_t slot = ProjectionSlot(work, layer);
      AddFaces(*instance, work.faces[slot]);
    }
  }
  for (size_t i = 0; i < work.layers.size(); ++i) {
    if (!work.faces[i].empty()) work.layers[i]->ClipQuadOntoMesh(corners, direction, depth, work.faces[i]);
  }
}

// Works in the owner's local space, so the corners and direction are brought there once and the
// faces need no transform. New polygons are added after those the layer already holds.
void CMeshLayer::ClipQuadOntoMesh(const C3DVector worldCorners[4], const C3DVector& worldDirection,
                                  float depth, const std::vector<uint32_t>& faces) {
  if (m_pOwner == nullptr || m_pOwner->m_pSourceMesh == nullptr) return;
  ProjectionWork& work = Work();
  const COrientation& world = m_pOwner->GetWorldTransform();
  C3DVector c[4];
  for (int i = 0; i < 4; ++i) c[i] = world.InverseTransformPoint(worldCorners[i]);
  const C3DVector d = world.InverseRotateVector(worldDirection);
  const float dd = d.Dot(d);
  // Stops on a zero or NaN direction, which would make the divisions below meaningless.
  if (!(dd > 0.0f)) return;
  const C3DVector unit = d * (1.0f / std::sqrt(dd));
  // Slides the other corners along d into the plane through c[0] at right angles to d. With d =
  // (0, 0, -1), c[0] at the origin and a corner at (1, 0, 2), the factor is -2 and the corner
  // becomes (1, 0, 0). The quad solve and the centre test both need a flat quad.
  for (int i = 1; i < 4; ++i) c[i] -= d * ((c[i] - c[0]).Dot(d) / dd);

  // Four side planes through the edges, then two caps depth either way.
  std::vector<C4DVector>& planes = work.planes;
  planes.clear();
  C3DVector centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
  for (int i = 0; i < 4; ++i) planes.push_back(PlaneThrough(CrossProduct(c[(i + 1) % 4] - c[i], d), c[i]));
  // The side normals point in or out depending on the winding of the corners. The centre must lie
  // behind all four, so if it is in front of any, all are turned round. A quad that fails both
  // ways is reported and still clipped.
  if (AnyPlaneInFront(centre, planes)) {
    for (C4DVector& plane : planes) plane = C4DVector(-plane.x, -plane.y, -plane.z, -plane.w);
    if (AnyPlaneInFront(centre, planes)) plat::debug::OutputDebugString("CMeshLayer: Bad Clip!\n");
  }
  const C3DVector top = c[0] + unit * depth, bottom = c[0] - unit * depth;
  planes.push_back(PlaneThrough(unit, top));
  planes.push_back(PlaneThrough(unit * -1.0f, bottom));
  {
    // The centre lies in the flattened quad's plane, so both caps score it at -depth: a depth of 2
    // gives -2 twice. The message therefore appears for a negative depth.
    const C4DVector caps[2] = {planes[4], planes[5]};
    for (const C4DVector& cap : caps) {
      if (centre.x * cap.x + centre.y * cap.y + centre.z * cap.z + cap.w > 0.0f) {
        plat::debug::OutputDebugString("CMeshLayer: Bad Clip 2!\n");
        break;
      }
    }
  }

  // When the projection runs exactly along local z, x and y do not change along it, so a point can
  // be compared with the corners in x and y alone.
  const bool vertical = d.x == 0.0f && d.y == 0.0f;
  // The quad's texture mapping is solved in two frames, one on the edge from c[0] to c[1] and one
  // on the edge from c[2] to c[3]. The second is used for points where the first gives no valid
  // result. Both are set up once, outside the face loop.
  const QuadFrame first = MakeFrame(c[0], c[1] - c[0], unit);
  TMatrix firstA, firstB;
  CalcQuadUVCoefficients(first.To2D(c[0]), first.To2D(c[1]), first.To2D(c[2]), first.To2D(c[3]), firstA,
                         firstB);
  const QuadFrame second = MakeFrame(c[2], c[3] - c[2], unit);
  TMatrix secondA, secondB;
  CalcQuadUVCoefficients(second.To2D(c[0]), second.To2D(c[1]), second.To2D(c[2]), second.To2D(c[3]), secondA,
                         secondB);

  std::vector<C3DVector>& points = work.points;
  const uint32_t faceCount = FaceCount(*m_pOwner);
  for (uint32_t face : faces) {
    if (face >= faceCount) continue;
    C3DVector p[3];
    C3DVector normal;
    m_pOwner->GetFaceCorners(face, p, normal);
    // Only faces turned towards the projector take the decal (the mesh's
    // own winding: corners clockwise as seen from the front).
    if (CSimpleMesh::FaceNormal(p[0], p[1], p[2]).Dot(d) >= 0.0f) continue;
    // Clipping works on points, so it is refilled for each face. The returned list holds indices
    // into points, and p keeps the uncut corners for the weights.
    points.assign(p, p + 3);
    const std::vector<int>& kept = ClipPolygonByPlanes(points, planes);
    if (kept.size() < 3) continue;
    const TMatrix inverse = TriangleInverseBasis(p[0], p[1], p[2]);
    const uint32_t start = uint32_t(m_Vertices.size());
    for (int index : kept) {
      const C3DVector& at = points[size_t(index)];
      MeshLayerVertex vertex;
      Barycentric(inverse, p[0], at, vertex.a, vertex.b);
      bool cornerFound = false;
      if (vertical) {
        for (int k = 0; k < 4 && !cornerFound; ++k) {
          const float dx = at.x - c[k].x, dy = at.y - c[k].y;
          // Within 0.1 units of a corner the exact corner coordinates are used and the quad solve
          // is skipped.
          if (dx * dx + dy * dy < 0.01f) {
            vertex.u = kCornerUV[k][0];
            vertex.v = kCornerUV[k][1];
            cornerFound = true;
          }
        }
      }
      if (!cornerFound) {
        vertex.u = vertex.v = 0.5f;
        if (!CalcUVFromPointInQuad(first.To2D(at), firstA, firstB, vertex.u, vertex.v)) {
          plat::debug::OutputDebugString("CalcUVFromPointInQuad: Invalid Result!\n");
          CalcUVFromPointInQuad(second.To2D(at), secondA, secondB, vertex.u, vertex.v);
        }
      }
      // Fade stays 0 here; it carries depth only for camera projections.
      vertex.fade = 0.0f;
      vertex.colour = m_pOwner->GetSurfaceColour(face, vertex.a, vertex.b, false, true);
      m_Vertices.push_back(vertex);
    }
    AddPolygon(face, start, uint32_t(m_Vertices.size()));
  }
}

// Rebuilds the list from its front, reusing layers in place, and drops what is left over. With
// five layers and three instances found, three are rebuilt and two destroyed. Without an octree or
// a frustum, the list ends up empty.
void CMeshLayer::ProjectTexture(const CCamera& camera, CSpacialHeirarchy* octree, uint32_t mask,
                                CTexture* texture, uint32_t colour, uint32_t farColour, float strength,
                                MeshLayerList& list, bool registerLayers, int32_t excludedGroup) {
  (void)registerLayers;  // layers are drawn with their owners; none is registered on its own
  size_t used = 0;
  if (octree != nullptr && camera.GetFrustum() != nullptr) {
    ProjectionWork& work = Work();
    // The width of the view: the given size for an orthographic camera, otherwise the width at the
    // far distance. A far distance of 100 with a half-angle tangent of 0.5 gives 100.
    const float size =
        camera.m_Orthographic != 0 ? camera.m_OrthoSize : 2.0f * camera.m_Far * camera.m_TanHalfFov;
    CSpacialQuery query;
    query.Set(CSpacialQuery::kNotOutside, nullptr, nullptr, camera.GetFrustum(), 0);
    work.found.clear();
    octree->QueryExpression(query, &work.found, mask);
    work.layers.clear();
    for (CBoundedObject* object : work.found) {
      if (object == nullptr || object->m_RenderInstance == nullptr ||
          (object->m_Flags & kBoundedNoDecals) != 0)
        continue;
      // Tests the group of the object's own instance, not those of its attachments. A value of -1
      // excludes nothing.
      if (object->m_RenderInstance->m_GroupValue == excludedGroup && excludedGroup != -1) continue;
      work.instances.clear();
      CollectShown(object->m_RenderInstance, work.instances);
      for (CMeshInstance* instance : work.instances) {
        CMeshLayer* layer = nullptr;
        for (CMeshLayer* made : work.layers)
          if (made->m_pOwner == instance) layer = made;
        if (layer == nullptr) {
          if (used == list.size()) list.push_back(std::make_unique<CMeshLayer>());
          layer = list[used++].get();
          layer->Build(instance, -1, texture, strength, size);
        }
        const size_t slot = ProjectionSlot(work, layer);
        AddFaces(*instance, work.faces[slot]);
      }
    }
    for (size_t i = 0; i < work.layers.size(); ++i) {
      if (!work.faces[i].empty())
        work.layers[i]->ClipFrustumOntoMesh(camera, colour, farColour, work.faces[i]);
    }
  }
  // Destroying the surplus layers also detaches them from their owners.
  list.resize(used);
}

namespace {

// The camera's view rectangle and depth range as (0..1, 0..1, 0..1):
// x across from the left edge, y down from the top, z from near to far.
C3DVector ProjectToTexture(const CCamera& camera, const C3DVector& world) {
  // In camera space x runs forward, y to the left and z up. With near 1, far 11, a tangent of 0.5
  // and an aspect of 1, the point (6, 1.5, 0) has a half width of 3 and maps to (0.25, 0.5, 0.5).
  const C3DVector q = camera.m_Orientation.InverseTransformPoint(world);
  const float range = camera.m_Far - camera.m_Near;
  const float z = range != 0.0f ? (q.x - camera.m_Near) / range : 0.0f;
  float halfWidth, halfHeight;
  if (camera.m_Orthographic != 0) {
    halfWidth = 0.5f * camera.m_OrthoSize;
    halfHeight = camera.m_Aspect != 0.0f ? halfWidth / camera.m_Aspect : halfWidth;
  } else {
    // Keeps the half width above zero for points at or behind the eye.
    const float at = std::max(q.x, 1e-6f);
    halfWidth = at * camera.m_TanHalfFov;
    halfHeight = camera.m_Aspect != 0.0f ? halfWidth / camera.m_Aspect : halfWidth;
  }
  const float x = halfWidth != 0.0f ? 0.5f - 0.5f * q.y / halfWidth : 0.5f;
  const float y = halfHeight != 0.0f ? 0.5f - 0.5f * q.z / halfHeight : 0.5f;
  return C3DVector(x, y, z);
}

// Blends the four bytes separately, alpha included, and truncates: halfway from 0 to 255 gives
// 127. Clamping t covers depths slightly outside the range after clipping.
uint32_t LerpColour(uint32_t from, uint32_t to, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float((from >> shift) & 0xFF), b = float((to >> shift) & 0xFF);
    out |= uint32_t(std::clamp(a + (b - a) * t, 0.0f, 255.0f)) << shift;
  }
  return out;
}

}  // namespace

// Works in world space, where the camera's planes are, so each face is transformed before it is
// cut. The weights stay relative to the face and do not depend on that choice.
void CMeshLayer::ClipFrustumOntoMesh(const CCamera& camera, uint32_t colour, uint32_t farColour,
                                     const std::vector<uint32_t>& faces) {
  if (m_pOwner == nullptr || m_pOwner->m_pSourceMesh == nullptr || camera.GetFrustum() == nullptr) return;
  ProjectionWork& work = Work();
  const COrientation& world = m_pOwner->GetWorldTransform();
  const C3DVector eye = camera.m_Orientation.position;
  // The frustum's planes, gathered once into kept scratch (clipping by the
  // polyhedron itself would gather them again for every face).
  std::vector<C4DVector>& planes = work.planes;
  planes.clear();
  for (const PolyFace& side : camera.GetFrustum()->GetFaces())
    if (side.edge != kPolyNone) planes.push_back(side.plane);
  std::vector<C3DVector>& points = work.points;
  const uint32_t faceCount = FaceCount(*m_pOwner);
  for (uint32_t face : faces) {
    if (face >= faceCount) continue;
    C3DVector local[3], p[3];
    C3DVector normal;
    m_pOwner->GetFaceCorners(face, local, normal);
    for (int i = 0; i < 3; ++i) p[i] = world.TransformPoint(local[i]);
    // Keeps faces turned towards the eye. Writing the test negated also drops faces without area
    // and NaN results.
    if (!(CSimpleMesh::FaceNormal(p[0], p[1], p[2]).Dot(p[0] - eye) < 0.0f)) continue;
    points.assign(p, p + 3);
    const std::vector<int>& kept = ClipPolygonByPlanes(points, planes);
    if (kept.size() < 3) continue;
    const TMatrix inverse = TriangleInverseBasis(p[0], p[1], p[2]);
    const uint32_t start = uint32_t(m_Vertices.size());
    for (int index : kept) {
      const C3DVector& at = points[size_t(index)];
      MeshLayerVertex vertex;
      Barycentric(inverse, p[0], at, vertex.a, vertex.b);
      const C3DVector projected = ProjectToTexture(camera, at);
      vertex.u = projected.x;
      vertex.v = projected.y;
      // Depth from near (0) to far (1) is stored as fade and also picks the blend between the two
      // colours.
      vertex.fade = projected.z;
      vertex.colour = LerpColour(colour, farColour, projected.z);
      m_Vertices.push_back(vertex);
    }
    AddPolygon(face, start, uint32_t(m_Vertices.size()));
  }
}
