#pragma once
// The parameter type "ParticleSystem": the schema of a particle system's
// ".psys" text, which the resource table reads with it. Until the particle
// systems are built the schema has no members: a file that names the type
// reads as an empty value.

class CParamDef;
class CParamManager;

class CParticleSystemParamDef {
 public:
  // The registered "ParticleSystem" type of the manager (the game world's
  // when none is given); built and registered on first use.
  static CParamDef* Build(CParamManager* manager = nullptr);
};
