#pragma once
// The per-bone nodes of a skinned mesh instance, and the two ways of reading
// an instance's vertices on the CPU (for picks, lighting, shadows and
// decals): straight from the source mesh, or skinned through the bone nodes.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"
#include "render/scene/XFormNode.h"

class CMeshInstance;

// One bone of a skinned instance. Its skin transforms live in the instance's
// space; the renderer applies the instance's own world transform later.
class CSkeletonNodeInstance : public CXFormNode {
 public:
  CSkeletonNodeInstance();
  const char* GetName() const override;

  void Init(CMeshInstance* owner, int32_t bone);
  COrientation GetInverseBindPose() const;
  // Brings the node up to date and derives the skin world and skin matrix,
  // updating the parent bone first when its skin transform is stale.
  void UpdateSkinTransform();
  bool IsSkinValid() const { return (m_Flags & kNodeSkinValid) != 0; }
  const COrientation& GetSkinMatrix() {
    if (!IsSkinValid()) UpdateSkinTransform();
    return m_SkinMatrix;
  }
  const COrientation& GetSkinWorld() {
    if (!IsSkinValid()) UpdateSkinTransform();
    return m_SkinWorld;
  }

  CMeshInstance* m_pOwner = nullptr;
  COrientation m_SkinWorld;
  int32_t m_BoneIndex = -1;
  COrientation m_SkinMatrix;
};

class CVertexFetchInterface {
 public:
  explicit CVertexFetchInterface(CMeshInstance* instance) : m_pInstance(instance) {}
  virtual ~CVertexFetchInterface() = default;
  virtual void GetPosition(uint32_t vertex, C3DVector& out) = 0;
  virtual void GetLightNormal(uint32_t group, C3DVector& out) = 0;
  virtual void GetVertexNormal(uint32_t vertex, C3DVector& out) = 0;

  CMeshInstance* m_pInstance;
};

// Reads the source mesh's current frame.
class CRigidVertexFetchInterface : public CVertexFetchInterface {
 public:
  using CVertexFetchInterface::CVertexFetchInterface;
  void GetPosition(uint32_t vertex, C3DVector& out) override;
  void GetLightNormal(uint32_t group, C3DVector& out) override;
  void GetVertexNormal(uint32_t vertex, C3DVector& out) override;
};

// Skins every vertex through the instance's bone nodes.
class CBlendedVertexFetchInterface : public CVertexFetchInterface {
 public:
  using CVertexFetchInterface::CVertexFetchInterface;
  void GetPosition(uint32_t vertex, C3DVector& out) override;
  void GetLightNormal(uint32_t group, C3DVector& out) override;
  void GetVertexNormal(uint32_t vertex, C3DVector& out) override;
};
