#pragma once
// The edit profiles the navigator adds after the world's own: spawn-point
// scripts, particle systems, creature and vehicle constants.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/world/EditProfile.h"

// "*.scripts": the AI manager reads its script file again when that file was
// saved.
class CScriptEditProfile : public CEditProfile {
 public:
  CScriptEditProfile() : CEditProfile("Scripts", "scripts", "SpawnPointVector", "data/terrain/") {}
  void Apply(const char* fileName) override;
};

// "*.psys": every live system reloads its definition; the edit frame is a
// live system of the edited file, Tab moving on to the next one.
class CParticleSystem;

class CParticleEditProfile : public CEditProfile {
 public:
  CParticleEditProfile() : CEditProfile("ParticleSystems", "psys", "ParticleSystem", "data/particles/", true) {}
  void Apply(const char* fileName) override;
  void GetEditFrame(COrientation& frame) override;
  uint32_t GetCycle() const { return m_Cycle; }

 private:
  uint32_t m_Cycle = 0;
  // The systems of the edited file, kept so that the navigator's tick
  // allocates nothing once it has grown.
  std::vector<CParticleSystem*> m_Found;
  // The edited file's resource, looked up again only when the file changes.
  std::string m_ResourceFile;
  int32_t m_Resource = -1;
};

// Constants files of creatures and vehicles. Applying a saved file removes
// the bodies made from it (their constants are that file's resource), drops
// the resource so that the next body reads the saved file, and gives the
// local player a new avatar when its own was among them. The edit frame is
// the first such body's placement.
class CCreatureEditProfile : public CEditProfile {
 public:
  CCreatureEditProfile() : CEditProfile("Creatures", "cconst", "CreatureConstants", "data/") {}
  void Apply(const char* fileName) override;
  void GetEditFrame(COrientation& frame) override;
};

class CVehicleEditProfile : public CEditProfile {
 public:
  CVehicleEditProfile() : CEditProfile("Vehicles", "vconst", "VehicleConstants", "data/") {}
  void Apply(const char* fileName) override;
  void GetEditFrame(COrientation& frame) override;
};
