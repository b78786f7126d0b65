#pragma once
// One mesh of a 3D screen: the carrier owns the mesh instance, the instances
// made for its attachment joints and the attach effects of all of them, and
// ticks and draws them for the screen's manager.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Orientation.h"
#include "framework/attach/AttachObjectCarrier.h"

class CMeshInstance;
class CRenderContext;

class CUIMeshCarrier : public CAttachObjectCarrier {
 public:
  // Effect time run before a freshly loaded screen first shows, so that its
  // particle effects are already going: 600 ticks of 0.033 s.
  static constexpr int32_t kPreRollTicks = 600;
  static constexpr float kPreRollTick = 0.033f;

  CUIMeshCarrier();
  ~CUIMeshCarrier() override;

  // Loads the screen mesh, its attachments and their effects, then runs the
  // effects' pre-roll. A mesh that does not load leaves an instance without
  // a source mesh: it builds no controls and draws nothing.
  void LoadMesh(const char* path);
  void Clear();
  void Tick(float dt);
  void Render(CRenderContext* context);
  // The "location" of the mesh's "attach to" joint: the attach point the
  // mesh sits on; null when the mesh has no such joint.
  const char* GetAttachLocation();

  CMeshInstance* GetMesh() const { return m_Mesh.get(); }
  const std::vector<std::unique_ptr<CMeshInstance>>& GetExtraMeshes() const { return m_ExtraMeshes; }
  const COrientation& GetLocationTransform() const { return m_LocationTransform; }
  const std::string& GetMeshPath() const { return m_MeshPath; }

 private:
  std::string m_LocationName;
  COrientation m_LocationTransform;
  std::unique_ptr<CMeshInstance> m_Mesh;
  std::vector<std::unique_ptr<CMeshInstance>> m_ExtraMeshes;
  std::string m_MeshPath;
};
