// Feeds arbitrary bytes to the readers of trigger data: the level trigger
// file, a trigger marker block on a level-mesh joint, and an effect marker
// block with its records (texts, sprites, particle systems, sounds). Whatever
// the bytes, every reader must stay within them and never crash.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/attach/AttachObjectCarrier.h"
#include "framework/triggers/TriggerEnvironment.h"
#include "framework/triggers/TriggerManager.h"
#include "platform/debug/Debug.h"
#include "render/scene/MeshInstance.h"

namespace {

// Nothing of a running game: triggers update against an empty world.
class QuietEnvironment : public CTriggerEnvironment {
 public:
  bool GetCameraPosition(C3DVector& out) override {
    out = C3DVector(1, 2, 3);
    return true;
  }
  bool GetLocalAvatarPoint(C3DVector& out) override {
    out = C3DVector();
    return true;
  }
  CSpacialHeirarchy* GetOctree() override { return nullptr; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vn-fuzz-triggers-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  plat::debug::SetEchoToStderr(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietEnvironment environment;
  {
    CTriggerManager manager;
    manager.SetEnvironment(&environment);
    manager.LoadFromMemory(data, size);
    manager.Update();
  }

  // The same bytes as the data of a trigger marker joint and of an effect
  // marker joint; the block is its own allocation so that a read past its end
  // shows.
  CShadedMesh mesh;
  mesh.m_FileName = "fuzz.mesh";
  mesh.m_NumTextures = 2;
  for (uint32_t type : {kTriggerMarkerJointType, kAttachEffectJointType}) {
    MeshJointRecord joint;
    joint.m_Type = type;
    joint.m_Data.assign(data, data + size);
    mesh.m_JointRecords.push_back(std::move(joint));
  }
  CMeshInstance instance;
  instance.m_pSourceMesh = &mesh;
  {
    CTriggerManager manager;
    manager.SetEnvironment(&environment);
    manager.CreateTriggersFromMarker(&instance, 0, nullptr);
    manager.Update();
    manager.Update();
  }
  {
    CAttachObjectCarrier carrier;
    carrier.LoadAttachEffects(&instance);
    for (int i = 0; i < 3; ++i) carrier.TickAttachObjects(0.5f);
  }
  return 0;
}
