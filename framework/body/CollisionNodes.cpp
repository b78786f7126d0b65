/*
 * Answers the physics code's questions about scene nodes, so that physics can work through a table
 * of functions without knowing the mesh classes. RegisterCollisionNodeHooks fills the table and
 * hands it over. Most functions cast the node to a mesh instance and give a neutral answer, such
 * as false, zero or null, when it is something else or has no mesh. Faces and patches are reached
 * by index: a caller takes the count first, then asks for one item, whose corners or box come back
 * in world space.
 */
#include "framework/body/CollisionNodes.h"

#include <algorithm>

#include "physics/CollisionNodeHooks.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/XFormNode.h"

namespace {

// The texture flag word's bit for a texture with alpha.
constexpr uint32_t kTextureHasAlpha = 0x100000;

// Whole names, in any letter case: a partial match would take "Wheel_1" for
// "Wheel_10" or for "JOINT_Wheel_1".
CXFormNode* FindWholeName(CXFormNode* root, const char* name) {
  return root != nullptr ? root->FindNode(name, false) : nullptr;
}

// The box is in the mesh's own space, without the node's transform. On false, out is left as it
// was.
bool MeshBox(CXFormNode* node, CBox& out) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return false;
  out = instance->m_pSourceMesh->GetBounds();
  return true;
}

C3DVector LocalPosition(CXFormNode* node) {
  return node != nullptr ? node->GetLocalTransform().position : C3DVector(0.0f, 0.0f, 0.0f);
}

void SetLocal(CXFormNode* node, const COrientation& local) {
  if (node != nullptr) node->SetLocalTransform(local);
}

COrientation WorldTransform(CXFormNode* node) {
  return node != nullptr ? node->GetWorldTransform() : COrientation();
}

// An instance whose mesh brought bones animates them.
bool HasLiveSkeleton(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return instance != nullptr && instance->GetSkeletonCount() > 0;
}

const CShadedMesh* MeshOf(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return instance != nullptr ? instance->m_pSourceMesh : nullptr;
}

uint32_t MarkerCount(CXFormNode* node) {
  const CShadedMesh* mesh = MeshOf(node);
  return mesh != nullptr ? mesh->GetNumJoints() : 0;
}

bool Marker(CXFormNode* node, uint32_t index, CollisionMarker& out) {
  const CShadedMesh* mesh = MeshOf(node);
  // An index at or past MarkerCount is refused before anything is written to out.
  if (mesh == nullptr || index >= mesh->GetNumJoints()) return false;
  const CXFormBlob& joint = mesh->m_Joints[index];
  out.type = joint.m_Type;
  out.orientation = joint.GetOrientation();
  out.payload = joint.GetPayload();
  out.payloadSize = joint.GetPayloadSize();
  out.properties = mesh->GetJointData(index);
  return true;
}

void FindMarkersByKey(CXFormNode* node, const char* key, std::vector<uint32_t>& out) {
  // Cleared first, so that a node without a mesh gives an empty list and not the results of an
  // earlier search.
  out.clear();
  if (const CShadedMesh* mesh = MeshOf(node)) mesh->FindJointsByName(key, out);
}

const char* MeshFileName(CXFormNode* node) {
  const CShadedMesh* mesh = MeshOf(node);
  return mesh != nullptr ? mesh->GetName() : "";
}

const char* NodeName(CXFormNode* node) {
  // Null for a missing node, unlike MeshFileName, which gives an empty string.
  return node != nullptr ? node->GetName() : nullptr;
}

uint32_t ChildCount(CXFormNode* node) {
  return node != nullptr ? uint32_t(node->m_Children.size()) : 0;
}

CXFormNode* Child(CXFormNode* node, uint32_t index) {
  return node != nullptr ? node->GetChild(index) : nullptr;
}

// Static level meshes carry no bones; an instance with a live skeleton
// moves, and so does one marked dynamic (a body's picture).
bool IsDynamic(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return HasLiveSkeleton(node) || (instance != nullptr && instance->m_bDynamic != 0);
}

uint32_t FaceCount(CXFormNode* node) {
  const CShadedMesh* mesh = MeshOf(node);
  if (mesh == nullptr || mesh->GetPositions() == nullptr) return 0;
  // The smaller of the two counts, so that an index below it is always within m_FaceIndices: a
  // count of 12 with 10 stored faces gives 10. Face relies on this, and on the zero above for a
  // mesh without positions.
  return std::min<uint32_t>(mesh->m_FaceCount, uint32_t(mesh->m_FaceIndices.size()));
}

