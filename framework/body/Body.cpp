/*
 * Ties a mesh instance to its box in the spatial index, its collision body and its imprint on the
 * terrain. AttachSceneNode sets this up: it takes over the node, chooses where the bounds come
 * from, loads the effects and may register a CBodyGDI, which the terrain calls back to draw the
 * marker and shadow. From then on Tick advances script, node and effects, and marks the body dead
 * once its box has left the octree's root box. Methods that need the node return early while there
 * is none, except GetWorldTransform, which gives a default transform.
 */
#include "framework/body/Body.h"

#include <cfloat>

#include "core/diag/DebugLog.h"
#include "core/spatial/Octree.h"
#include "framework/body/BodyGDI.h"
#include "framework/world/GameWorld.h"
#include "physics/CollisionBody.h"
#include "physics/PhysicsWorld.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshLoader.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/GroundShadow.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainAccess.h"

namespace {
// The current level's terrain, as the level registers it below the
// framework.
CRenderablePatchGrid* CurrentTerrain() {
  return GetCurrentPatchGrid();
}

// Being apart on one axis is enough. Boxes that only touch still count as inside, since the
// comparisons are strict.
bool IsOutside(const CBox& box, const CBox& world) {
  for (int i = 0; i < 3; ++i) {
    if (box.min[i] > world.max[i] || box.max[i] < world.min[i]) return true;
  }
  return false;
}
}  // namespace

CBody::CBody() : m_CachedPosition(0.0f, 0.0f, 0.0f) {}

CBody::~CBody() {
  // The collision body was made from the node, so it goes first. The base's render pointer is
  // cleared before the node is deleted, so the base destructor, which runs later, finds no
  // dangling pointer.
  m_CollisionBody.reset();
  CBoundedObject::m_RenderInstance = nullptr;
  delete m_SceneNode;
  m_SceneNode = nullptr;
  if (m_GroundDrawInterface != nullptr) {
    if (CRenderablePatchGrid* terrain = CurrentTerrain())
      terrain->RemoveGroundDrawInterface(m_GroundDrawInterface);
    // Nobody else holds it once the terrain has let it go (or the terrain has
    // gone with its level), so it goes with the body.
    delete m_GroundDrawInterface;
    m_GroundDrawInterface = nullptr;
  }
}

void CBody::CreateMeshInstance(CShadedMesh* mesh, int32_t, int32_t attachOption, bool createCollision) {
  auto* instance = new CMeshInstance();
  instance->Init(mesh, nullptr, nullptr);
  AttachSceneNode(instance, attachOption, createCollision);
}

void CBody::AttachSceneNode(CMeshInstance* node, int32_t, bool createCollision) {
  if (node == nullptr) return;
  m_SceneNode = node;
  // What the hierarchy's users (drawing order, shadows, decals) know the
  // body's picture by.
  CBoundedObject::m_RenderInstance = node;
  // Far from any real position, so the first radius cube update is not taken for a small move and
  // skipped.
  m_CachedPosition.Set(FLT_MAX, FLT_MAX, FLT_MAX);
  // Without a physics world the bounds have to come from the node instead.
  if (GetPhysicsWorld() == nullptr) createCollision = false;
  CBoundedObject::m_Flags |= kBoundedRenderable;
  if (node->m_PerFrameShadow) CBoundedObject::m_Flags |= kBoundedDrawFlag800;
  AddFlags(ObjectFlags::Networked);
  if (createCollision) m_CollisionBody = GetPhysicsWorld()->CreateCollisionBodyForObject(node);
  if (m_CollisionBody != nullptr) {
    m_CollisionBody->SetBoundedObject(this);
    m_BoundsMode = kBoundsFromCollision;
  } else {
    // The order of these tests decides the mode. A node with a parent and source data in either
    // direction gets the cube, as does one whose animation stays inside the mesh radius. Only then
    // does source data below lead to the box over the whole animation, and a node with none of
    // these uses its current box.
    const bool sourceDataBelow = node->HasSourceDataRecursive(false);
    if (node->m_pParent != nullptr && (sourceDataBelow || node->HasSourceDataRecursive(true))) {
      m_BoundsMode = kBoundsRadiusCube;
    } else if (node->IsAnimationInsideRadius()) {
      m_BoundsMode = kBoundsRadiusCube;
    } else if (sourceDataBelow) {
      m_BoundsMode = kBoundsAnimation;
    } else {
      m_BoundsMode = kBoundsCurrent;
    }
    UpdateBounds();
  }
  LoadAttachEffects(node);
  CRenderablePatchGrid* terrain = CurrentTerrain();
  // What is painted into the ground texture does not travel with the body, so bodies with a
  // per-frame shadow or the cube that Tick keeps refreshing are left out. The area handed to the
  // terrain is m_Bounds, so this has to follow the bounds update above.
  if (terrain != nullptr && !node->m_PerFrameShadow && m_BoundsMode != kBoundsRadiusCube &&
      (m_CollisionBody == nullptr || m_CollisionBody->GetType() == 1)) {
    m_GroundDrawInterface = new CBodyGDI(this);
    terrain->ModifyTerrain(m_GroundDrawInterface, m_Bounds, true, true);
  }
}

