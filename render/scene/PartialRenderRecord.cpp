/*
 * Sorts faces into per-material lists. The constructor sizes each list from the mesh, AddFace
 * fills them, and Clear empties them for another round.
 */
#include "render/scene/PartialRenderRecord.h"

#include <algorithm>

#include "render/scene/ShadedMesh.h"

CPartialRenderRecord::CPartialRenderRecord(const CShadedMesh& mesh) {
  const size_t faces = std::min<size_t>(mesh.m_FaceCount, mesh.m_Faces.size());
  m_FaceGroups.assign(faces, -1);
  std::vector<uint32_t> sizes;
  for (size_t f = 0; f < faces; ++f) {
    const uint32_t material = mesh.m_Faces[f].m_Material;
    if (material == 0xFFFFFFFFu || material >= 0x10000u) continue;
    // Materials 0, 2, 2 give sizes 1, 0, 2, so a material number indexes its group directly.
    if (sizes.size() <= material) sizes.resize(material + 1, 0);
    ++sizes[material];
    m_FaceGroups[f] = int32_t(material);
  }
  m_Groups.resize(sizes.size());
  for (size_t g = 0; g < sizes.size(); ++g) m_Groups[g].m_Faces.assign(sizes[g], 0);
}

int32_t CPartialRenderRecord::GetGroupOfFace(uint32_t face) const {
  return face < m_FaceGroups.size() ? m_FaceGroups[face] : -1;
}

CPartialRenderRecord::AddResult CPartialRenderRecord::AddFace(uint32_t face) {
  const int32_t group = GetGroupOfFace(face);
  if (group < 0) return kNoGroup;
  Group& entry = m_Groups[size_t(group)];
  if (entry.m_Count >= entry.m_Faces.size()) return kGroupFull;
  entry.m_Faces[entry.m_Count++] = face;
  return kAdded;
}

void CPartialRenderRecord::Clear() {
  // Resets the counts alone: AddFace takes each list's size as its capacity, so shrinking the
  // lists would make it return kGroupFull.
  for (Group& group : m_Groups) group.m_Count = 0;
}
