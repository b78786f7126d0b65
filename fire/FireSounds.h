#pragma once
// The fire as it is heard: one of three ambience recordings, chosen by how
// fiercely the fire near the camera burns (grass, brush, trees), following
// the centre of the nearby fire and fading in and out by at most 0.05 a
// tick. The game-rules layer owns one and updates it every tick.

#include <cstdint>
#include <vector>

#include "core/math/3DVector.h"

class CActiveSound;
class CFireMatrix;
class CFireNodeContainer;
class CGenericCam;
class CSoundMan;

class FireSounds {
 public:
  enum { kTrees, kGrass, kBrush, kNumSounds };

  // Starts the three sounds at the position with the volume.
  void Start(CSoundMan* sounds, const C3DVector& position, float volume);
  // With the world's current camera and sound manager.
  void Update(CFireMatrix* fire);
  // Nothing unless the camera is a swoop camera.
  void Update(CGenericCam* camera, CFireMatrix* fire, CSoundMan* sounds);

  int32_t GetHandle(int which) const { return m_Handles[which]; }
  CActiveSound* GetSound(int which) const { return m_Sounds[which]; }

 private:
  int32_t m_Handles[kNumSounds] = {-1, -1, -1};
  CActiveSound* m_Sounds[kNumSounds] = {nullptr, nullptr, nullptr};
  std::vector<CFireNodeContainer*> m_Containers;
};
