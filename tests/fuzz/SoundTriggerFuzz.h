#pragma once
// The shared body of the sound-trigger fuzz targets: writes the bytes as the
// side file of a tree of meshes, loads the triggers and checks where every
// record went.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileUtils.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/SoundTrigger.h"

namespace vnfuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

inline void CheckHeld(const CShadedMesh& mesh) {
  for (const std::unique_ptr<SoundTrigger>& trigger : mesh.m_SoundTriggers) {
    Require(trigger->m_pMesh == &mesh);
    Require(trigger->m_JointIndex < mesh.GetNumJoints());
    Require(trigger->m_WavFilename.size() < kSoundTriggerPathBytes);
    Require(trigger->m_AnimationName.size() < kSoundTriggerNameBytes);
    Require(trigger->m_TriggerNameReference.size() < kSoundTriggerNameBytes);
    Require(trigger->m_JointName.size() < kSoundTriggerNameBytes);
  }
}

// stem ends with "."; extension "sndt" or "snds".
inline void LoadTriggersFrom(const std::string& stem, const char* extension, const uint8_t* data,
                             size_t size) {
  const std::string side = stem + extension;
  FILE* file = std::fopen(side.c_str(), "wb");
  if (file == nullptr) return;
  if (size != 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  DropCachedFile(side.c_str());
  // A root with two children, one of them named like the records of the
  // seeds.
  CShadedMesh root, wheel, door;
  root.Init("body", 0, 0, 0, 0, 0, 1);
  wheel.Init("wheel", 0, 0, 0, 0, 0, 1);
  door.Init("door", 0, 0, 0, 0, 0, 1);
  for (CShadedMesh* child : {&wheel, &door}) {
    child->m_Parent = &root;
    child->m_Root = &root;
    root.m_Children.push_back(child);
    root.m_ChildJoints.push_back(0);
  }
  root.m_FileName = stem + "mesh";
  LoadSoundTriggers(&root);
  for (const CShadedMesh* mesh : {&root, &wheel, &door}) CheckHeld(*mesh);
  root.m_Children.clear();
  std::remove(side.c_str());
}

}  // namespace vnfuzz
