#pragma once
// The faces of a mesh node that are drawn this frame, when the node draws
// only what its visible collision faces mark: per material group (the
// faces of one material slot of the mesh) a count of marked faces and room
// for every face of the group.

#include <cstdint>
#include <vector>

class CShadedMesh;

class CPartialRenderRecord {
 public:
  enum AddResult { kAdded, kGroupFull, kNoGroup };

  struct Group {
    uint32_t m_Count = 0;
    // As many entries as the group has faces; the first m_Count are marked.
    std::vector<uint32_t> m_Faces;
  };

  // One group per material slot of the mesh, sized by the faces using it.
  explicit CPartialRenderRecord(const CShadedMesh& mesh);

  // Appends the face to its group; a group that holds all its faces already
  // takes no more, and a face without a material belongs to no group.
  AddResult AddFace(uint32_t face);
  // A new frame marks its faces afresh.
  void Clear();

  const std::vector<Group>& GetGroups() const { return m_Groups; }
  // The group of a face; -1 for a face without a material or past the mesh.
  int32_t GetGroupOfFace(uint32_t face) const;

 private:
  std::vector<Group> m_Groups;
  std::vector<int32_t> m_FaceGroups;
};
