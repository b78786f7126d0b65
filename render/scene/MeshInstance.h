#pragma once
// A placed instance of a source mesh, as far as the spatial index reaches
// into it before the mesh code stands: the instance names its source mesh,
// and the mesh knows its file name. Nothing is loaded or drawn here.

#include <string>

class CShadedMesh {
 public:
  std::string m_FileName;
  const char* GetName() const { return m_FileName.c_str(); }
};

class CMeshInstance {
 public:
  CMeshInstance() = default;
  virtual ~CMeshInstance() = default;

  CShadedMesh* m_SourceMesh = nullptr;

  // The zero-terminated name of the source mesh ("" without one).
  const char* GetSourceMeshName() const { return m_SourceMesh ? m_SourceMesh->GetName() : ""; }
};
