#pragma once
// A world object with a shape in the scene: a mesh instance as its node,
// bounds in the level's spatial index, an AI interface for its current
// action, the effects attached from its mesh's markers, optionally a
// collision body, and optionally a ground draw interface through which the
// terrain paints it into the ground texture. Units, structures and creatures
// derive from it; the level load and cut scenes make plain ones.

#include <cstdint>
#include <memory>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"
#include "core/spatial/BoundedObject.h"
#include "framework/body/AttachObjectCarrier.h"
#include "framework/world/GameObject.h"
#include "framework/body/AIBaseInterface.h"

class CBodyGDI;
class CCollisionBody;
class CMeshInstance;
class CRenderContext;
class CShadedMesh;
class CTexture;

// Where a body's bounds come from.
enum BodyBoundsMode : int32_t {
  kBoundsNone = -1,
  kBoundsFromCollision = 0,  // the collision body keeps them
  kBoundsRadiusCube = 1,     // a cube of the mesh radius, refreshed after a move of more than 1 unit
  kBoundsAnimation = 2,      // the instance's box over all animation frames
  kBoundsCurrent = 3,        // the instance's current box with its attachments
};

class CBody : public CBoundedObject,
              public CGameObject,
              public CAIBaseInterface,
              public CAttachObjectCarrier {
 public:
  CBody();
  ~CBody() override;

  // CBoundedObject: the octree's drawing of a body is its RenderShadow.
  void Render(CRenderContext* context) override { RenderShadow(context); }
  virtual void RenderShadow(CRenderContext* context);
  virtual void UpdateBounds();

  // CGameObject
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  const char* GetName() override { return "<CBody>"; }

  void CreateMeshInstance(CShadedMesh* mesh, int32_t instanceOption, int32_t attachOption,
                          bool createCollision);
  void AttachSceneNode(CMeshInstance* node, int32_t option, bool createCollision);
  // The node's projected shadow, redrawn every frame wherever the body
  // goes: the texture (null: none) laid onto what lies under the body and
  // on the ground beneath it. The body becomes a shadow caster.
  void SetProjectedShadow(CTexture* texture);
  void SetBoundsMode(int32_t mode);
  int32_t GetBoundsMode() const { return m_BoundsMode; }
  // The node's world transform (its local one without a parent). Needs a node.
  COrientation GetWorldTransform() const;
  void RefreshBounds(const COrientation& transform);

  CMeshInstance* GetSceneNode() const { return m_SceneNode; }
  CCollisionBody* GetCollisionBody() const { return m_CollisionBody.get(); }
  CBodyGDI* GetGroundDrawInterface() const { return m_GroundDrawInterface; }

 protected:
  CMeshInstance* m_SceneNode = nullptr;
  std::unique_ptr<CCollisionBody> m_CollisionBody;
  C3DVector m_CachedPosition;
  int32_t m_BoundsMode = kBoundsNone;
  CBodyGDI* m_GroundDrawInterface = nullptr;
};
