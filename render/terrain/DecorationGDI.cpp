/*
 * Creates the ground-draw part of a plant and keeps that plant on the terrain. After an edit
 * UpdateBounds moves the instance to the new ground point and refreshes what depends on its
 * transform, while Draw and DrawShadow render its marker and shadow. The factory and the imposter
 * switch are shared by the whole program, and a new factory affects only parts created after it is
 * set.
 */
#include "render/terrain/DecorationGDI.h"

#include "render/device/RenderableSource.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/GroundShadow.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationInfo.h"

namespace {
DecorationGDIFactory s_Factory = nullptr;
bool s_JoinImposters = true;
}  // namespace

void SetDecorationGDIFactory(DecorationGDIFactory factory) {
  s_Factory = factory;
}

DecorationGDIFactory GetDecorationGDIFactory() {
  return s_Factory;
}

std::unique_ptr<CDecorationGDI> CreateDecorationGDI(const CTerrainDecoration* decoration) {
  if (s_Factory != nullptr) return s_Factory(decoration);
  return std::make_unique<CDecorationGDI>(decoration);
}

void SetDecorationsJoinImposters(bool on) {
  s_JoinImposters = on;
}

bool GetDecorationsJoinImposters() {
  return s_JoinImposters;
}

void CDecorationGDI::OnAttached() {
  CTerrainDecoration* d = Decoration();
  if (d == nullptr || d->m_Instance == nullptr || d->m_Terrain == nullptr) return;
  const C3DVector at = d->m_Instance->GetLocalTransform().position;
  C3DVector point, normal;
  // Without ground at this point, the stored position and normal keep their earlier values.
  if (!d->m_Terrain->GetGroundPointAndNormal(at.x, at.y, point, normal, -1)) return;
  d->m_GroundPosition = point;
  m_GroundNormal = normal;
}

bool CDecorationGDI::UpdateBounds(CRenderablePatchGrid* terrain, CBox& box, uint8_t& flag) {
  // The stamp is taken before the checks, so it is updated even when the call returns false.
  m_PassStamp = GetGroundDrawPass();
  CTerrainDecoration* d = Decoration();
  if (d == nullptr || d->m_Instance == nullptr || terrain == nullptr) return false;
  CMeshInstance* instance = d->m_Instance;
  COrientation t = instance->GetLocalTransform();
  C3DVector point, normal;
  if (!terrain->GetGroundPointAndNormal(t.position.x, t.position.y, point, normal, -1)) return false;
  const CTerrainDecorationInfo* info = d->m_Info;
  if (info != nullptr && (info->m_UpIsNormal || info->m_SkewTillFlush)) {
    // The row lengths carry the instance's scale, so they are measured before alignment and
    // multiplied back afterwards.
    const float lengths[3] = {t.rows[0].Length(), t.rows[1].Length(), t.rows[2].Length()};
    C3DVector rows[3];
    info->AlignToGround(C3DVector(t.rows[0].x, t.rows[0].y, 0.0f), t.rows[1], normal, rows);
    for (int i = 0; i < 3; ++i) t.rows[i] = rows[i] * lengths[i];
  }
  t.position = point;
  instance->SetLocalTransform(t);
  d->m_GroundPosition = point;
  m_GroundNormal = normal;
  // The order matters: the cached box still belongs to the old place, so it is dropped after the
  // transform is set and before GetBounds computes it again.
  d->DropBounds();
  d->RefreshImposter();
  box = d->GetBounds();
  flag = info != nullptr && info->m_CastsShadow ? 1 : 0;
  return true;
}

void CDecorationGDI::Draw(CRenderContext* context) {
  const CTerrainDecoration* d = m_Decoration;
  if (context == nullptr || d == nullptr || d->m_GroundMarker == nullptr) return;
  d->m_GroundMarker->SetVisible(true, true);
  context->DrawMesh(d->m_GroundMarker);
  // Flushing while the marker is still visible completes its drawing before it is hidden from the
  // scene again.
  context->Flush();
  d->m_GroundMarker->SetVisible(false, true);
}

void CDecorationGDI::DrawShadow(CRenderContext* context, void* record) {
  if (m_HasShadow == 0) return;
  // The record is cast without a check, so callers must pass a CLight.
  DrawGroundObject(context, static_cast<const CLight*>(record), GetMeshInstance());
}

uint32_t CDecorationGDI::GetDrawOrder() {
  const CMeshInstance* instance = GetMeshInstance();
  return instance != nullptr && instance->m_pSource != nullptr ? instance->m_pSource->GetSortKey() : 0;
}
