#pragma once
// What the scene and the terrain ask of the level's imposter set: mesh
// instances join it (they are then drawn as imposters from afar), are
// refreshed after a change of their look or place, and leave it. The set
// keeps the instance's entry in the instance's m_ImposterIndex (-1 while
// it is in no set). The set itself lives with the level's effects.

class CMeshInstance;

class CImposterObjectSet {
 public:
  virtual ~CImposterObjectSet() = default;
  virtual void AddObject(CMeshInstance* instance) = 0;
  virtual void UpdateObject(CMeshInstance* instance) = 0;
  virtual void RemoveObject(CMeshInstance* instance) = 0;
};
