#pragma once
// The level's table of contact effects: which particle system belongs to a
// contact of a kind (static, impact, rolling, sliding) between two physical
// materials. It reads the table from its file, creates one system per
// distinct definition named there, ticks and draws them. The systems make
// no particles of their own: each is emitted into where a contact happens.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/3DVector.h"

class CParticleSystem;
class CRenderContext;

enum ContactType : int32_t { kContactStatic = 0, kContactImpact = 1, kContactRolling = 2, kContactSliding = 3 };

class CContactParticles {
 public:
  struct Effect {
    int32_t contactType;
    CParticleSystem* system;
  };

  static constexpr const char* kDefaultPath = "data/particles/contacteffects/contacteffects.ini";

  explicit CContactParticles(const char* path = kDefaultPath);
  ~CContactParticles();
  CContactParticles(const CContactParticles&) = delete;
  CContactParticles& operator=(const CContactParticles&) = delete;

  void Tick(float dt);
  void Render(CRenderContext* context);

  // The effects of two materials (by their index in the material table);
  // empty outside the table.
  const std::vector<Effect>& GetEffects(uint32_t first, uint32_t second) const;
  // A contact of the kind between two materials at a point for a time, at
  // a strength (1: the effect's full rate). Every effect of that kind for
  // the pair emits its share of its system's sustainable rate there; `owed`
  // is the contact's own count of particles due, kept by the caller from
  // one call to the next. Answers how many particles were emitted.
  uint32_t EmitAtContact(int32_t contactType, uint32_t first, uint32_t second, const C3DVector& point,
                         float strength, float seconds, float& owed);
  size_t GetNumSystems() const { return m_Systems.size(); }
  CParticleSystem* GetSystem(size_t index) const { return m_Systems[index].get(); }

 private:
  void Load(const char* path);
  void Parse(const char* text);

  std::vector<std::unique_ptr<CParticleSystem>> m_Systems;
  std::vector<std::vector<Effect>> m_Cells;
  uint32_t m_MaterialCount = 0;
};