// Has no effect before a node is attached, so call it after AttachSceneNode. A null texture undoes
// the settings again.
void CBody::SetProjectedShadow(CTexture* texture) {
  if (m_SceneNode == nullptr) return;
  m_SceneNode->m_pShadowTexture = texture;
  m_SceneNode->m_pFixedShadowTexture = texture;
  m_SceneNode->m_PerFrameShadow = texture != nullptr;
  m_SceneNode->m_bCastsShadow = texture != nullptr ? 1 : 0;
  // What the shadow set finds its casters by, as a node attached with a
  // per-frame shadow carries it.
  if (texture != nullptr)
    CBoundedObject::m_Flags |= kBoundedDrawFlag800;
  else
    CBoundedObject::m_Flags &= ~uint32_t(kBoundedDrawFlag800);
}

void CBody::SetBoundsMode(int32_t mode) {
  m_BoundsMode = mode;
  m_CachedPosition.Set(0.0f, 0.0f, 0.0f);
  UpdateBounds();
}

void CBody::UpdateBounds() {
  if (m_SceneNode == nullptr) return;
  switch (m_BoundsMode) {
    case kBoundsRadiusCube: {
      C3DVector position = *GetWorldTransform().GetPosition();
      C3DVector moved = position - m_CachedPosition;
      // The cached position stays put on a small move, so small moves add up. Steps of 0.6 along
      // both x and y give 0.72 after the first, which is skipped, and 2.88 after the second, which
      // refreshes the box.
      if (moved.x * moved.x + moved.y * moved.y + moved.z * moved.z <= 1.0f) return;
      m_CachedPosition = position;
      const CShadedMesh* mesh = m_SceneNode->m_pSourceMesh;
      float radius = mesh != nullptr ? mesh->GetRadius() : 0.0f;
      CBox box;
      // A mesh radius of 2 at a world scale of 3 gives a radius of 6; without a mesh the box
      // shrinks to a point.
      box.SetFromCenterRadius(position, m_SceneNode->GetWorldScale() * radius);
      NotifyHierarchy(box);
      return;
    }
    case kBoundsAnimation: {
      // The box over every key of the animation, in the parent's space.
      CBox box;
      m_SceneNode->CalcAnimationBounds(box);
      // Without a parent that space is already the world.
      if (m_SceneNode->m_pParent != nullptr) {
        CBox world;
        box.SetFromTransformedBox(world, m_SceneNode->m_pParent->GetWorldTransform());
        box = world;
      }
      NotifyHierarchy(box);
      return;
    }
    case kBoundsCurrent:
      NotifyHierarchy(m_SceneNode->GetBounds(true));
      return;
    // Reached by kBoundsFromCollision, where the collision body keeps the box, and by kBoundsNone.
    default:
      return;
  }
}

COrientation CBody::GetWorldTransform() const {
  return m_SceneNode != nullptr ? m_SceneNode->GetWorldTransform() : COrientation();
}

