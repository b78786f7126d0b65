#pragma once
// Where mesh instances register their "reflection" and "refract" joints and
// say that they are going: the current level's reflection manager, which
// lives above this library; the scene's host gives the hooks (SceneHost.h).
// Without them nothing registers and reflective parts take no map of their
// own.

#include <cstdint>

class CMeshInstance;

struct ReflectionJointHooks {
  // The record's index: the instance's reflection slot.
  int32_t (*addReflection)(CMeshInstance* instance, uint32_t joint) = nullptr;
  void (*addRefraction)(CMeshInstance* instance, uint32_t joint) = nullptr;
  void (*removeInstance)(const CMeshInstance* instance) = nullptr;
};
const ReflectionJointHooks& GetReflectionJointHooks();

// The source's "reflection" and "refract" joints go to the hooks (a
// refracting source is marked so); an attached instance without a joint of
// its own shares its owner's reflection slot. Initialisation calls it before
// the attached instances are made.
void RegisterReflectionJoints(CMeshInstance& instance);
// The instance is going: its records are forgotten.
void ForgetReflectionJoints(const CMeshInstance& instance);
