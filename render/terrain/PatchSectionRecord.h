#pragma once
// One tessellation section of the terrain: the tree node it shows (one patch
// or a whole subtree), its slice of the grid's shared face and vertex
// buffers with the node's patches tessellated at one common level, and the
// figures the per-frame section choice ranks it by.

#include <cfloat>
#include <cstdint>
#include <vector>

class CPatchChild;
class CTexture;

// Three section vertex numbers and an end word of 65535.
struct PatchSectionFace {
  uint16_t m_Vertices[3] = {0, 0, 0};
  uint16_t m_End = 65535;
};
static_assert(sizeof(PatchSectionFace) == 8, "the tessellation writes faces at 8 bytes");

// A vertex as the patch parameters (u, v) of the patch it lies on, by the
// patch's position in the section's patch list.
struct PatchSectionVertex {
  float m_U = 0.0f;
  float m_V = 0.0f;
  uint32_t m_Patch = 0xFFFFFFFFu;
};
static_assert(sizeof(PatchSectionVertex) == 12, "the tessellation writes parameters at 12 bytes");

struct CPatchSectionRecord {
  CPatchChild* m_Node = nullptr;  // null while the section is free
  CTexture* m_Texture = nullptr;
  float m_Priority = -FLT_MAX;
  float m_ParentPriority = FLT_MAX;
  uint32_t m_FacesUsed = 0;
  uint32_t m_VerticesUsed = 0;
  float m_TextureFrame[6] = {0, 0, 0, 0, 0, 0};
  std::vector<PatchSectionFace> m_Faces;
  std::vector<PatchSectionVertex> m_Vertices;
  // Per patch of the section, its vertices-per-patch slots: the section
  // vertex of each of the patch's own vertex numbers (65535 = not made).
  std::vector<uint16_t> m_VertexSlots;
  uint32_t m_VerticesPerPatch = 0;
  uint32_t m_Level = 0;  // segments per patch edge; 0 = not tessellated
  float m_RebuildTime = 0.0f;
  uint32_t m_LastVisibleFrame = 0;
  uint32_t m_TextureSize = 0;
  uint32_t m_SelectedFrame = 0;
  uint8_t m_TextureDirty = 1;
  uint8_t m_Visible = 0;
  // The section's own texture is yet to be painted: its vertices map into
  // the grid's coarse picture of the whole terrain, which it draws with.
  uint8_t m_ShowsCoarse = 0;
};