CTexture* FaceTexture(CXFormNode* node, uint32_t face) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  if (instance == nullptr || instance->m_pSourceMesh == nullptr) return nullptr;
  const CShadedMesh& mesh = *instance->m_pSourceMesh;
  // 0xFFFFFFFF marks a face without a material.
  if (face >= mesh.m_Faces.size() || mesh.m_Faces[face].m_Material == 0xFFFFFFFFu) return nullptr;
  return instance->GetTexture(mesh.m_Faces[face].m_Material);
}

bool Face(CXFormNode* node, uint32_t face, CollisionFace& out) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  // A face below FaceCount also proves that the mesh and its positions exist, which is why they
  // are used below without a check.
  if (instance == nullptr || face >= FaceCount(node)) return false;
  const CShadedMesh& mesh = *instance->m_pSourceMesh;
  const C3DVector* positions = mesh.GetPositions();
  const COrientation& world = instance->GetWorldTransform();
  for (int c = 0; c < 3; ++c) {
    const uint16_t vertex = mesh.m_FaceIndices[face].m_Vertices[c];
    // Corners before the bad one may already have been written, so out is not to be used after
    // false.
    if (vertex >= mesh.m_VertexCount) return false;
    out.corners[c] = world.TransformPoint(positions[vertex]);
  }
  // A face without area has the zero normal.
  const C3DVector cross = CrossProduct(out.corners[1] - out.corners[0], out.corners[2] - out.corners[0]);
  // The order of the corners sets the direction: (0,0,0), (2,0,0), (0,2,0) give a cross product of
  // (0,0,4) and so the normal (0,0,1).
  out.normal = cross.LengthSquared() > 0.0f ? Normalized(cross) : C3DVector(0.0f, 0.0f, 0.0f);
  CTexture* texture = FaceTexture(node, face);
  // The flags and the corner alpha are written only for a textured face. Since out is not reset
  // here, they mean something only when hasMaterial is true.
  out.hasMaterial = texture != nullptr;
  if (texture != nullptr) {
    out.materialFlags = texture->GetFlags();
    out.textureFlags = texture->GetRenderWord();
    // The first texel of the smallest level.
    int32_t level = 0;
    // With 4 levels this picks level 3. Level 0 stands when there is no bitmap or it reports no
    // levels.
    if (const CTextureBitmap* bitmap = texture->GetBitmap();
        bitmap != nullptr && bitmap->GetDesc().m_LevelCount > 0)
      level = int32_t(bitmap->GetDesc().m_LevelCount) - 1;
    uint32_t colour = 0;
    // Alpha is the top byte: 0x80FF0000 gives 128.
    out.cornerAlpha = uint8_t(texture->SamplePixel(colour, 0.0f, 0.0f, level) >> 24);
  }
  return true;
}

uint32_t FaceColour(CXFormNode* node, uint32_t face, float u, float v) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  // The fallback has every channel at full, so a face that cannot be sampled counts as opaque
  // white.
  if (instance == nullptr || face >= FaceCount(node)) return 0xFFFFFFFFu;
  return instance->GetSurfaceColour(face, u, v, true, false);
}

// A node draws single faces only when it keeps a partial-render record.
bool PartialRender(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return instance != nullptr && instance->m_pPartialRender != nullptr;
}

int AddPartialFace(CXFormNode* node, uint32_t face) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  if (instance == nullptr || instance->m_pPartialRender == nullptr) return 1;
  // The record's result becomes a plain number for the physics side: 0 for added, 2 for a full
  // group, 1 for anything else, including a node without a record.
  switch (instance->m_pPartialRender->AddFace(face)) {
    case CPartialRenderRecord::kAdded:
      return 0;
    case CPartialRenderRecord::kGroupFull:
      return 2;
    default:
      return 1;
  }
}

CBoundedObject* FaceOwner(CXFormNode* node, uint32_t face) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  return instance != nullptr ? instance->GetFaceOwner(face) : nullptr;
}

// The patch surface of a node: its mesh's patch data, with the node's patch
// level of detail (which a mesh without patch data has not).
const CPatchLodData* PatchSurface(CXFormNode* node) {
  auto* instance = dynamic_cast<CMeshInstance*>(node);
  // Both the level of detail and the mesh are required. A result that is not null therefore also
  // proves that the node is a mesh instance, and the static casts in Patch and PatchSurfacePoints
  // depend on that.
  if (instance == nullptr || instance->m_pPatchLod == nullptr || instance->m_pSourceMesh == nullptr)
    return nullptr;
  return instance->m_pSourceMesh->m_PatchData.get();
}

uint32_t PatchCount(CXFormNode* node) {
  const CPatchLodData* surface = PatchSurface(node);
  return surface != nullptr ? uint32_t(surface->m_Patches.size()) : 0;
}

