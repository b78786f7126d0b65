/*
 * Plays the fire's ambience as three loops that run together, of which at most one is raised at a
 * time while the others fade to silence. Update starts them once it is given a swoop camera,
 * gathers the burning containers around the listener, and turns their mean intensity into both the
 * choice of loop and its target volume. The handles are kept from tick to tick, but the sound
 * pointers are looked up again before the volumes change.
 */
#include "fire/FireSounds.h"

#include <algorithm>
#include <cmath>

#include "core/resources/ResourceTable.h"
#include "fire/FireMatrix.h"
#include "framework/level/SwoopCam.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "sound/SoundMan.h"

namespace {

// The order must match the enum kTrees, kGrass, kBrush, since Start uses one index for file and
// handle.
const char* const kFiles[FireSounds::kNumSounds] = {
    "Data/Sounds/Ambience/Fire/fire_trees.wav",
    "Data/Sounds/Ambience/Fire/fire_grass.wav",
    "Data/Sounds/Ambience/Fire/fire_brush.wav",
};

constexpr float kVolumeStep = 0.05f;
constexpr size_t kMostContainers = 9;

float HorizontalDistance(const C3DVector& a, const C3DVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

void FireSounds::Start(CSoundMan* sounds, const C3DVector& position, float volume) {
  ActiveSoundDesc request;
  request.SetPosition(position);
  request.m_Volume = volume;
  // Ambience: it plays until the fire is quiet, faded out rather than ended,
  // and stays while the camera is out of its range.
  request.m_Loop = true;
  request.m_PersistentLoop = true;
  request.SetDistanceRange(800.0f, 200.0f);
  CResourceTable* resources = GetResourceTable();
  for (int i = 0; i < kNumSounds; ++i) {
    const int32_t id = resources != nullptr ? resources->Register(kFiles[i]) : -1;
    m_Handles[i] = sounds != nullptr ? sounds->Play(id, request, -1) : -1;
    m_Sounds[i] = sounds != nullptr ? sounds->GetActiveSound(m_Handles[i]) : nullptr;
  }
}

void FireSounds::Update(CFireMatrix* fire) {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr || world->GetLevel() == nullptr) return;
  Update(world->GetLevel()->GetCurrentCameraObject(), fire, world->GetSoundMan());
}

void FireSounds::Update(CGenericCam* camera, CFireMatrix* fire, CSoundMan* sounds) {
  auto* swoop = dynamic_cast<CSwoopCam*>(camera);
  if (swoop == nullptr) return;
  // The first handle answers for all three. The loops start silent, and while there is no sound
  // manager the handle stays -1, so the next update tries again.
  if (m_Handles[kTrees] == -1) Start(sounds, C3DVector(0.0f, 0.0f, 0.0f), 0.0f);
  if (fire == nullptr) return;

  const float zoom = swoop->m_Zoom;
  C3DVector listener = swoop->m_FocalPoint;
  if (zoom > 0.8f) {
    listener = swoop->GetView().m_Orientation.position;
    listener.z -= (1.0f - zoom) * 50.0f;
  }
  // The reach grows as zoom falls: 5 container widths at zoom 1, 7.5 at 0.5 and 10 at 0.
  const float r = ((1.0f - zoom) + 1.0f) * 5.0f * fire->GetConstants()->Node.ContainerRes;
  CBox box(C3DVector(listener.x - r, listener.y - r, -3.4028235e38f),
           C3DVector(listener.x + r, listener.y + r, 3.4028235e38f));
  m_Containers.clear();
  fire->GetContainersInBox(box, m_Containers);
  std::erase_if(m_Containers, [](CFireNodeContainer* c) { return c->GetAverageIntensity() == 0.0f; });

  // The nearest nine at most: the far ones go first, in list order.
  for (float d = 300.0f; m_Containers.size() > kMostContainers; d *= 0.5f) {
    for (size_t i = 0; i < m_Containers.size() && m_Containers.size() > kMostContainers;) {
      if (HorizontalDistance(m_Containers[i]->GetFireCentroid(), listener) > d) {
        // The index stays put after an erase, because the next container slides into this place.
        m_Containers.erase(m_Containers.begin() + std::ptrdiff_t(i));
      } else {
        ++i;
      }
    }
  }

  int chosen = -1;
  float level = 0.0f;
  C3DVector centre;
  if (!m_Containers.empty()) {
    const float n = float(m_Containers.size());
    for (CFireNodeContainer* c : m_Containers) {
      centre = centre + c->GetFireCentroid();
      level += c->GetAverageIntensity();
    }
    centre = centre * (1.0f / n);
    // Means of 0.4 and 0.6 give 0.5 * 1.5 = 0.75, which picks brush; trees need a mean above two
    // thirds, brush one above a third.
    level = level / n * 1.5f;
    chosen = level > 1.0f ? kTrees : level > 0.5f ? kBrush : kGrass;
  }

  for (int i = 0; i < kNumSounds; ++i) {
    // Looked up afresh: a sound that was stopped meanwhile is gone.
    m_Sounds[i] = sounds != nullptr ? sounds->GetActiveSound(m_Handles[i]) : nullptr;
    CActiveSound* sound = m_Sounds[i];
    if (sound == nullptr) continue;
    float& volume = sound->m_Desc.m_Volume;
    if (i == chosen) {
      sound->m_Desc.SetPosition(centre);
      if (volume < level - kVolumeStep) {
        volume += kVolumeStep;
      } else if (volume > level + kVolumeStep) {
        volume -= kVolumeStep;
      } else {
        // Within one step the volume lands on the level exactly, so it does not swing around it:
        // 0.73 goes straight to 0.75.
        volume = level;
      }
    } else {
      // With no burning container chosen stays -1, so all three loops come through here and fade
      // out.
      volume = std::max(0.0f, volume - kVolumeStep);
    }
  }
}
