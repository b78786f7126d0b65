#pragma once
// World editing of spatial values: where the designer is looking (the edit
// focus), bringing the camera to a value, and what the spatial types read of
// the mouse while a value is dragged along an axis.
//
// The focus asks a few questions of the running game (is a level loaded, is
// there an avatar to work from, where is the camera, what does a ray along
// the view hit); CEditFocusScene gathers them so the rules below can be
// worked through with any answers. The game's own answers come from
// GetWorldEditFocusScene.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Orientation.h"

class CCamera;
class CIntersectionHit;
class RayInfo;

class CEditFocusScene {
 public:
  virtual ~CEditFocusScene() = default;

  virtual bool HasLevel() = 0;
  // The avatar's world transform when there is a local player, the level's
  // current camera is not a free observer camera and the avatar is a body
  // with a scene node; false otherwise.
  virtual bool GetAvatarTransform(COrientation& out) = 0;
  // The current camera, null when there is none.
  virtual CCamera* GetCamera() = 0;
  // The physics world's ray test (mask 0x100000); false without a physics
  // world or without a hit.
  virtual bool RayTestPhysics(RayInfo& ray, CIntersectionHit& hit) = 0;
  virtual bool HasTerrain() = 0;
  // The terrain's patch tree ray cast (mask 4); false without a hit.
  virtual bool RayCastTerrain(RayInfo& ray, CIntersectionHit& hit) = 0;
};

// The running game: the world's level, its current camera, the physics world
// and the level's terrain.
CEditFocusScene& GetWorldEditFocusScene();

C3DVector GetEditFocusPoint(CEditFocusScene& scene);
COrientation GetEditFocusOrientation(CEditFocusScene& scene);
C3DVector GetEditFocusPoint();
COrientation GetEditFocusOrientation();

// Puts the camera 5 units from the target on the line it was looking along,
// level, facing the target. Nothing for a null camera.
void FocusCameraOn(CCamera* camera, const C3DVector& target);
// The same with the world's current camera.
void FocusCameraOn(const C3DVector& target);

// What a drag reads of the mouse in one editor tick: which of the buttons
// that select the axes x, y and z (left, middle, right) are held, and the
// horizontal motion of the tick (to the right positive).
struct SpatialEditInput {
  bool held[3] = {false, false, false};
  float moveX = 0.0f;
};

// The input manager's reading; nothing held and no motion without one.
SpatialEditInput ReadSpatialEditInput();

// The colour of an axis marker: red, green or blue at 200, opaque.
uint32_t GetAxisMarkerColour(int axis);
