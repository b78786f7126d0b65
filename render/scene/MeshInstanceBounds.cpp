// The mesh instance's geometric queries: world vertices for static
// instances, bounds, bounding spheres and ray picks against its faces.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/math/RayInfo.h"
#include "render/device/KeyTrack.h"
#include "render/device/Texture.h"
#include "render/scene/MeshInstance.h"

namespace {

// Estimates the length without a square root: the largest component plus a quarter of the other
// two. For (4, 2, 2) that is 4 + 0.25 * 4 = 5, against a true length of about 4.9.
float ApproximateLength(const C3DVector& v) {
  const float a[3] = {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
  const float largest = std::max({a[0], a[1], a[2]});
  return largest + 0.25f * (a[0] + a[1] + a[2] - largest);
}

// The first box replaces out instead of being joined to it, so whatever out held before cannot
// widen the result. The flag lives with the caller, so one box can grow over several meshes.
void TakeInBox(CBox& out, bool& any, const CBox& box) {
  if (!any) {
    out = box;
    any = true;
  } else {
    out.Union(box);
  }
}

}  // namespace

bool CMeshInstance::IsWorldChainIdentity() {
  UpdateWorldTransform();
  return (m_Flags & kNodeNotIdentity) == 0;
}

// Keeps the vertices of the mesh's current frame in world space. An identity chain borrows the
// mesh's own arrays, which must then outlive the bake; any other chain fills arrays owned by the
// instance.
void CMeshInstance::BakeWorldVertices() {
  m_WorldVertices.m_OwnPositions.clear();
  m_WorldVertices.m_OwnNormals.clear();
  m_WorldVertices.m_Owned = false;
  if (m_pSourceMesh == nullptr) return;
  const CShadedMesh& mesh = *m_pSourceMesh;
  const C3DVector* positions = mesh.GetPositions();
  // Face normals of all frames lie end to end, so frame 2 of a 100-face mesh starts at 200. A
  // table too short for the whole frame gives null, and the normals are then computed from the
  // corners.
  const size_t normalsAt = size_t(mesh.m_CurrentFrame) * mesh.m_FaceCount;
  const C3DVector* normals =
      normalsAt + mesh.m_FaceCount <= mesh.m_AllFaceNormals.size() && mesh.m_FaceCount != 0
          ? mesh.m_AllFaceNormals.data() + normalsAt
          : nullptr;
  if (IsWorldChainIdentity()) {
    m_WorldVertices.m_pPositions = positions;
    m_WorldVertices.m_pNormals = normals;
    m_WorldVertices.m_Baked = true;
    return;
  }
  const COrientation& world = GetWorldTransform();
  m_WorldVertices.m_Owned = true;
  m_WorldVertices.m_OwnPositions.resize(mesh.m_VertexCount);
  for (uint32_t v = 0; v < mesh.m_VertexCount && positions != nullptr; ++v)
    m_WorldVertices.m_OwnPositions[v] = world.TransformPoint(positions[v]);
  m_WorldVertices.m_OwnNormals.resize(mesh.m_FaceCount);
  for (uint32_t f = 0; f < mesh.m_FaceCount && f < mesh.m_FaceIndices.size(); ++f) {
    // Rotating a stored normal by a scaled transform would not keep it a true unit normal, so
    // scaled instances derive it from the world corners, which must be filled by now.
    if ((m_Flags & kNodeScaled) != 0 || normals == nullptr) {
      const uint16_t* corners = mesh.m_FaceIndices[f].m_Vertices;
      C3DVector n = CSimpleMesh::FaceNormal(m_WorldVertices.m_OwnPositions[corners[0]],
                                            m_WorldVertices.m_OwnPositions[corners[1]],
                                            m_WorldVertices.m_OwnPositions[corners[2]]);
      // Mirroring reverses the winding of the corners, which turns the computed normal round;
      // negating it turns it back.
      if ((m_Flags & kNodeMirrored) != 0) n = n * -1.0f;
      m_WorldVertices.m_OwnNormals[f] = n;
    } else {
      m_WorldVertices.m_OwnNormals[f] = world.RotateVector(normals[f]);
    }
  }
  // Taken only after both arrays have their final size, because a resize may move their storage.
  m_WorldVertices.m_pPositions = m_WorldVertices.m_OwnPositions.data();
  m_WorldVertices.m_pNormals = m_WorldVertices.m_OwnNormals.data();
  m_WorldVertices.m_Baked = true;
}

CBox& CMeshInstance::GetBounds(CBox& out, bool recursive) {
  bool any = false;
  out = CBox();
  CollectBounds(out, any, recursive);
  if (!any) out = CBox();
  return out;
}

// Both out and any pass through the whole recursion, so the attached instances widen the same box.
// As a side effect the source mesh is left on this instance's frame.
void CMeshInstance::CollectBounds(CBox& out, bool& any, bool recursive) {
  if (m_pSourceMesh != nullptr) {
    CShadedMesh& mesh = *m_pSourceMesh;
    // The frame is held to the last one the mesh has: 12 on a 10-frame mesh becomes 9, and a mesh
    // without frames gets 0. It must be set before the positions are fetched below.
    mesh.SetFrame(std::min(m_AnimFrame, mesh.GetFrameCount() > 0 ? mesh.GetFrameCount() - 1 : 0));
    const COrientation& world = GetWorldTransform();
    const C3DVector* positions = mesh.GetPositions();
    // Baked positions are in world space already and must not be transformed again; the other two
    // sources are in mesh space.
    const bool baked = m_WorldVertices.m_Baked && m_WorldVertices.m_pPositions != nullptr;
    const bool direct = !baked && m_SkeletonCount == 0 && positions != nullptr;
    if (direct) {
      // Without bones the fetch reads the frame's positions: read them here
      // and widen the box as taking in each point's own box does.
      for (uint32_t v = 0; v < mesh.m_VertexCount; ++v) {
        const C3DVector p = world.TransformPoint(positions[v]);
        if (!any) {
          out = CBox(p, p);
          any = true;
          continue;
        }
        for (int i = 0; i < 3; ++i) {
          out.min[i] = (p[i] < out.min[i]) ? p[i] : out.min[i];
          out.max[i] = (p[i] > out.max[i]) ? p[i] : out.max[i];
        }
      }
    }
    for (uint32_t v = 0; v < mesh.m_VertexCount && !direct; ++v) {
      C3DVector p;
      if (baked) {
        p = m_WorldVertices.m_pPositions[v];
      } else {
        if (m_pVertexFetch != nullptr)
          m_pVertexFetch->GetPosition(v, p);
        else if (mesh.GetPositions() != nullptr)
          p = mesh.GetPositions()[v];
        p = world.TransformPoint(p);
      }
      TakeInBox(out, any, CBox(p, p));
    }
  }
  if (recursive) ForAttachedInstances([&](CMeshInstance& i) { i.CollectBounds(out, any, true); });
}

// Gives the box in the parent's space. Attached boxes come back already moved by their own local
// transforms, so they can join the mesh's box before this instance's transform is applied to the
// sum.
CBox& CMeshInstance::CalcAnimationBounds(CBox& out) {
  CBox box;
  if (m_pSourceMesh != nullptr) box.SetFromCenterRadius(m_pSourceMesh->m_Centre, m_pSourceMesh->GetRadius());
  for (const AttachedEntry& entry : m_Attached) {
    if (entry.m_pInstance == nullptr) continue;
    CBox attached;
    box.Union(entry.m_pInstance->CalcAnimationBounds(attached));
  }
  // The argument is the destination here: box is the source and stays unchanged, so the loop below
  // can move it again for each key.
  box.SetFromTransformedBox(out, m_LocalXForm);
  if (!IsAnimated()) return out;
  // The pose is sampled at the key times of all three tracks. A time that occurs in more than one
  // track is evaluated again, which leaves the union as it was.
  std::vector<float> times;
  for (const auto& key : m_pKeyTrack->m_RotationKeys) times.push_back(key.m_Time);
  for (const auto& key : m_pKeyTrack->m_PositionKeys) times.push_back(key.m_Time);
  for (const auto& key : m_pKeyTrack->m_ScaleKeys) times.push_back(key.m_Time);
  for (float t : times) {
    COrientation track;
    m_pKeyTrack->Evaluate(t, track);
    CBox moved;
    box.SetFromTransformedBox(moved, m_LocalXForm.Compose(track));
    out.Union(moved);
  }
  return out;
}

bool CMeshInstance::IsAnimationLargerThanMesh() {
  CBox box;
  CalcAnimationBounds(box);
  const C3DVector size = box.max - box.min;
  const float radius = m_pSourceMesh != nullptr ? m_pSourceMesh->GetRadius() : 0.0f;
  // A sphere's box is two radii wide, so the limit is twice that: with radius 5 the box must
  // exceed 20 on some axis. Without a mesh the radius is 0 and any positive extent passes.
  return std::max({size.x, size.y, size.z}) > 4.0f * radius;
}

// Puts the centre in the middle of a box round all the world spheres of the tree, then takes the
// farthest reach from there. Two spheres of radius 1 at x = 0 and x = 10 give a box from -1 to 11,
// centre 5 and radius 5 + 1 = 6.
float CMeshInstance::GetBoundingSphere(C3DVector& centre) {
  struct Sphere {
    C3DVector m_Centre;
    float m_Radius;
  };
  std::vector<Sphere> spheres;
  std::vector<CMeshInstance*> queue{this};
  // Walks by index because the queue grows inside the loop, which would invalidate iterators.
  for (size_t next = 0; next < queue.size(); ++next) {
    CMeshInstance* instance = queue[next];
    if (instance->m_pSourceMesh != nullptr) {
      const C3DVector c = instance->GetWorldTransform().TransformPoint(instance->m_pSourceMesh->m_Centre);
      spheres.push_back({c, instance->m_pSourceMesh->GetRadius() * instance->GetWorldScale()});
    }
    for (const AttachedEntry& entry : instance->m_Attached)
      if (entry.m_pInstance != nullptr) queue.push_back(entry.m_pInstance);
  }
  if (spheres.empty()) {
    centre = GetWorldTransform().position;
    return 0.0f;
  }
  CBox box;
  for (size_t i = 0; i < spheres.size(); ++i) {
    CBox sphereBox;
    sphereBox.SetFromCenterRadius(spheres[i].m_Centre, spheres[i].m_Radius);
    if (i == 0)
      box = sphereBox;
    else
      box.Union(sphereBox);
  }
  centre = (box.min + box.max) * 0.5f;
  float radius = 0.0f;
  for (const Sphere& s : spheres)
    radius = std::max(radius, s.m_Radius + ApproximateLength(s.m_Centre - centre));
  return radius;
}

// Corners and normal are in mesh space. The caller must have checked that there is a source mesh
// with positions and that the face has an index record, as IntersectFaces does.
void CMeshInstance::GetFaceCorners(uint32_t face, C3DVector corners[3], C3DVector& normal) {
  const CShadedMesh& mesh = *m_pSourceMesh;
  const uint16_t* index = mesh.m_FaceIndices[face].m_Vertices;
  if (m_SkeletonCount != 0 && m_pVertexFetch != nullptr) {
    for (int c = 0; c < 3; ++c) m_pVertexFetch->GetPosition(index[c], corners[c]);
    // Stored normals belong to the unskinned pose, so a skinned face needs one from its moved
    // corners.
    normal = CSimpleMesh::FaceNormal(corners[0], corners[1], corners[2]);
    return;
  }
  const C3DVector* positions = mesh.GetPositions();
  for (int c = 0; c < 3; ++c) corners[c] = positions[index[c]];
  const size_t at = size_t(mesh.m_CurrentFrame) * mesh.m_FaceCount + face;
  if (at < mesh.m_AllFaceNormals.size()) {
    normal = mesh.m_AllFaceNormals[at];
  } else {
    normal = CSimpleMesh::FaceNormal(corners[0], corners[1], corners[2]);
  }
}

// Expects the ray in the mesh's own space and leaves the nearest accepted hit in query.hit. Each
// triangle test may overwrite query.hit, so the best one is kept aside and put back after the
// loop.
bool CMeshInstance::IntersectFaces(RayInfo& query, int32_t& face) {
  CIntersectionHit best;
  best.t = FLT_MAX;
  face = -1;
  if (m_pSourceMesh != nullptr && m_pSourceMesh->GetPositions() != nullptr) {
    const CShadedMesh& mesh = *m_pSourceMesh;
    const uint32_t faces = std::min<uint32_t>(mesh.m_FaceCount, uint32_t(mesh.m_FaceIndices.size()));
    for (uint32_t f = 0; f < faces; ++f) {
      const CTexture* texture = f < mesh.m_Faces.size() ? GetTexture(mesh.m_Faces[f].m_Material) : nullptr;
      const uint32_t flags = texture != nullptr ? texture->GetFlags() : 0;
      const bool twoSided = (flags & kTextureTwoSided) != 0 || (query.flags & pickflags::kTwoSided) != 0;
      const bool alphaTest = texture != nullptr && (texture->GetRenderWord() & kRenderHasAlpha) != 0 &&
                             (query.flags & pickflags::kAlphaTest) != 0;
      C3DVector corners[3], normal;
      GetFaceCorners(f, corners, normal);
      const bool hit = twoSided
                           ? query.TestTriangleTwoSided(corners[0], corners[1], corners[2], normal, false, 0)
                           : query.TestTriangle(corners[0], corners[1], corners[2], normal, false, 0);
      // Farther hits are dropped before the alpha test, which has to read a texel.
      if (!hit || query.hit.t >= best.t) continue;
      // The top byte is alpha: 127 lets the ray through, 128 stops it. A rejected face leaves best
      // alone, so a face behind it can still be hit.
      if (alphaTest && (GetSurfaceColour(f, query.hit.u, query.hit.v, true, true) >> 24) < 128) continue;
      if ((query.flags & pickflags::kSkipBlended) != 0 && (flags & kTextureBlendModeMask) != 0) continue;
      best = query.hit;
      face = int32_t(f);
    }
  }
  query.hit = best;
  if (face < 0) {
    query.hit.t = FLT_MAX;
    return false;
  }
  query.hit.extra = uint32_t(face);
  const CTexture* texture = GetTexture(m_pSourceMesh->m_Faces[size_t(face)].m_Material);
  if ((query.flags & pickflags::kSurfaceColour) != 0) {
    query.hit.colour.value = GetSurfaceColour(uint32_t(face), query.hit.u, query.hit.v, true, true);
  }
  if ((query.flags & pickflags::kAlphaColour) != 0) {
    const bool carriesAlpha = texture != nullptr && (texture->GetRenderWord() & kRenderHasAlpha) != 0;
    if (carriesAlpha) {
      query.hit.colour.value = GetSurfaceColour(uint32_t(face), query.hit.u, query.hit.v, true, true);
    } else {
      query.hit.colour.value |= 0xFF000000u;
    }
  }
  return true;
}

// Tests each instance in its own space by moving the ray there rather than the faces to the world.
// An affine transform keeps the fraction along a segment, so t = 0.5 is the midpoint in every
// space and hits of different instances compare directly.
bool CMeshInstance::RayPick(RayInfo& query, bool recursive) {
  // The instances to test, in the order a depth-first walk takes them off its
  // stack. The stack is kept from pick to pick (a pick happens every frame);
  // a pick made while another is walking works above the other's entries.
  static thread_local std::vector<CMeshInstance*> stack;
  const size_t base = stack.size();
  stack.push_back(this);
  const C3DVector start = query.start, end = query.end;
  CIntersectionHit best;
  best.t = FLT_MAX;
  while (stack.size() > base) {
    CMeshInstance* instance = stack.back();
    stack.pop_back();
    if (recursive) {
      // Pushed in reverse so that the first attached instance is taken off first.
      for (auto it = instance->m_Attached.rbegin(); it != instance->m_Attached.rend(); ++it)
        if (it->m_pInstance != nullptr) stack.push_back(it->m_pInstance);
    }
    COrientation world = instance->GetWorldTransform();
    COrientation inverse = world;
    // A transform that cannot be inverted, such as one with zero scale, skips only this instance;
    // its attached ones are on the stack already.
    if (!inverse.Invert()) continue;
    query.start = inverse.TransformPoint(start);
    query.end = inverse.TransformPoint(end);
    query.hit.Reset();
    CMeshInstance* step = instance->GetCurrentLod();
    if (step == nullptr || step->m_pSourceMesh == nullptr) continue;
    CShadedMesh& mesh = *step->m_pSourceMesh;
    // The faces come from the current detail step, but the frame and world transform come from the
    // instance that owns the choice.
    mesh.SetFrame(std::min(instance->m_AnimFrame, mesh.GetFrameCount() > 0 ? mesh.GetFrameCount() - 1 : 0));
    int32_t face = -1;
    if (!step->IntersectFaces(query, face) || query.hit.t >= best.t) continue;
    best = query.hit;
    best.point = world.TransformPoint(query.hit.point);
    C3DVector normal = world.RotateVector(query.hit.normal);
    const float length = normal.Length();
    // Scale in the world transform can change the normal's length, so it is made unit again; a
    // zero normal stays zero instead of dividing by zero.
    if (length > 0.0f) normal = normal * (1.0f / length);
    best.normal = normal;
    best.extra = uint32_t(face);
    best.objectId = -1;
    // Recorded on the instance the pick was called on, not on the one hit. A pick that hits
    // nothing leaves the previous value.
    m_LastPicked = step;
  }
  // The loop left the ray in the last instance's space, so the caller's world ray is put back.
  query.start = start;
  query.end = end;
  query.hit = best;
  // A hit past the end of the segment returns false though query.hit still describes it; with no
  // hit t is FLT_MAX, which fails as well.
  return best.t <= 1.0f;
}