// The texture of a material number of a patch group (0xFFFF: none), loaded
// when it is not yet.
CTexture* PatchTexture(CMeshInstance& instance, uint16_t material) {
  if (material == 0xFFFF) return nullptr;
  return instance.GetTexture(material);
}

bool Patch(CXFormNode* node, uint32_t index, CollisionPatch& out) {
  const CPatchLodData* surface = PatchSurface(node);
  if (surface == nullptr || index >= surface->m_Patches.size()) return false;
  // PatchSurface has found the node an instance.
  CMeshInstance& instance = *static_cast<CMeshInstance*>(node);
  // Reset, so that a reused out keeps no material or alpha flag from an earlier patch.
  out = CollisionPatch();
  const PatchRecord& record = surface->m_Patches[index];
  const COrientation& world = instance.GetWorldTransform();
  bool first = true;
  // The box is built from the 16 control points, not from points evaluated on the surface.
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const PatchLodControlPoint* point = surface->GetControlRow(record, c, r);
      if (point == nullptr) return false;
      const C3DVector at =
          world.TransformPoint(C3DVector(point->m_Position[0], point->m_Position[1], point->m_Position[2]));
      // Started from the first point; extending a default box could take in space the patch does
      // not reach.
      if (first)
        out.box = CBox(at, at);
      else
        out.box.ExtendToPoint(at);
      first = false;
    }
  }
  // A patch without a valid material group still counts as found, with its box alone filled in.
  if (record.m_Material < 0 || size_t(record.m_Material) >= surface->m_Materials.size()) return true;
  const PatchMaterialRecord& group = surface->m_Materials[size_t(record.m_Material)];
  // The flags come from the group's first material only, while groupAlpha below is set if any of
  // its textures has alpha.
  if (CTexture* texture = PatchTexture(instance, group.m_Materials[0])) {
    out.hasMaterial = true;
    out.materialFlags = texture->GetFlags();
    out.textureFlags = texture->GetRenderWord();
  }
  for (uint16_t material : group.m_Materials) {
    CTexture* texture = PatchTexture(instance, material);
    if (texture != nullptr && (texture->GetRenderWord() & kTextureHasAlpha) != 0) out.groupAlpha = true;
  }
  return true;
}

bool PatchSurfacePoints(CXFormNode* node, uint32_t index, uint32_t n, C3DVector* out) {
  const CPatchLodData* surface = PatchSurface(node);
  // With n below 2 the division by n - 1 would be by zero.
  if (surface == nullptr || index >= surface->m_Patches.size() || n < 2) return false;
  const COrientation& world = static_cast<CMeshInstance*>(node)->GetWorldTransform();
  for (uint32_t row = 0; row < n; ++row) {
    for (uint32_t column = 0; column < n; ++column) {
      const float u = float(column) / float(n - 1);
      const float v = float(row) / float(n - 1);
      // out must hold n * n points, stored row by row. For n = 3 the parameters are 0, 0.5 and 1,
      // and row 1, column 2 lands at index 5 with u = 1 and v = 0.5.
      out[row * n + column] = world.TransformPoint(surface->Evaluate(index, u, v));
    }
  }
  return true;
}

void DrawBox(CRenderContext* context, const CBox& box, uint32_t colour) {
  if (context != nullptr) DrawWireBox(*context, box, colour);
}

}  // namespace

// Has to run before physics puts any of these questions to a node.
void RegisterCollisionNodeHooks() {
  CollisionNodeHooks hooks;
  hooks.findNode = FindWholeName;
  hooks.meshBox = MeshBox;
  hooks.localPosition = LocalPosition;
  hooks.setLocalTransform = SetLocal;
  hooks.worldTransform = WorldTransform;
  hooks.hasLiveSkeleton = HasLiveSkeleton;
  hooks.markerCount = MarkerCount;
  hooks.marker = Marker;
  hooks.findMarkersByKey = FindMarkersByKey;
  hooks.meshFileName = MeshFileName;
  hooks.nodeName = NodeName;
  hooks.childCount = ChildCount;
  hooks.child = Child;
  hooks.isDynamic = IsDynamic;
  hooks.faceCount = FaceCount;
  hooks.face = Face;
  hooks.faceColour = FaceColour;
  hooks.partialRender = PartialRender;
  hooks.addPartialFace = AddPartialFace;
  hooks.faceOwner = FaceOwner;
  hooks.patchCount = PatchCount;
  hooks.patch = Patch;
  hooks.patchSurface = PatchSurfacePoints;
  hooks.drawBox = DrawBox;
  // Handed over last, once the entries above are filled in.
  SetCollisionNodeHooks(hooks);
}
