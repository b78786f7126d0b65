#include "render/scene/ReflectionJoints.h"

#include "core/text/Tokenizer.h"
#include "render/device/RenderableSource.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"

void RegisterReflectionJoints(CMeshInstance& instance) {
  const ReflectionJointHooks& hooks = GetReflectionJointHooks();
  CShadedMesh* mesh = instance.m_pSourceMesh;
  if (mesh == nullptr) return;
  for (size_t j = 0; j < mesh->m_JointRecords.size(); ++j) {
    const char* name = mesh->m_JointRecords[j].m_Name.c_str();
    if (EqualNoCase(name, "reflection") && hooks.addReflection != nullptr) {
      instance.m_ReflectionSlot = hooks.addReflection(&instance, uint32_t(j));
    } else if (EqualNoCase(name, "refract") && hooks.addRefraction != nullptr) {
      hooks.addRefraction(&instance, uint32_t(j));
      // The refraction shader draws the mesh, and the refraction texture
      // leaves it out.
      mesh->m_SourceFlags |= kSourceRefraction;
    }
  }
  if (instance.m_ReflectionSlot < 0 && instance.m_pOwner != nullptr)
    instance.m_ReflectionSlot = instance.m_pOwner->m_ReflectionSlot;
}

void ForgetReflectionJoints(const CMeshInstance& instance) {
  // The reflection maps must not read a joint of an instance that is gone.
  // The mesh is not asked whether it refracts: an instance may outlive its
  // mesh (the resource table empties before the world's layers go), and the
  // maps drop an instance they never held at no cost.
  const ReflectionJointHooks& hooks = GetReflectionJointHooks();
  if (hooks.removeInstance != nullptr) hooks.removeInstance(&instance);
}