void CBody::RefreshBounds(const COrientation& transform) {
  // With a collision body the transform goes to that alone, as three rows followed by the
  // position; the node and the bounds are not touched here.
  if (m_CollisionBody != nullptr) {
    const float words[12] = {transform.rows[0].x,  transform.rows[0].y,  transform.rows[0].z,
                             transform.rows[1].x,  transform.rows[1].y,  transform.rows[1].z,
                             transform.rows[2].x,  transform.rows[2].y,  transform.rows[2].z,
                             transform.position.x, transform.position.y, transform.position.z};
    m_CollisionBody->SetTransform(words);
    return;
  }
  if (m_SceneNode == nullptr) return;
  m_SceneNode->SetLocalTransform(transform);
  UpdateBounds();
}

void CBody::OnAddToWorld(bool) {
  // The collision body joined the physics world when it was made.
}

void CBody::Tick(float seconds) {
  CAIBaseInterface::Tick(seconds);
  if (m_SceneNode != nullptr) m_SceneNode->AdvanceControlOps(seconds);
  for (CAttachObject* object : m_AttachObjects) object->Tick(seconds);
  // The other modes keep their box until RefreshBounds, SetBoundsMode or the collision body
  // changes it.
  if (m_BoundsMode == kBoundsRadiusCube) UpdateBounds();

  COctree* octree = GetWorldOctree();
  if (octree == nullptr || octree->GetRoot() == nullptr) return;
  // Tested after the update above, so that a cube is judged by where the body is now.
  if (IsOutside(m_Bounds, octree->GetRoot()->GetBox())) {
    const char* mesh = "";
    if (m_SceneNode != nullptr) mesh = GetShadedMeshFileName(m_SceneNode->m_pSourceMesh);
    DebugPrintf("<CBody> Warning! ObjectID %d has left the world - Terminating! Meshname = %s\n",
                static_cast<int>(GetId()), mesh);
    MarkDead();
  }
}

void CBody::RenderShadow(CRenderContext* context) {
  if (context == nullptr || m_SceneNode == nullptr) return;
  if (m_SceneNode->m_pShadowTexture != nullptr) {
    CRenderablePatchGrid* terrain = CurrentTerrain();
    if (terrain != nullptr && terrain->GetRoot() != nullptr)
      DrawDiscShadow(*context, terrain->GetRoot(), *m_SceneNode, -1);
  }
  context->DrawMesh(m_SceneNode);
  for (CAttachObject* object : m_AttachObjects) object->Render(context);
}

CBodyGDI::CBodyGDI(CBody* body) : m_Body(body) {
  CMeshInstance* node = body != nullptr ? body->GetSceneNode() : nullptr;
  if (node == nullptr) return;
  m_GroundMarker = node->FindAttachedOnJoint("JOINT_GROUND");
  if (m_GroundMarker != nullptr) {
    m_HasGroundMarker = true;
    // Hidden from the normal scene; DrawGroundMarker shows it just for its own draw.
    m_GroundMarker->SetVisible(false, true);
  }
  // The marker is the body's footprint; the body itself shades the ground
  // under every shadow-casting light.
  m_Draws = m_HasGroundMarker ? 1 : 0;
  m_HasShadow = 1;
}

void CBodyGDI::Draw(CRenderContext* context) {
  DrawGroundMarker(context);
}

void CBodyGDI::DrawShadow(CRenderContext* context, void* light) {
  DrawBody(context, static_cast<const CLight*>(light));
}

void CBodyGDI::DrawGroundMarker(CRenderContext* context) {
  if (m_GroundMarker == nullptr || context == nullptr) return;
  m_GroundMarker->SetVisible(true, true);
  context->DrawMesh(m_GroundMarker);
  // Flushed while the marker is still visible, so that nothing DrawMesh may have queued is left to
  // be drawn after it is hidden again.
  context->Flush();
  m_GroundMarker->SetVisible(false, true);
}

void CBodyGDI::DrawBody(CRenderContext* context, const CLight* light) {
  if (!m_DrawBody || m_Body == nullptr) return;
  DrawGroundObject(context, light, m_Body->GetSceneNode());
}
