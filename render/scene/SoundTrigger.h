#pragma once
// One animation sound-trigger record of a mesh, as the mesh file's sound
// trigger data gives it (until meshes load their files, tests fill them):
// a sound to play when an animation passes a time.

#include <cstdint>
#include <string>

struct SoundTrigger {
  std::string m_WavFilename;
  std::string m_AnimationName;
  int32_t m_EventID = 0;
  float m_LocalAnimationTriggerTime = 0.0f;
  bool m_bLooping = false;
  bool m_bFadesWithDistance = false;
  bool m_bPositionalSound = false;
  bool m_bStackablePlayedSound = false;
  bool m_bEndWithAnimation = false;
  bool m_bOnScreenOnly = false;
  float m_VolumeScalar = 1.0f;
  float m_OrthoRadius = 0.0f;
  float m_PerspectiveRadius = 0.0f;
  float m_MinOrthoRadius = 0.0f;
  float m_MinPerspectiveRadius = 0.0f;
  // The joint "m_JointName" resolved to when the mesh loaded (-1: none).
  int32_t m_JointIndex = -1;
};
