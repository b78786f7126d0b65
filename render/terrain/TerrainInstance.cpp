/*
 * Answers the renderer's questions about a section from the patch grid; without a grid the answers
 * are false or null.
 */
#include "render/terrain/TerrainInstance.h"

#include "render/terrain/RenderablePatchGrid.h"

CTerrainInstance::CTerrainInstance(CRenderablePatchGrid* grid) : m_Grid(grid) {
  m_pSource = grid;
}

bool CTerrainInstance::IsSectionDrawn(uint32_t section, uint32_t) const {
  return m_Grid != nullptr && m_Grid->IsSectionDrawn(section);
}

CTexture* CTerrainInstance::GetSectionTexture(uint32_t section) const {
  return m_Grid != nullptr ? m_Grid->GetTexture(section) : nullptr;
}

CMaterial* CTerrainInstance::GetSectionMaterial(uint32_t section) const {
  if (m_Grid == nullptr || section >= m_Grid->GetSections().size()) return nullptr;
  // The grid may have more sections than at the last draw.
  if (m_Materials.size() < m_Grid->GetSections().size()) m_Materials.resize(m_Grid->GetSections().size());
  m_Materials[section].m_Texture = m_Grid->GetTexture(section);
  // The pointer leads into the vector's storage, so it holds only until a later call grows
  // m_Materials for a larger grid.
  return &m_Materials[section];
}
