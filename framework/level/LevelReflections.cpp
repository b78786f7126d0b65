#include "framework/level/LevelReflections.h"

#include "framework/level/GameLevel.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"

bool CLevelReflections::HasSkyMesh() const {
  return m_Level.GetSky() != nullptr;
}

void CLevelReflections::ResetInstanceDrawStamps() {
  m_Level.ResetAnimationFrameState();
}

void CLevelReflections::DrawObjectPass(CRenderContext* context) {
  // The ground only where it chose its sections for this camera.
  if (m_Terrain) m_Level.RenderTerrainAndEnvironment(context);
}

void CLevelReflections::DrawRefractionBackground(CRenderContext* context) {
  if (context == nullptr) return;
  // As the main view draws them: a plant that belongs to the imposters is
  // drawn by its imposter section, or as a mesh when it is near; otherwise
  // every plant of the chosen sections would be drawn in full detail under
  // its own imposter.
  CImposterSet* imposters = m_Level.GetImposterSet();
  const uint8_t active = context->m_bImpostersActive;
  context->m_bImpostersActive = imposters != nullptr ? 1 : 0;
  m_Level.RenderTerrainAndEnvironment(context, false);
  if (imposters != nullptr) {
    context->m_bImpostersActive = 0;
    imposters->RenderNear(context, nullptr);
    context->m_bImpostersActive = 1;
    imposters->RenderSections(context);
  }
  context->m_bImpostersActive = active;
}

void CLevelReflections::DrawEffects(CRenderContext* context, const CCamera&, float nearFraction,
                                    float farFraction) {
  if (context == nullptr) return;
  const float* v = context->m_Viewport;
  const float range = v[5] - v[2];
  const float slice[6] = {v[0], v[1], v[2] + nearFraction * range, v[3], v[4], v[2] + farFraction * range};
  m_Level.RenderSky(context, slice);
}

void CLevelReflections::BeginFaceView(CRenderContext* context, const CCamera& camera, bool terrain,
                                      bool imposters) {
  const float time = static_cast<float>(m_Level.GetGameTime());
  m_Terrain = terrain && m_Level.GetPatchGrid() != nullptr;
  m_Imposters = imposters && m_Level.GetImposterSet() != nullptr;
  if (m_Terrain) m_Level.GetPatchGrid()->PrepareFrame(context, camera, nullptr, time);
  if (m_Imposters) {
    // Every section is drawn afresh from the face's own view.
    m_Level.GetImposterSet()->InvalidateAll();
    m_Level.GetImposterSet()->Select(context, camera, nullptr, time);
  }
}

void CLevelReflections::DrawImposters(CRenderContext* context) {
  if (m_Imposters) m_Level.GetImposterSet()->RenderSections(context);
}

void CLevelReflections::EndFaceView(CRenderContext*) {
  // The main view chooses the ground's sections and the imposters afresh
  // after the reflection pass, each frame.
  m_Terrain = false;
  m_Imposters = false;
}
