/*
 * Finds the manager's "ParticleSystem" type, or registers an empty one and looks it up again, so a
 * refused registration still returns whatever Find yields.
 */
#include "render/effects/ParticleSystemParamDef.h"

#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"

CParamDef* CParticleSystemParamDef::Build(CParamManager* manager) {
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr) return nullptr;
  if (CParamDef* known = manager->Find("ParticleSystem")) return known;
  auto* group = new CMultiParamDef("ParticleSystem");
  if (!manager->Register(group)) delete group;
  return manager->Find("ParticleSystem");
}
