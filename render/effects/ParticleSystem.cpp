/*
 * Counts emissions, ticks and draws in place of simulating particles, and supplies random points
 * and directions from the platform generator. Emit raises both a running total and a live count;
 * Tick leaves the live count alone, and ResetSlots zeroes it but not the total.
 */
#include "render/effects/ParticleSystem.h"

#include <cmath>

#include "platform/rand/Rand.h"

namespace {
float Unit() {
  return float(plat::rand::Rand()) / float(plat::rand::RandMax);
}
}  // namespace

std::unique_ptr<CParticleSystem> CParticleSystem::Create(int32_t fileIndex, const COrientation& transform,
                                                         float scale) {
  (void)transform, (void)scale;
  auto system = std::make_unique<CParticleSystem>();
  system->m_FileIndex = fileIndex;
  return system;
}

void CParticleSystem::Tick(float dt) {
  m_Age += dt;
  ++m_TickCount;
}

void CParticleSystem::Render(CRenderContext* context) {
  (void)context;
  // Create leaves the named definition null, so draws go uncounted until one is set.
  if (m_NamedDefinition != nullptr) ++m_RenderCount;
}

void CParticleSystem::ResetSlots() {
  m_NumLive = 0;
}

bool CParticleSystem::GetGeneratorParams(CParticleGeneratorParams& out) const {
  if (!m_HasGenerator) return false;
  out = m_Generator;
  return true;
}

void CParticleSystem::Emit(const COrientation& orientation, const C3DVector& velocity, float intensity,
                           CBoundedObject* owner, CColor colour) {
  (void)orientation, (void)velocity, (void)intensity, (void)owner, (void)colour;
  ++m_NumEmitted;
  // At capacity the emission still enters the total above, but the live count stops rising.
  if (m_NumLive < m_Capacity) ++m_NumLive;
}

float CParticleSystem::GetSustainableEmissionRate() const {
  // Capacity 100, LifeSpan 2 and LifeVariance 0.5 give a life of 2.5 and a rate of 40.
  float life = m_Definition.LifeSpan * (1.0f + m_Definition.LifeVariance * 0.5f);
  return life > 0.0f ? float(m_Capacity) / life : 0.0f;
}

C3DVector RandomPointInGeometry(int32_t geometryType) {
  (void)geometryType;
  float x = Unit();
  float y = Unit();
  float z = Unit();
  return {x, y, z};
}

C3DVector RandomUnitDirection() {
  // Rejection inside the unit ball keeps the directions even.
  for (int tries = 0; tries < 32; ++tries) {
    float x = Unit() * 2.0f - 1.0f;
    float y = Unit() * 2.0f - 1.0f;
    float z = Unit() * 2.0f - 1.0f;
    C3DVector v(x, y, z);
    float len2 = v.LengthSquared();
    // The lower bound keeps the division away from near-zero lengths.
    if (len2 > 1e-4f && len2 <= 1.0f) return v * (1.0f / std::sqrt(len2));
  }
  // About half the tries succeed, so 32 misses in a row are very rare; this keeps the result unit
  // length.
  return {0.0f, 0.0f, 1.0f};
}
